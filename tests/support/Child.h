// Test support: running a piece of a test in a child process, so that a
// changed user, resource limit or mount namespace stays there.
#pragma once

#include <sys/types.h>
#include <functional>

namespace wbtest {

// The user and group an ordinary-user case runs as when the suite runs as root.
constexpr uid_t k_otherUser = 65534;
constexpr gid_t k_otherGroup = 65534;

// Runs f in a child and returns its result (0..99); 100 + the signal number
// when the child was killed.
int inChild(const std::function<int()>& f);

// What asOrdinaryUser returns when root could not become that user.
constexpr int k_noOrdinaryUser = 99;

// Runs f in a child as an ordinary user: root becomes k_otherUser:k_otherGroup
// (its only group), anyone else stays who they are. Returns k_noOrdinaryUser
// when root could not become that user.
int asOrdinaryUser(const std::function<int()>& f);

}  // namespace wbtest
