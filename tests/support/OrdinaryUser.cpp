/*
 * Forks, drops root's identity in the child if it has it, and turns the wait status into one int.
 */
#include "tests/support/OrdinaryUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wbtest {

int asOrdinaryUser(const std::function<int()>& f) {
    pid_t pid = ::fork();
    if (pid < 0) return kNoOrdinaryUser;
    if (pid == 0) {
        // Groups go first: after setuid the process could no longer change them.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(kNoOrdinaryUser);
        ::_exit(f());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNoOrdinaryUser;
}

}  // namespace wbtest
