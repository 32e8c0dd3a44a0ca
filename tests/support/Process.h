// Test support: programs run as child processes, either to the end with
// their output collected, or kept running while the test talks to them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace wbtest {

// What a program that ran did. status: the exit status, 128 + the signal
// when one killed it, -1 when it could not start or did not end in time.
struct RunResult {
    int status = -1;
    std::string out;  // stdout (on the terminal: everything)
    std::string err;  // stderr (empty on the terminal)
};

struct RunOptions {
    std::string folder;       // working folder ("" : the current one)
    bool terminal = false;    // stdout and stderr on a pseudo-terminal of 120 x 40
    bool mergeErr = false;    // stderr into out, in the order written (err stays empty)
    long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes (-1: none); SIGXFSZ ignored
    // Once when(out) holds, `signal` is sent (once).
    std::function<bool(const std::string& out)> when;
    int signal = 0;
    int timeoutMs = 120000;  // killed after this long
};

// Runs argv (argv[0] a path, or a name looked up on PATH) to its end, with
// stdin from /dev/null.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// A program kept running: its first line of stdout is read back (mcu-sim
// prints its device path there); stderr goes where the test's goes. The
// destructor kills it.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // Starts argv and waits up to 5 s for its first line. False on failure.
    bool start(const std::vector<std::string>& argv);
    const std::string& firstLine() const { return firstLine_; }
    pid_t pid() const { return pid_; }
    // Sends the signal and waits up to 5 s; the status as for run().
    int stop(int signal);
    // Waits up to ms for the program to end on its own; the status as for run().
    int wait(int ms);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string firstLine_;
};

}  // namespace wbtest
