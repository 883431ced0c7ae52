#include "platform/replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "platform/faultinject.h"
#include "platform/leftovers.h"
#include "platform/metadata.h"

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

// The status of an open file, or all zero when even that fails (the content is in place already).
struct stat statusOrNone(const File& file) {
    struct stat st {};
    if (::fstat(file.descriptor(), &st) != 0) {
        st = {};
    }
    return st;
}

// The path the kernel has for an open file, or "" (no /proc, or a file without a name).
std::string kernelPath(int fd) {
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link, path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path[0] != '/') {
        return {};
    }
    path.resize(static_cast<std::size_t>(n));
    return path;
}

std::string absolute(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/') {
        return dir;
    }
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        return dir;
    }
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    return cwd + '/' + dir;
}

void syncQuietly(const File& dir) {
    if (dir.isOpen() && injected(fault::Call::Sync) == 0) {
        ::fsync(dir.descriptor());
    }
}

}  // namespace

FileReplacement::FileReplacement(std::string target, ReplaceOptions options)
    : target_(std::move(target)), options_(options) {
    if (options_.kind == ReplaceKind::WorkFile) {
        openNewTargetDirectory();
        sweepLeftovers(dir_);
        output_ = NewFile::create(dir_, 0600, target_);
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
    if (std::optional<RewriteRecord> record = findRewrite(current_.descriptor(), currentStatus_)) {
        finishRewrite(*record, current_);
        recovered_ = true;
        if (options_.kind == ReplaceKind::Rewrite) {
            // The content is not what the caller was about to convert: only the earlier run's
            // rewrite is done.
            throw FileError(FileOp::Recovered, target_, 0);
        }
        currentStatus_ = current_.status();
    }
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

// Opens and locks the file at the target; false when there is none (a new file is made).
// Leaves current_ closed when the path no longer names the file locked.
bool FileReplacement::openExisting() {
    const bool rewrite = options_.kind == ReplaceKind::Rewrite;
    const FileOp op = rewrite ? FileOp::Open : FileOp::Create;
    current_ = File();
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        fd = ::open(target_.c_str(),
                    (rewrite ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        }
    }
    if (error == ENOENT && !rewrite) {
        return false;
    }
    struct stat existing;
    targetExists_ = error == 0 || ::stat(target_.c_str(), &existing) == 0;
    if (error == ENXIO) {
        // A FIFO that nobody reads (or a device without its driver).
        if (!options_.intoStream) {
            fail(op, ENOTSUP);
        }
        do {
            fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        error = fd < 0 ? errno : 0;
    }
    if (error != 0) {
        fail(op, error);
    }
    current_ = File::adopt(fd, target_);
    currentStatus_ = current_.status();
    if (!S_ISREG(currentStatus_.st_mode)) {
        if (!options_.intoStream || rewrite) {
            // A device, FIFO or socket is never replaced by a regular file.
            fail(op, ENOTSUP);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        intoStream_ = true;
        return true;
    }
    // The flag only kept the open from waiting on a FIFO.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    current_.lock();
    struct stat named;
    if (::stat(target_.c_str(), &named) != 0 || !sameFile(named, currentStatus_)) {
        current_ = File();  // renamed over meanwhile: open again
    }
    return true;
}

// The directory of the file the kernel opened, and its name there; false when that name no
// longer stands for the locked file.
bool FileReplacement::findDirectory() {
    if (!current_.isOpen()) {
        return false;
    }
    std::string path = kernelPath(current_.descriptor());
    if (path.empty()) {
        path = absolute(target_);
    }
    dirPath_ = directoryOf(path);
    name_ = nameOf(path);
    try {
        dir_ = File::openDirectory(dirPath_);
    } catch (const FileError& e) {
        fail(options_.kind == ReplaceKind::Rewrite ? FileOp::Open : FileOp::Create, e.error());
    }
    struct stat named;
    if (::fstatat(dir_.descriptor(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, currentStatus_)) {
        current_ = File();
        return false;
    }
    return true;
}

void FileReplacement::openNewTargetDirectory() {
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

void FileReplacement::createOutput() {
    inPlace_ = currentStatus_.st_nlink > 1;
    try {
        output_ = NewFile::create(dir_, 0600, target_);
    } catch (const FileError& e) {
        if (!noRoomForNewFile(e.error())) {
            throw;
        }
        // The content of the rewrite in place waits in the state directory instead.
        inPlace_ = true;
        contentInStateDir_ = true;
        const std::string state = stateDirectory();
        try {
            makeDirectories(state, 0700);
            stateDir_ = File::openDirectory(state);
        } catch (const FileError&) {
            fail(FileOp::Create, e.error());
        }
        output_ = NewFile::create(stateDir_, 0600, target_);
        return;
    }
    if (inPlace_ ||
        carryMetadata(current_.descriptor(), currentStatus_, output_.file().descriptor())) {
        return;
    }
    // Something of the old file cannot be given to a new one: it keeps all it has and gets the
    // new content copied in. The content file starts afresh, private to this process.
    inPlace_ = true;
    output_ = NewFile::create(dir_, 0600, target_);
}

void FileReplacement::checkUnchanged() {
    const struct stat now = current_.status();
    if (now.st_size != currentStatus_.st_size ||
        now.st_ctim.tv_sec != currentStatus_.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != currentStatus_.st_ctim.tv_nsec) {
        fail(FileOp::Changed, 0);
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
    output_.name(name_, replace, [&] {
        if (!existed) {
            return;
        }
        struct stat named;
        if (::fstatat(dir_.descriptor(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(named, currentStatus_)) {
            // Replaced by a program that does not lock: its file stays.
            fail(FileOp::Changed, 0);
        }
    });
    if (options_.kind != ReplaceKind::WorkFile) {
        syncQuietly(dir_);
    }
    committedStatus_ = statusOrNone(output_.file());
    current_.closeInBackground();
    replaced.closeInBackground();
}

void FileReplacement::commitInPlace() {
    File& content = output_.file();
    const struct stat contentStatus = content.status();
    const std::string contentName = contentFileName(currentStatus_, contentInStateDir_);
    output_.name(contentName, true);

    RewriteRecord record;
    record.device = currentStatus_.st_dev;
    record.inode = currentStatus_.st_ino;
    record.birth = birthTime(current_.descriptor());
    record.size = static_cast<std::uint64_t>(contentStatus.st_size);
    record.contentDevice = contentStatus.st_dev;
    record.contentInode = contentStatus.st_ino;
    record.content = (contentInStateDir_ ? stateDirectory() + '/' : dirPath_) + contentName;
    record.target = dirPath_ + name_;
    try {
        saveRewrite(record, target_);
    } catch (...) {
        try {
            removeFile(record.content, true);
        } catch (const FileError&) {
            // Left for the next run's sweep; the target is untouched.
        }
        throw;
    }
    try {
        copyOver(content, current_, record.size);
    } catch (FileError& e) {
        // The target is part old, part new; the whole new content waits for the next run.
        throw FileError(e.op(), target_, e.error()).withRecovery(record.content);
    }
    dropRewrite(record);
    committedStatus_ = statusOrNone(current_);
    current_ = File();
}

}  // namespace quelfin
