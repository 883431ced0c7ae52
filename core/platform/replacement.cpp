#include "platform/replacement.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/faultinject.h"
#include "platform/leftovers.h"
#include "platform/metadata.h"
#include "platform/recovery.h"

namespace quelfin {

namespace {

using fault::injected;

// How often a target that keeps being replaced by others is opened again before giving up.
constexpr int kOpenAttempts = 8;

// The folder takes no new file: no permission, a read-only, full or over-quota file system.
bool noRoomForNewFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT;
}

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

void syncQuietly(const File& dir) {
    if (dir.isOpen() && injected(fault::Call::Sync) == 0) {
        ::fsync(dir.descriptor());
    }
}

FileIdentity identityOrNone(const File& file) {
    struct stat st {};
    if (::fstat(file.descriptor(), &st) != 0) {
        return {};
    }
    return identityOf(st);
}

}  // namespace

FileReplacement::FileReplacement(std::string target, ReplaceOptions options)
    : target_(std::move(target)), options_(options) {
    open();
}

FileReplacement::FileReplacement(const File& dir, std::string name, std::string shownPath,
                                 ReplaceOptions options)
    : target_(std::move(shownPath)), options_(options), base_(&dir), baseName_(std::move(name)) {
    open();
}

void FileReplacement::open() {
    if (options_.kind == ReplaceKind::WorkFile) {
        openNewTargetDirectory();
        sweepLeftovers(dir_);
        output_ = NewFile::create(dir_, 0600, target_);
        return;
    }
    if (options_.intoStream && base_ == nullptr && openDescriptor()) {
        return;
    }
    try {
        if (!replaceExisting()) {
            openNewTargetDirectory();
            sweepLeftovers(dir_);
            output_ = NewFile::create(dir_, 0666, target_);
            startWriteBehind();
        }
    } catch (FileError& error) {
        if (targetExists_) {
            error.onExistingTarget();
        }
        throw;
    }
}

// Opens and locks an existing target and makes its new content file; false when there is none.
bool FileReplacement::replaceExisting() {
    bool found = false;
    for (int attempt = 0; !found; ++attempt) {
        if (attempt == kOpenAttempts) {
            // Another program keeps renaming files over the target.
            fail(FileOp::Lock, EBUSY);
        }
        if (!openExisting()) {
            return false;
        }
        if (intoStream_) {
            return true;
        }
        found = findDirectory();
    }
    sweepLeftovers(dir_);
    refuseInterrupted();
    guard_ = options_.kind == ReplaceKind::Rewrite ||
             (options_.readingFrom != nullptr && options_.readingFrom->isOpen() &&
              options_.readingFrom->identity().sameFile(currentIdentity_));
    createOutput();
    startWriteBehind();
    return true;
}

// What is synced at the commit starts on its way to the disk while it is written.
void FileReplacement::startWriteBehind() {
    if (options_.kind != ReplaceKind::WorkFile) {
        output_.file().writeBehind();
    }
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::fail(FileOp op, int error) const {
    throw FileError(op, target_, error);
}

void FileReplacement::fail(FileOp op, FileProblem problem) const {
    throw FileError(op, target_, problem);
}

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

void FileReplacement::createOutput() {
    const struct stat st = current_.status();
    inPlace_ = st.st_nlink > 1;
    try {
        output_ = NewFile::create(dir_, 0600, target_);
    } catch (const FileError& e) {
        if (!noRoomForNewFile(e.error())) {
            throw;
        }
        // The content of the rewrite in place waits in the state directory instead.
        inPlace_ = true;
        if (!spillToStateDirectory()) {
            fail(FileOp::Create, e.error());
        }
        digestAsTheyGoBy();
        return;
    }
    if (!inPlace_ && !carryMetadata(current_.descriptor(), st, output_.file().descriptor())) {
        // Something of the old file cannot be given to a new one: it keeps all it has and gets
        // the new content copied in. The content file starts afresh, private to this process.
        inPlace_ = true;
        output_ = NewFile::create(dir_, 0600, target_);
    }
    if (inPlace_) {
        // Content that does not fit beside the file moves on to the state folder.
        output_.file().onFull([this] { return spillToStateDirectory(); });
        digestAsTheyGoBy();
    }
}

// The record of a rewrite in place notes the digest of every block of the old and of the new
// content: taken from the bytes as they are read and written, they need no second reading.
void FileReplacement::digestAsTheyGoBy() {
    output_.file().digestWrites(&newDigests_);
    if (options_.kind == ReplaceKind::Rewrite) {
        current_.digestReads(&oldDigests_);
    }
}

// Makes the content file anew in the state folder, with what was written so far; false when
// that folder cannot take it either.
bool FileReplacement::spillToStateDirectory() {
    if (contentInStateDir_) {
        return false;
    }
    try {
        const std::string state = stateDirectory();
        makeDirectories(state, 0700);
        stateDir_ = File::openDirectory(state);
        NewFile spill = NewFile::create(stateDir_, 0600, target_);
        if (output_.isOpen()) {
            std::vector<unsigned char> buffer(256 * 1024);
            for (std::uint64_t at = 0;;) {
                const std::size_t got = output_.file().readAt(buffer.data(), buffer.size(), at);
                if (got == 0) {
                    break;
                }
                spill.file().write(buffer.data(), got);
                at += got;
            }
        }
        contentInStateDir_ = true;
        output_ = std::move(spill);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

void FileReplacement::checkUnchanged() {
    const FileIdentity now = current_.identity();
    if (now.size != currentIdentity_.size || now.changed != currentIdentity_.changed) {
        fail(FileOp::Read, FileProblem::Changed);
    }
}

void FileReplacement::commit() {
    if (committed_) {
        return;
    }
    if (intoStream_) {
        current_.close();
        committed_ = true;
        return;
    }
    if (options_.kind != ReplaceKind::WorkFile) {
        // Work files are scratch, gone at the end of the run: only what the user keeps is
        // synced before it gets its name.
        output_.file().sync();
    }
    if (guard_ && current_.isOpen()) {
        checkUnchanged();
    }
    if (inPlace_) {
        commitInPlace();
    } else {
        commitByRename();
    }
    committed_ = true;
}

void FileReplacement::commitByRename() {
    const bool existed = current_.isOpen();
    const bool replace = existed || options_.kind == ReplaceKind::WorkFile;
    // Whatever loses the name is let go of in the background (File::closeInBackground).
    File replaced = replace ? File::holdEntry(dir_, name_) : File();
    try {
        output_.name(name_, replace, [&] {
            if (!existed) {
                return;
            }
            struct stat named;
            if (::fstatat(dir_.descriptor(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                !sameFile(named, current_.status())) {
                // Replaced by a program that does not lock: its file stays.
                fail(FileOp::Read, FileProblem::Changed);
            }
        });
    } catch (const FileError& e) {
        if (!(e.error() == EBUSY && existed && options_.kind != ReplaceKind::WorkFile)) {
            throw;
        }
        // A name that cannot be renamed over (a bind-mounted file, a mount point): the file is
        // rewritten in place, from a private copy of the content.
        NewFile content = NewFile::create(dir_, 0600, target_);
        std::vector<unsigned char> buffer(256 * 1024);
        for (std::uint64_t at = 0;;) {
            const std::size_t got = output_.file().readAt(buffer.data(), buffer.size(), at);
            if (got == 0) {
                break;
            }
            content.file().write(buffer.data(), got);
            at += got;
        }
        content.file().sync();
        output_ = std::move(content);
        inPlace_ = true;
        commitInPlace();
        return;
    }
    if (options_.kind != ReplaceKind::WorkFile) {
        syncQuietly(dir_);
    }
    committedIdentity_ = identityOrNone(output_.file());
    current_.closeInBackground();
    replaced.closeInBackground();
}

void FileReplacement::commitInPlace() {
    // The file's attribute names the recovery file by its path, which an attribute of a few
    // kilobytes cannot hold for a folder that deep: the state folder's path is short.
    constexpr std::size_t kLongestAttributedFolder = 3000;
    if (!contentInStateDir_ && dirPath_.size() > kLongestAttributedFolder &&
        !spillToStateDirectory()) {
        fail(FileOp::Create, ENAMETOOLONG);
    }
    File lockHolder;
    if ((::fcntl(current_.descriptor(), F_GETFL) & O_ACCMODE) != O_RDWR) {
        // The record notes the old bytes too: the target opened for writing only is opened
        // again for both (the kernel checks read permission), its lock kept by the first.
        char link[40];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", current_.descriptor());
        const int fd = ::open(link, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fail(FileOp::Read, errno);
        }
        File both = File::adopt(fd, target_);
        if (!both.identity().sameFile(currentIdentity_)) {
            fail(FileOp::Read, FileProblem::Changed);
        }
        lockHolder = std::move(current_);
        current_ = std::move(both);
    }
    RewritePlace place;
    place.shownName = target_;
    place.target = dirPath_ + name_;
    place.folder = dir_.identity();
    place.contentInStateDirectory = contentInStateDir_;
    place.contentDirectory = contentInStateDir_ ? &stateDir_ : &dir_;
    place.contentDirectoryPath = contentInStateDir_ ? stateDirectory() + '/' : dirPath_;
    place.oldDigests = &oldDigests_;
    place.newDigests = &newDigests_;
    rewriteInPlace(current_, output_, place);
    committedIdentity_ = identityOrNone(current_);
    current_ = File();
}

}  // namespace quelfin
