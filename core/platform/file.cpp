#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/faultinject.h"

namespace quelfin {

namespace {

using fault::injected;

[[noreturn]] void fail(FileOp op, const std::string& path, int error) {
    throw FileError(op, path, error);
}

// Files at least this large are closed in the background when they have no name left.
constexpr off_t kLargeFile = 16 << 20;
// Write-back is started each time this much more has been written.
constexpr std::uint64_t kWriteBehindBytes = 8 << 20;

}  // namespace

File File::open(const std::string& path, OpenMode mode, OpenOptions options) {
    return openAt(File::borrow(AT_FDCWD, "."), path, path, mode, options);
}

File File::openAt(const File& dir, const std::string& name, const std::string& shownPath,
                  OpenMode mode, OpenOptions options) {
    const std::string& path = shownPath;
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= mode == OpenMode::Read ? O_RDONLY : O_RDWR;
    if (options.noFollow) {
        flags |= O_NOFOLLOW;
    }
    if (options.regularOnly) {
        flags |= O_NONBLOCK;
    }
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        do {
            fd = ::openat(dir.descriptor(), name.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = errno;
        }
    }
    if (error != 0) {
        fail(FileOp::Open, path, error);
    }
    File file(fd, path, true);
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            fail(FileOp::Open, path, EISDIR);
        }
        if (options.regularOnly && !S_ISREG(st.st_mode)) {
            fail(FileOp::Open, path, ENOTSUP);
        }
    }
    if (options.regularOnly) {
        // Reads of a regular file never block; the flag only kept the open from waiting.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (options.lock) {
        file.lock();
    }
    return file;
}

File File::openDirectory(const std::string& path) {
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        const char* name = path.empty() ? "." : path.c_str();
        fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            // A folder one may enter and write but not list still takes new files.
            fd = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0) {
            error = errno;
        }
    }
    if (error != 0) {
        fail(FileOp::Open, path, error);
    }
    return File(fd, path, true);
}

File File::adopt(int fd, std::string path) {
    return File(fd, std::move(path), true);
}

File File::borrow(int fd, std::string name) {
    return File(fd, std::move(name), false);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), owned_(other.owned_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        owned_ = other.owned_;
        writeBehind_ = other.writeBehind_;
        written_ = other.written_;
    }
    return *this;
}

File::~File() {
    release();
}

void File::release() noexcept {
    if (fd_ >= 0 && owned_) {
        ::close(fd_);
    }
    fd_ = -1;
}

std::size_t File::read(void* buffer, std::size_t n) {
    int error = injected(fault::Call::Read);
    if (error == 0) {
        for (;;) {
            ssize_t got = ::read(fd_, buffer, n);
            if (got >= 0) {
                if (readDigests_ != nullptr) {
                    readDigests_->feed(buffer, static_cast<std::size_t>(got));
                }
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    fail(FileOp::Read, path_, error);
}

void File::write(const void* data, std::size_t n) {
    int error = injected(fault::Call::Write);
    const char* p = static_cast<const char*>(data);
    for (;;) {
        while (error == 0 && n > 0) {
            ssize_t put = ::write(fd_, p, n);
            if (put < 0) {
                if (errno != EINTR) {
                    error = errno;
                }
                continue;
            }
            if (put == 0) {
                error = EIO;
                break;
            }
            if (writeDigests_ != nullptr) {
                writeDigests_->feed(p, static_cast<std::size_t>(put));
            }
            p += put;
            n -= static_cast<std::size_t>(put);
            written_ += static_cast<std::uint64_t>(put);
        }
        if ((error == ENOSPC || error == EDQUOT) && full_) {
            // The handler may replace this very object's descriptor: it runs from a copy.
            const std::function<bool()> handler = std::move(full_);
            full_ = nullptr;
            if (handler()) {
                error = 0;
                continue;
            }
        }
        break;
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
    if (writeBehind_ && written_ >= kWriteBehindBytes) {
        // Everything written so far; a file system without it loses nothing but the head start.
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        written_ = 0;
    }
}

void File::rewind() {
    if (readDigests_ != nullptr) {
        readDigests_->invalidate();
    }
    int error = injected(fault::Call::Read);
    if (error == 0 && ::lseek(fd_, 0, SEEK_SET) < 0) {
        error = errno;
    }
    if (error != 0) {
        fail(FileOp::Read, path_, error);
    }
}

void File::seek(std::uint64_t offset) {
    for (BlockDigests* d : {readDigests_, writeDigests_}) {
        if (d != nullptr) {
            d->invalidate();
        }
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        fail(FileOp::Read, path_, errno);
    }
}

void File::truncate(std::uint64_t size) {
    int error = injected(fault::Call::Write);
    if (error == 0 && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error = errno;
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
}

std::size_t File::readAt(void* buffer, std::size_t n, std::uint64_t offset) {
    int error = injected(fault::Call::Read);
    if (error == 0) {
        for (;;) {
            const ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    fail(FileOp::Read, path_, error);
}

void File::writeAt(const void* data, std::size_t n, std::uint64_t offset) {
    int error = injected(fault::Call::Write);
    const char* p = static_cast<const char*>(data);
    while (error == 0 && n > 0) {
        const ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno != EINTR) {
                error = errno;
            }
            continue;
        }
        if (put == 0) {
            error = EIO;
            break;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
}

bool File::reserve(std::uint64_t size) {
    if (size == 0) {
        return true;
    }
    int error = injected(fault::Call::Write);
    if (error == 0 && fault::emulated(fault::Quirk::NoAllocation)) {
        error = EOPNOTSUPP;
    } else if (error == 0 &&
               ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        error = errno;
    }
    if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
        return false;
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
    return true;
}

void File::sync() {
    int error = injected(fault::Call::Sync);
    if (error == 0 && ::fsync(fd_) != 0) {
        error = errno;
    }
    if (error != 0) {
        fail(FileOp::Sync, path_, error);
    }
}

FileIdentity File::identity() const {
    return identityOf(status());
}

void File::lock() {
    int error = injected(fault::Call::Lock);
    if (error == 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
    }
    if (error != 0) {
        // A lock held elsewhere reads better as "busy" than as "try again".
        fail(FileOp::Lock, path_, error == EWOULDBLOCK ? EBUSY : error);
    }
}

void File::chmod(mode_t mode) {
    int error = injected(fault::Call::Write);
    if (error == 0 && ::fchmod(fd_, mode) != 0) {
        error = errno;
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
}

struct stat File::status() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        fail(FileOp::Stat, path_, errno);
    }
    return st;
}

void File::close() {
    if (fd_ < 0) {
        return;
    }
    int error = injected(fault::Call::Close);
    int fd = std::exchange(fd_, -1);
    if (owned_ && ::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error != 0) {
        fail(FileOp::Close, path_, error);
    }
}

void File::closeInBackground() noexcept {
    if (fd_ < 0 || !owned_) {
        fd_ = -1;
        return;
    }
    const int fd = std::exchange(fd_, -1);
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0 && st.st_size >= kLargeFile) {
        try {
            std::thread([fd] { ::close(fd); }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: closed here.
        }
    }
    ::close(fd);
}

File File::holdEntry(const File& dir, const std::string& name) noexcept {
    const int fd = ::openat(dir.descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return File();
    }
    return File(fd, name, true);
}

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

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string workingFolder() {
    char* cwd = ::getcwd(nullptr, 0);  // glibc finds a folder of any depth
    if (cwd == nullptr) {
        return {};
    }
    std::string out = cwd;
    std::free(cwd);
    return out;
}

std::string absolutePath(const File& file, const std::string& given) {
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.descriptor());
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link, path.data(), path.size());
    if (n > 0 && static_cast<std::size_t>(n) < path.size() && path[0] == '/' &&
        path.find(" (deleted)") == std::string::npos) {
        path.resize(static_cast<std::size_t>(n));
        return path;
    }
    if (!given.empty() && given[0] == '/') {
        return given;
    }
    const std::string cwd = workingFolder();
    return cwd.empty() ? given : cwd + '/' + given;
}

int openLongPath(const std::string& given, int flags) {
    if (given.size() < PATH_MAX || given.empty() || given[0] != '/') {
        return ::open(given.c_str(), flags | O_CLOEXEC);
    }
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // One part of the path at a time, each shorter than PATH_MAX, from the root down.
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    while (dir >= 0) {
        std::size_t end = path.size();
        if (end - start >= PATH_MAX) {
            end = path.rfind('/', start + PATH_MAX - 1);
            if (end == std::string::npos || end <= start) {
                ::close(dir);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const std::string part = path.substr(start, end - start);
        if (end == path.size()) {
            const int fd = ::openat(dir, part.c_str(), flags | O_CLOEXEC);
            const int saved = errno;
            ::close(dir);
            errno = saved;
            return fd;
        }
        const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        ::close(dir);
        errno = saved;
        dir = next;
        start = end + 1;
    }
    return -1;
}

mode_t currentUmask() {
    mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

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
    struct stat st = lock.file_.status();
    lock.dev_ = st.st_dev;
    lock.ino_ = st.st_ino;
    return lock;
}

}  // namespace quelfin
