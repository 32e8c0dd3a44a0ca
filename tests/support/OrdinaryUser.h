// Test support: runs a piece of a test as an ordinary user. Root is let
// through access rights and exclusive opens that stop everyone else, so what
// users rely on is checked in a child process that is one.
#pragma once

#include <functional>

namespace wbtest {

// f() could not run: the test runs as root and could not become uid/gid 65534.
constexpr int kNoOrdinaryUser = 200;

// Runs f in a forked child, as uid/gid 65534 without supplementary groups
// when the test runs as root, as the test's own user otherwise. Returns f's
// result (keep it below 100), 100 + the signal when the child was killed,
// or kNoOrdinaryUser. The child ends with _exit: nothing of the parent's
// (test results, files, atexit handlers) is touched by it.
int asOrdinaryUser(const std::function<int()>& f);

}  // namespace wbtest
