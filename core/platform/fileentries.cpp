// What lies in folders by name: removing a file, making folders, the identity of what a name
// stands for, the umask new entries get, and the lock on a folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/faultinject.h"
#include "platform/file.h"

namespace quelfin {

namespace {

using fault::injected;

[[noreturn]] void fail(FileOp op, const std::string& path, int error) {
    throw FileError(op, path, error);
}

}  // namespace

// missingOk forgives ENOENT alone; a name that exists but may not be removed (EACCES, EPERM) still
// raises.
void removeFile(const std::string& path, bool missingOk) {
    int error = injected(fault::Call::Remove);
    if (error == 0 && ::unlink(path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0 && !(missingOk && error == ENOENT)) {
        fail(FileOp::Remove, path, error);
    }
}

void removeFileAt(const File& dir, const std::string& name, const std::string& shownPath,
                  bool missingOk) {
    int error = injected(fault::Call::Remove);
    if (error == 0 && ::unlinkat(dir.descriptor(), name.c_str(), 0) != 0) {
        error = errno;
    }
    if (error != 0 && !(missingOk && error == ENOENT)) {
        fail(FileOp::Remove, shownPath, error);
    }
}

// Makes each prefix in turn: "/a/b/c" gives "/a", "/a/b" and then the whole path. The search
// starts at index 1 so that a leading slash yields no empty part; only an empty path does, and it
// makes nothing. Each part counts as one Open call for fault injection, and an error names the
// part that failed, not the full path.
void makeDirectories(const std::string& path, mode_t mode) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string part = path.substr(0, end);
        if (!part.empty()) {
            int error = injected(fault::Call::Open);
            if (error == 0 && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
                error = errno;
            }
            if (error != 0) {
                fail(FileOp::Create, part, error);
            }
        }
        if (end == std::string::npos) {
            break;
        }
    }
}

// Times become nanoseconds since the epoch in one integer: 2 s and 5 ns give 2'000'000'005. The
// seconds are widened to 64 bits before the multiplication.
FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.changed = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    id.regular = S_ISREG(st.st_mode);
    return id;
}

std::optional<FileIdentity> identityAt(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return identityOf(st);
}

std::optional<FileIdentity> identityAt(const File& dir, const std::string& name) {
    struct stat st;
    if (::fstatat(dir.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return identityOf(st);
}

// The umask can only be read by setting it, so 022 holds for the whole process between the two
// calls.
mode_t currentUmask() {
    mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

// Needs a descriptor opened for reading, as flock refuses an O_PATH one. A lock held elsewhere
// surfaces as EBUSY, the value File::lock() reports for it.
DirectoryLock DirectoryLock::acquire(const std::string& dir) {
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        }
    }
    if (error != 0) {
        fail(FileOp::Open, dir, error);
    }
    DirectoryLock lock;
    lock.file_ = File::adopt(fd, dir);
    lock.file_.lock();
    // Asked of the descriptor and not of the path, so device and inode are those of the locked
    // directory even if the name now leads elsewhere.
    struct stat st = lock.file_.status();
    lock.dev_ = st.st_dev;
    lock.ino_ = st.st_ino;
    return lock;
}

}  // namespace quelfin
