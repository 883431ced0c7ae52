/*
 * Runs test code under another user id in a forked child, so that the test process itself keeps
 * its root rights, and hands files to such a user.
 */
#include "support/asuser.h"

#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quelfin::test {

bool canActAsOtherUsers() {
    return ::geteuid() == 0;
}

int runAs(uid_t uid, const std::function<int()>& body, const std::vector<gid_t>& groups) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t gid = static_cast<gid_t>(uid);
        // The user id has to change last, because without root rights the process could no longer
        // set its groups.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(255);
        }
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit codes end at 255, so a signal stays distinct: SIGKILL, number 9, gives 265.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
}

void giveTo(const std::string& path, uid_t uid) {
    ::lchown(path.c_str(), uid, static_cast<gid_t>(uid));
}

}  // namespace quelfin::test
