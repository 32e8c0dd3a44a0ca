/*
 * Starts programs through spawn(), which forks and hands back the read end of their output, and
 * reaps them through waitUntil(). run() drains the output until it closes, then waits under the
 * same deadline and kills a child that outlasts it. Process keeps the child and its pipe between
 * calls, so start() comes before stop() or wait(). The argument vector is built before the fork,
 * because the child should not allocate.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace wbtest {

namespace {

using Clock = std::chrono::steady_clock;

// A child killed by SIGKILL (9) gives 137, as in a shell.
int statusOf(int s) {
    if (WIFEXITED(s)) return WEXITSTATUS(s);
    if (WIFSIGNALED(s)) return 128 + WTERMSIG(s);
    return -1;
}

// argv[0] as a path: names without a slash are looked up on PATH here, so
// the child only has to call execv.
std::string programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // An empty entry means the current folder, so "/a::/b" tries /a, then ., then /b; the <= also
    // takes in the empty entry after a trailing colon.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return name;
}

// The pointers refer to the caller's strings, so argv must outlive this object. An empty argv
// throws from at(0).
struct Argv {
    explicit Argv(const std::vector<std::string>& argv) : program(programPath(argv.at(0))) {
        for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
        pointers.push_back(nullptr);
    }
    std::string program;
    std::vector<char*> pointers;
};

// After fork: only calls that are safe in the child of a threaded process.
[[noreturn]] void exec(const Argv& a, const RunOptions& o) {
    if (!o.folder.empty() && ::chdir(o.folder.c_str()) != 0) ::_exit(126);
    if (o.fileSizeLimit >= 0) {
        // A full disk without filling one: writes past the limit fail with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ::signal(SIGINT, SIG_DFL);
    ::execv(a.program.c_str(), a.pointers.data());
    ::_exit(127);
}

// Starts the child with stdout (and stderr unless errFd is null) on pipes,
// or both on a pseudo-terminal; stdin from /dev/null off the terminal.
pid_t spawn(const Argv& a, const RunOptions& o, int* outFd, int* errFd) {
    if (o.terminal) {
        winsize w{};
        w.ws_col = 120;
        w.ws_row = 40;
        // One descriptor carries both streams here, so errFd is left unset.
        const pid_t pid = ::forkpty(outFd, nullptr, nullptr, &w);
        if (pid == 0) exec(a, o);
        return pid;
    }
    int out[2], err[2] = {-1, -1};
    // O_CLOEXEC keeps the original pipe ends out of the program; the copies made by dup2 lack the
    // flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    if (errFd && ::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        if (errFd) ::dup2(err[1], 2);
        else if (o.mergeErr) ::dup2(out[1], 2);
        if (nothing >= 0) ::dup2(nothing, 0);
        exec(a, o);
    }
    // The parent lets go of the child's ends; with a write end still open here, read would never
    // report end of file.
    if (nothing >= 0) ::close(nothing);
    ::close(out[1]);
    if (errFd) ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        if (errFd) ::close(err[0]);
        return -1;
    }
    *outFd = out[0];
    if (errFd) *errFd = err[0];
    return pid;
}

// Waits for the child until the deadline; its status, or -1 (it is left running).
int waitUntil(pid_t pid, Clock::time_point deadline) {
    // A pidfd becomes readable when the child ends, so the wait needs no polling.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = -1;
    for (;;) {
        int s = 0;
        // Asked before the deadline is looked at, so a child that has already ended is reported
        // even when no time is left.
        const pid_t w = ::waitpid(pid, &s, WNOHANG);
        if (w == pid) {
            status = statusOf(s);
            break;
        }
        if (w < 0 && errno != EINTR) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        } else {
            ::usleep(2000);  // a kernel without pidfd_open (before 5.3): nothing to wait on
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return status;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& o) {
    RunResult r;
    const Argv a(argv);
    int fdOut = -1, fdErr = -1;
    const pid_t pid = spawn(a, o, &fdOut, o.terminal || o.mergeErr ? nullptr : &fdErr);
    if (pid < 0) return r;

    const auto deadline = Clock::now() + std::chrono::milliseconds(o.timeoutMs);
    bool signalled = false;
    while (fdOut >= 0 || fdErr >= 0) {
        pollfd p[2];
        int n = 0;
        if (fdOut >= 0) p[n++] = {fdOut, POLLIN, 0};
        if (fdErr >= 0) p[n++] = {fdErr, POLLIN, 0};
        // The 50 ms limit lets a silent program still reach the deadline check and the when()
        // test.
        const int ready = ::poll(p, static_cast<nfds_t>(n), 50);
        if (Clock::now() > deadline) break;
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            const ssize_t k = ::read(p[i].fd, buf, sizeof buf);
            // A reference, so that closing below sets the right descriptor to -1, which takes the
            // stream out of the next poll and ends the loop when both are gone.
            int& fd = p[i].fd == fdOut ? fdOut : fdErr;
            std::string& to = p[i].fd == fdOut ? r.out : r.err;
            if (k > 0) {
                to.append(buf, static_cast<std::size_t>(k));
            } else if (k == 0 || errno != EINTR) {
                // A pseudo-terminal reports EIO once the child has gone.
                ::close(fd);
                fd = -1;
            }
        }
        if (!signalled && o.signal && o.when && o.when(r.out)) {
            ::kill(pid, o.signal);
            signalled = true;
        }
    }
    if (fdOut >= 0) ::close(fdOut);
    if (fdErr >= 0) ::close(fdErr);
    r.status = waitUntil(pid, deadline);
    // The status stays -1 after the kill, which is how the caller sees a timeout; the second
    // waitpid keeps the child from remaining as a zombie.
    if (r.status < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return r;
}

Process::~Process() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool Process::start(const std::vector<std::string>& argv) {
    pid_ = spawn(Argv(argv), RunOptions{}, &out_, nullptr);
    // From here on a failure leaves pid_ set, so the destructor still kills and reaps the child.
    if (pid_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        // One byte at a time, so nothing after the newline is taken from the pipe.
        const ssize_t n = ::read(out_, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        firstLine_ += c;
    }
    return false;
}

int Process::wait(int ms) {
    if (pid_ <= 0) return -1;
    const int status = waitUntil(pid_, Clock::now() + std::chrono::milliseconds(ms));
    // Forgetting a reaped pid keeps the destructor and stop() from signalling an unrelated process
    // that got the same number. After a timeout pid_ stays, so wait() can be called again.
    if (status >= 0) pid_ = -1;
    return status;
}

int Process::stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    return wait(5000);
}

}  // namespace wbtest
