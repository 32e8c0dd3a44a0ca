// Test support: a pseudo-terminal pair, and reads and writes with time-outs
// on any terminal or pipe. The test keeps the master side and hands the
// slave's path to the program or port under test.
#pragma once

#include <cstddef>
#include <string>

namespace wbtest {

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // False when no pair could be made.
    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& slave() const { return slave_; }
    int master() const { return master_; }

    // Closing the master hangs the slave up.
    void hangUp();
    bool writeAll(const std::string& bytes);
    // Exactly n bytes, or what came before the time ran out.
    std::string readExact(std::size_t n, int ms = 5000);
    // True when nothing arrives within ms.
    bool quiet(int ms);

private:
    int master_ = -1;
    std::string slave_;
};

// Opens a terminal device raw, read-write, without becoming its controller;
// -1 on failure.
int openTerminal(const std::string& path);
// Writes every byte (waiting while a non-blocking descriptor is full); false
// when the descriptor fails.
bool writeAll(int fd, const std::string& bytes);
// Reads until n bytes have come or ms milliseconds have passed.
std::string readFor(int fd, std::size_t n, int ms);

// Sets an environment variable for the life of the object ("COM4" naming a
// pty's slave for the port under test).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace wbtest
