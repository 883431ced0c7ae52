// The target of a replacement: opened as a shell's `>` opens it (or the descriptor it names),
// locked, checked to be still the file its path names, its folder found; a file with an
// interrupted rewrite in place is refused.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/faultinject.h"
#include "platform/recovery.h"
#include "platform/replacement.h"

namespace quelfin {

namespace {

using fault::injected;

// The file systems whose files are the kernel's own: never replaced or rewritten in place.
bool pseudoFileSystem(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
        case PSTOREFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// The descriptor number of "/dev/stdout", "/dev/stderr", "/dev/fd/N" or "/proc/self/fd/N", else
// -1.
int descriptorName(const std::string& path) {
    if (path == "/dev/stdout") {
        return 1;
    }
    if (path == "/dev/stderr") {
        return 2;
    }
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string p = prefix;
        if (path.rfind(p, 0) == 0 && path.size() > p.size() && path.size() - p.size() < 8) {
            int n = 0;
            for (std::size_t i = p.size(); i < path.size(); ++i) {
                if (path[i] < '0' || path[i] > '9') {
                    return -1;
                }
                n = n * 10 + (path[i] - '0');
            }
            return n;
        }
    }
    return -1;
}

std::string withSeparator(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

}  // namespace

// /dev/stdout and its kin: the descriptor itself, written where it stands, as `>&N` writes.
bool FileReplacement::openDescriptor() {
    const int fd = descriptorName(target_);
    if (fd < 0) {
        return false;
    }
    if (::fcntl(fd, F_GETFL) < 0) {
        fail(FileOp::Create, EBADF);
    }
    current_ = File::borrow(fd, target_);
    intoStream_ = true;
    return true;
}

// Opens and locks the file at the target; false when there is none (a new file is made).
// Leaves current_ closed when the path no longer names the file locked.
bool FileReplacement::openExisting() {
    const bool rewrite = options_.kind == ReplaceKind::Rewrite;
    const FileOp op = rewrite ? FileOp::Open : FileOp::Create;
    const int base = base_ != nullptr ? base_->descriptor() : AT_FDCWD;
    const std::string& path = base_ != nullptr ? baseName_ : target_;
    const int flags = (rewrite ? O_RDWR : O_WRONLY) | O_NOCTTY | O_CLOEXEC;
    current_ = File();
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        fd = ::openat(base, path.c_str(), flags | O_NONBLOCK);
        if (fd < 0) {
            error = errno;
        }
    }
    if (error == ENOENT && !rewrite) {
        return false;
    }
    struct stat existing;
    targetExists_ = error == 0 || ::fstatat(base, path.c_str(), &existing, 0) == 0;
    if (error == ENXIO) {
        // A FIFO that nobody reads (or a device without its driver).
        if (!options_.intoStream) {
            fail(op, ENOTSUP);
        }
        do {
            fd = ::openat(base, path.c_str(), flags | O_CREAT, 0666);
        } while (fd < 0 && errno == EINTR);
        error = fd < 0 ? errno : 0;
    }
    if (error != 0) {
        fail(op, error);
    }
    File opened = File::adopt(fd, target_);
    struct stat st = opened.status();
    if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) {
        // Another user's file: opened again as `>` opens it, so that the kernel applies its rule
        // for files of others in sticky world-writable folders (protected_regular).
        const int again = ::openat(base, path.c_str(), flags | O_NONBLOCK | O_CREAT, 0666);
        if (again < 0) {
            fail(op, errno);
        }
        File reopened = File::adopt(again, target_);
        const struct stat st2 = reopened.status();
        if (!sameFile(st, st2)) {
            if (st2.st_uid == ::geteuid() && st2.st_size == 0 && st2.st_nlink == 1) {
                // The name was freed in between and this open made a file: it goes again.
                struct stat named;
                if (::fstatat(base, path.c_str(), &named, 0) == 0 && sameFile(named, st2)) {
                    ::unlinkat(base, path.c_str(), 0);
                }
            }
            return true;  // current_ not open: the name is looked at again
        }
        opened = std::move(reopened);
    }
    if (!S_ISREG(st.st_mode)) {
        if (!options_.intoStream || rewrite) {
            // A device, FIFO or socket is never replaced by a regular file.
            fail(op, ENOTSUP);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        current_ = std::move(opened);
        currentIdentity_ = identityOf(st);
        intoStream_ = true;
        return true;
    }
    if (pseudoFileSystem(opened.descriptor())) {
        // The kernel's own files look regular, but are no files to replace or rewrite.
        fail(op, ENOTSUP);
    }
    // The flag only kept the open from waiting on a FIFO.
    ::fcntl(opened.descriptor(), F_SETFL, ::fcntl(opened.descriptor(), F_GETFL) & ~O_NONBLOCK);
    opened.lock();
    struct stat named;
    if (::fstatat(base, path.c_str(), &named, 0) != 0 || !sameFile(named, st)) {
        return true;  // renamed over meanwhile: open again
    }
    current_ = std::move(opened);
    currentIdentity_ = current_.identity();
    return true;
}

// The directory of the file the kernel opened, and its name there; false when that name no
// longer stands for the locked file.
bool FileReplacement::findDirectory() {
    if (!current_.isOpen()) {
        return false;
    }
    const FileOp op = options_.kind == ReplaceKind::Rewrite ? FileOp::Open : FileOp::Create;
    if (base_ != nullptr) {
        dir_ = File::borrow(base_->descriptor(), directoryOf(target_));
        name_ = baseName_;
        dirPath_ = withSeparator(directoryOf(absolutePath(current_, target_)));
    } else {
        const std::string path = absolutePath(current_, target_);
        dirPath_ = directoryOf(path);
        name_ = nameOf(path);
        const int fd = openLongPath(dirPath_, O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            fail(op, errno);
        }
        dir_ = File::adopt(fd, dirPath_);
    }
    struct stat named;
    if (::fstatat(dir_.descriptor(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, current_.status())) {
        current_ = File();
        return false;
    }
    return true;
}

void FileReplacement::openNewTargetDirectory() {
    if (base_ != nullptr) {
        dir_ = File::borrow(base_->descriptor(), directoryOf(target_));
        name_ = baseName_;
        return;
    }
    name_ = nameOf(target_);
    if (name_.empty() || name_ == "." || name_ == "..") {
        fail(FileOp::Create, EISDIR);
    }
    try {
        dir_ = File::openDirectory(directoryOf(target_));
    } catch (const FileError& e) {
        fail(FileOp::Create, e.error());
    }
}

// A file whose rewrite in place was interrupted is neither read nor written until --recover
// finished it: its content is not what anyone wrote.
void FileReplacement::refuseInterrupted() {
    const std::vector<RewriteRecord> records = rewritesOf(current_, dirPath_);
    if (records.empty()) {
        return;
    }
    const FileOp op = options_.kind == ReplaceKind::Rewrite ? FileOp::Open : FileOp::Create;
    // The state is told by the file's bytes: read through a descriptor of its own where the
    // target was opened for writing only. One that cannot be read counts as interrupted.
    File reader;
    if (options_.kind != ReplaceKind::Rewrite) {
        const int fd = ::openat(dir_.descriptor(), name_.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fail(op, FileProblem::Unfinished);
        }
        reader = File::adopt(fd, target_);
        if (!reader.identity().sameFile(currentIdentity_)) {
            fail(op, FileProblem::Unfinished);
        }
    }
    File& bytes = reader.isOpen() ? reader : current_;
    for (const RewriteRecord& r : records) {
        if (blocksUse(stateOf(r, bytes))) {
            fail(op, FileProblem::Unfinished);
        }
    }
}

}  // namespace quelfin
