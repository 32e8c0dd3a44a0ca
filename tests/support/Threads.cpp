#include "tests/support/Threads.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace wbtest {

pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

namespace {

// The state letter of the thread, or 0 when it cannot be read.
char stateOf(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // The name in parentheses may hold spaces and parentheses itself.
    const auto end = s.rfind(')');
    if (end == std::string::npos || end + 2 >= s.size()) return 0;
    return s[end + 2];
}

}  // namespace

bool waitUntilAsleep(pid_t tid, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const char state = stateOf(tid);
        if (state == 'S' || state == 'D') return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
}

}  // namespace wbtest
