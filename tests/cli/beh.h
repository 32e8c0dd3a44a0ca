// Running nettrain-cli as a child process: with pipes (stdout and stderr
// apart) or with both on a pseudo-terminal, optionally with a signal sent
// once some output has appeared.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace clitest {

struct Beh {
    int kod = -1;       // exit status; 128 + signal when killed by one; -1 when it did not end
    std::string out;    // stdout (with the terminal: everything)
    std::string err;    // stderr (empty with the terminal)
};

struct Moznosti {
    std::string slozka;           // working folder ("" : the current one)
    bool terminal = false;        // stdout and stderr on a pseudo-terminal
    long limitSouboru = -1;       // RLIMIT_FSIZE in bytes (-1: none); SIGXFSZ ignored
    // Once kdy(out) holds, signal `signal` is sent (once).
    std::function<bool(const std::string&)> kdy;
    int signal = 0;
    int casMs = 120000;           // killed after this long
};

// argv[0] is the program's path.
Beh spust(const std::vector<std::string>& argv, const Moznosti& m = {});

}  // namespace clitest
