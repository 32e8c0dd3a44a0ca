// Test support: handing over between threads by the state the kernel shows,
// so a test waits for a thread to block instead of sleeping a guessed time.
#pragma once

#include <sys/types.h>

namespace wbtest {

// The kernel's id of the calling thread.
pid_t threadId();

// Waits until thread `tid` of this process sleeps in a blocking call (state
// S or D in /proc), polling; false when that did not happen within `ms`.
bool waitUntilAsleep(pid_t tid, int ms = 5000);

}  // namespace wbtest
