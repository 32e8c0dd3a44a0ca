/*
 * Starts a program in a child process, collects its output until it closes, and turns its end into
 * one exit code. spust forks with pipes or a pseudo-terminal, and potomek sets up the child and
 * executes the program. The parent then polls the descriptors, may send one signal, and reaps the
 * child. A single deadline covers both reading and waiting for the end.
 */
#include "tests/cli/beh.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace clitest {

namespace {

// After fork: only calls that are safe in the child of a threaded process.
[[noreturn]] void potomek(char* const* argv, const Moznosti& m) {
    // Failures leave through _exit, so the child does not run the parent's exit handlers or flush
    // its copied stdio buffers.
    if (!m.slozka.empty() && ::chdir(m.slozka.c_str()) != 0) ::_exit(126);
    if (m.limitSouboru >= 0) {
        // A full disk without filling one: writes past the limit fail with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{static_cast<rlim_t>(m.limitSouboru), static_cast<rlim_t>(m.limitSouboru)};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ::signal(SIGINT, SIG_DFL);
    ::execv(argv[0], argv);
    ::_exit(127);
}

// A child killed by SIGINT, signal 2, gives 130, as a shell reports it.
int stav(int s) {
    if (WIFEXITED(s)) return WEXITSTATUS(s);
    if (WIFSIGNALED(s)) return 128 + WTERMSIG(s);
    return -1;
}

}  // namespace

Beh spust(const std::vector<std::string>& argv, const Moznosti& m) {
    Beh b;
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    int fdOut = -1, fdErr = -1;
    pid_t pid;
    if (m.terminal) {
        int master = -1;
        winsize w{};
        w.ws_col = 120;
        w.ws_row = 40;
        pid = ::forkpty(&master, nullptr, nullptr, &w);
        if (pid == 0) potomek(a.data(), m);
        fdOut = master;
    } else {
        int o[2], e[2];
        // The dup2 copies in the child lose O_CLOEXEC while the originals close at exec, so the
        // child's end shows up as end of file.
        if (::pipe2(o, O_CLOEXEC) != 0 || ::pipe2(e, O_CLOEXEC) != 0) return b;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(o[1], 1);
            ::dup2(e[1], 2);
            const int nic = ::open("/dev/null", O_RDONLY);
            if (nic >= 0) ::dup2(nic, 0);
            potomek(a.data(), m);
        }
        ::close(o[1]);
        ::close(e[1]);
        fdOut = o[0];
        fdErr = e[0];
    }
    if (pid < 0) return b;

    const auto konec = std::chrono::steady_clock::now() + std::chrono::milliseconds(m.casMs);
    bool poslano = false;
    while (fdOut >= 0 || fdErr >= 0) {
        pollfd p[2];
        int n = 0;
        if (fdOut >= 0) p[n++] = {fdOut, POLLIN, 0};
        if (fdErr >= 0) p[n++] = {fdErr, POLLIN, 0};
        // Wakes at least every 50 ms, so the deadline and kdy are tested even while the child is
        // silent.
        const int r = ::poll(p, static_cast<nfds_t>(n), 50);
        if (std::chrono::steady_clock::now() > konec) break;
        if (r < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            const ssize_t k = ::read(p[i].fd, buf, sizeof buf);
            // A reference, so that setting it to -1 below drops the stream from polling and lets
            // the loop end.
            int& fd = p[i].fd == fdOut ? fdOut : fdErr;
            std::string& kam = p[i].fd == fdOut ? b.out : b.err;
            if (k > 0) {
                kam.append(buf, static_cast<std::size_t>(k));
            } else if (k == 0 || errno != EINTR) {
                // A pseudo-terminal reports EIO once the child has gone.
                ::close(fd);
                fd = -1;
            }
        }
        if (!poslano && m.signal && m.kdy && m.kdy(b.out)) {
            ::kill(pid, m.signal);
            poslano = true;
        }
    }
    if (fdOut >= 0) ::close(fdOut);
    if (fdErr >= 0) ::close(fdErr);
    int s = 0;
    pid_t w;
    // Closed output does not mean the child has ended, so it gets the rest of the time before it
    // is killed.
    while ((w = ::waitpid(pid, &s, WNOHANG)) == 0 && std::chrono::steady_clock::now() < konec)
        ::usleep(2000);
    if (w == pid) {
        b.kod = stav(s);
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &s, 0);
        // Stays -1, not 137, so a timeout differs from a child killed by another's SIGKILL.
        b.kod = -1;
    }
    return b;
}

}  // namespace clitest
