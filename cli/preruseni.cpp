#include "cli/preruseni.h"

namespace {
std::atomic<bool> g_preruseno{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void priSignalu(int) { g_preruseno.store(true); }
}  // namespace

ZachyceniPreruseni::ZachyceniPreruseni() {
    g_preruseno.store(false);
    struct sigaction sa {};
    sa.sa_handler = priSignalu;
    sigemptyset(&sa.sa_mask);
    // The second Ctrl-C gets the default action: a save ended half way
    // leaves the old file or the new one (written in place, only a file no
    // rename can replace could be cut between its write and its end).
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, &puvodni_);
}

ZachyceniPreruseni::~ZachyceniPreruseni() { sigaction(SIGINT, &puvodni_, nullptr); }

const std::atomic<bool>& ZachyceniPreruseni::priznak() { return g_preruseno; }
