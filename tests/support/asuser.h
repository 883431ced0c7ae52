#pragma once
// Running a piece of a test as another, unprivileged user: the attacks on the file layer come
// from other users, and root passes every permission check.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quelfin::test {

// Unprivileged users the tests act as; they need no entry in the user database.
constexpr uid_t kVictim = 64001;
constexpr uid_t kAttacker = 64002;

// True when this process may act as other users (it runs as root).
bool canActAsOtherUsers();

// Runs body in a child process as uid with gid uid (the group of the same number) and
// supplementary groups groups (none by default), without capabilities. Returns body's result, or
// 255 when the child could not change its user, 256 + signal when it died.
int runAs(uid_t uid, const std::function<int()>& body, const std::vector<gid_t>& groups = {});

// Gives path to uid (and group uid), as chown does.
void giveTo(const std::string& path, uid_t uid);

}  // namespace quelfin::test
