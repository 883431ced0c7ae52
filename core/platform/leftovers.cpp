#include "platform/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/faultinject.h"
#include "platform/newfile.h"
#include "platform/recovery.h"

namespace quelfin {

namespace {

// The mark a named temporary file gets: there, or a file system without extended attributes.
bool marked(int fd) {
    if (fault::emulated(fault::Quirk::NoExtendedAttributes)) {
        return true;
    }
    char value[4];
    return ::fgetxattr(fd, kTemporaryMark, value, sizeof value) >= 0 || errno == ENOTSUP;
}

bool isLeftover(int dirFd, const std::string& name) {
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1) {
        return false;
    }
    const int fd =
        ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat opened;
    bool leftover = ::fstat(fd, &opened) == 0 && sameFile(opened, st) && marked(fd) &&
                    ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (leftover) {
        // Still the file locked now: only then does the name go.
        struct stat again;
        leftover = ::fstatat(dirFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
                   sameFile(again, opened);
        if (leftover) {
            ::unlinkat(dirFd, name.c_str(), 0);
        }
    }
    ::close(fd);
    return leftover;
}

}  // namespace

void sweepLeftovers(const File& dir) {
    // A folder is known by device, inode and birth time: a removed folder's inode number may
    // come back for a new one.
    static std::mutex mutex;
    static std::set<std::tuple<dev_t, ino_t, std::uint64_t>> swept;
    struct stat st;
    if (::fstat(dir.descriptor(), &st) != 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert({st.st_dev, st.st_ino, birthTime(dir.descriptor())}).second) {
            return;
        }
    }
    const int fd = ::openat(dir.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> candidates;
    while (const struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (isTemporaryName(name)) {
            candidates.push_back(name);
        }
    }
    for (const std::string& name : candidates) {
        isLeftover(dir.descriptor(), name);
    }
    ::closedir(d);
}

}  // namespace quelfin
