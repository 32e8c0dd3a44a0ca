/*
 * Runs child programs with their output captured, builds the firmware core with cc, and exchanges
 * bytes with a terminal under time limits. One spawn helper serves both the one-shot command,
 * which collects all output and waits for the end, and Proces, which keeps its child running after
 * reading the first line. For Proces the start comes first, then waiting or signalling; its
 * destructor kills and reaps a child that is still there.
 */
#include "proces.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace test_mcu {

namespace {

// The pointers refer to the strings in argv, which must outlive the result. The closing nullptr
// marks the end of the list for posix_spawnp.
std::vector<char*> argvC(const std::vector<std::string>& argv)
{
    std::vector<char*> c;
    for (const std::string& a : argv) c.push_back(const_cast<char*>(a.c_str()));
    c.push_back(nullptr);
    return c;
}

// On success the caller owns the reading end and must close it; on failure it is left unset and
// the result is -1.
pid_t spawnSVystupem(const std::vector<std::string>& argv, int* ctenyKonec, bool iChyby)
{
    int roura[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below
    // lack the flag and survive.
    if (pipe2(roura, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t akce;
    posix_spawn_file_actions_init(&akce);
    posix_spawn_file_actions_adddup2(&akce, roura[1], 1);
    if (iChyby) posix_spawn_file_actions_adddup2(&akce, roura[1], 2);
    pid_t pid = -1;
    std::vector<char*> c = argvC(argv);
    if (posix_spawnp(&pid, c[0], &akce, nullptr, c.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&akce);
    // The parent must drop its writing end, or reading would never reach the end of the output.
    close(roura[1]);
    if (pid < 0) {
        close(roura[0]);
        return -1;
    }
    *ctenyKonec = roura[0];
    return pid;
}

int stavProcesu(int stav)
{
    if (WIFEXITED(stav)) return WEXITSTATUS(stav);
    // The shell's convention: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(stav)) return 128 + WTERMSIG(stav);
    return -1;
}

}  // namespace

std::string spustPrikaz(const std::vector<std::string>& argv, int* status)
{
    int cteni = -1;
    *status = -1;
    pid_t pid = spawnSVystupem(argv, &cteni, true);
    if (pid < 0) return "cannot start " + argv[0];
    std::string text;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(cteni, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    close(cteni);
    int stav = 0;
    while (waitpid(pid, &stav, 0) < 0 && errno == EINTR) {
    }
    *status = stavProcesu(stav);
    return text;
}

std::string prelozFirmware(const std::string& koeficienty, const std::string& hlavni,
                           const std::string& vystup, const std::vector<std::string>& navic)
{
    // -ffp-contract=off forbids fused multiply-add, which rounds once instead of twice and could
    // change the last bit. No shell is involved, so the quotes around the path reach cc and make
    // the macro a string literal.
    std::vector<std::string> argv = {"cc", "-std=c99", "-O2", "-ffp-contract=off",
                                     "-Wall", "-Wextra", "-Werror", "-pedantic",
                                     "-DKOEFICIENTY=\"" + koeficienty + "\"",
                                     "-I" WB_SOURCE_DIR "/firmware"};
    argv.insert(argv.end(), navic.begin(), navic.end());
    argv.insert(argv.end(), {WB_SOURCE_DIR "/firmware/rozpoznavac.c", hlavni, "-o", vystup});
    int status = -1;
    std::string text = spustPrikaz(argv, &status);
    return status == 0 ? "" : "cc failed (" + std::to_string(status) + "):\n" + text;
}

Proces::~Proces()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (vystup_ >= 0) close(vystup_);
}

bool Proces::spust(const std::vector<std::string>& argv)
{
    pid_ = spawnSVystupem(argv, &vystup_, false);
    if (pid_ < 0) return false;
    const auto konec = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < konec) {
        pollfd p{vystup_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        // Reads single bytes so that nothing after the first line is consumed.
        char c;
        ssize_t n = read(vystup_, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        prvniRadek_ += c;
    }
    return false;
}

int Proces::pockej(int ms)
{
    const auto konec = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body runs at least once, so a limit of 0 simply asks whether the child has ended.
    do {
        int stav = 0;
        pid_t r = waitpid(pid_, &stav, WNOHANG);
        if (r == pid_) {
            // Forgetting the reaped pid keeps later calls and the destructor from signalling a
            // number the system may have reused.
            pid_ = -1;
            return stavProcesu(stav);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < konec);
    return -1;
}

// Gives -1 when no child is left, or when it outlives the five seconds.
int Proces::ukonci(int signal)
{
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    return pockej(5000);
}

int otevriTerminal(const std::string& cesta)
{
    int fd = open(cesta.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // Raw mode turns off echo, line buffering and newline translation, so bytes pass
        // unchanged.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

void zapis(int fd, const std::string& data)
{
    std::size_t hotovo = 0;
    // write may take only part of the data, so the loop continues from what has been accepted.
    while (hotovo < data.size()) {
        ssize_t n = write(fd, data.data() + hotovo, data.size() - hotovo);
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        hotovo += static_cast<std::size_t>(n);
    }
}

// Returns early with fewer bytes on timeout, end of file or error, so callers compare the text
// itself.
std::string cti(int fd, std::size_t pocet, int ms)
{
    std::string text;
    const auto konec = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (text.size() < pocet) {
        const auto zbyva = std::chrono::duration_cast<std::chrono::milliseconds>(
                               konec - std::chrono::steady_clock::now())
                               .count();
        if (zbyva <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(zbyva)) <= 0) continue;
        char buf[256];
        // Never takes more than requested; the rest waits for the next call. For 300 bytes, at
        // most 256 and then 44 are read.
        ssize_t n = read(fd, buf, std::min(sizeof buf, pocet - text.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

std::vector<std::string> vzoryZeSouboru(const std::string& soubor)
{
    std::ifstream in(soubor, std::ios::binary);
    std::vector<std::string> radky;
    std::string r;
    while (std::getline(in, r)) {
        // Removes the '\r' of Windows line ends, so "01\r" becomes "01"; empty lines are skipped
        // and don't count in the index.
        if (!r.empty() && r.back() == '\r') r.pop_back();
        if (!r.empty()) radky.push_back(r);
    }
    return radky;
}

}  // namespace test_mcu
