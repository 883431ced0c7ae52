/*
 * Opens, locks, moves and closes the descriptors that a File holds. A descriptor is wrapped in an
 * owning File as soon as it exists, so a check or lock that then throws still closes it during
 * unwinding. An fd_ of -1 marks an object with nothing left to close, and moves and closes set it
 * before anything else can go wrong. Throwing calls first ask the fault seam for an errno and skip
 * the system call when they get one.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

File File::open(const std::string& path, OpenMode mode, OpenOptions options) {
    return openAt(File::borrow(AT_FDCWD, "."), path, path, mode, options);
}

// The lock comes last, after the type checks, and a lock that cannot be had closes the file again
// as the exception leaves.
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
        // Opening a directory with O_RDONLY succeeds, so it is turned away here and not at the
        // first read.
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

// An empty path stands for the working folder. The O_PATH fallback gives a descriptor that serves
// as a base for *at calls, but flock and fsync on it fail with EBADF.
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

// The old descriptor is released first. The full-disk handler and the digests stay those of this
// object, so a handler that moves another File in here leaves the digests running.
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
    // Given up before the close, because Linux frees the number even when close fails; a second
    // close from the destructor could hit a descriptor another thread has just been given. An
    // injected error still closes the real one.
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
    // Only a file with no links left and at least 16 MiB (16 << 20 bytes) is worth a thread.
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0 && st.st_size >= kLargeFile) {
        try {
            // The lambda copies the number, since this File may be gone before the thread runs.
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

}  // namespace quelfin
