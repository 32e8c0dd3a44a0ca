/*
 * Makes pseudo-terminal pairs, moves bytes over descriptors under a time limit, and sets
 * environment variables for a scope. Pty holds the master descriptor and the slave's path, and
 * hands its reads and writes to the free functions readFor and writeAll. The other end is opened
 * by path, for example with openTerminal. ScopedEnv changes the environment of the whole process
 * and puts it back in its destructor.
 */
#include "tests/support/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace wbtest {

Pty::Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after both grantpt and unlockpt succeed. When one fails, slave_
    // stays empty, so ok() is false although master_ may be open.
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
        const char* name = ::ptsname(master_);
        if (name) slave_ = name;
    }
}

Pty::~Pty() { hangUp(); }

void Pty::hangUp() {
    if (master_ >= 0) ::close(master_);
    // The -1 makes a second call do nothing, such as the destructor's after an explicit hangUp.
    master_ = -1;
}

bool Pty::writeAll(const std::string& bytes) { return wbtest::writeAll(master_, bytes); }

std::string Pty::readExact(std::size_t n, int ms) { return readFor(master_, n, ms); }

bool Pty::quiet(int ms) {
    pollfd p{master_, POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

int openTerminal(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string readFor(int fd, std::size_t n, int ms) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        // The cap leaves bytes beyond n for the next call: for n = 600, a full first read of 512
        // is followed by a request for 88.
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, n - out.size()));
        if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        else break;
    }
    return out;
}

// The name pointer is kept, not copied, so the text must outlive the object.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
}

}  // namespace wbtest
