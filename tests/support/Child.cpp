/*
 * Forks, runs the function in the child and passes its int back as the exit status; 97 means that
 * fork failed, 98 that the function threw.
 */
#include "tests/support/Child.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wbtest {

int inChild(const std::function<int()>& f) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int r = 98;
        try {
            r = f();
        } catch (...) {}
        ::_exit(r);
    }
    if (pid < 0) return 97;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

int asOrdinaryUser(const std::function<int()>& f) {
    return inChild([&] {
        if (::geteuid() == 0) {
            const gid_t g = k_otherGroup;
            // setuid comes last because the group calls need root's rights.
            if (::setgroups(1, &g) != 0 || ::setgid(k_otherGroup) != 0 || ::setuid(k_otherUser) != 0)
                return k_noOrdinaryUser;
        }
        return f();
    });
}

}  // namespace wbtest
