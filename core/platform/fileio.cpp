// A File's reads and writes, at its position or at an offset, and what keeps them safe: the
// space reserved for them, the sync, the write-back started as they go.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "platform/faultinject.h"
#include "platform/file.h"

namespace quelfin {

namespace {

using fault::injected;

// Being noreturn, it can end read() and readAt() without a return value after it.
[[noreturn]] void fail(FileOp op, const std::string& path, int error) {
    throw FileError(op, path, error);
}

// Write-back is started each time this much more has been written.
constexpr std::uint64_t kWriteBehindBytes = 8 << 20;

}  // namespace

// Makes one successful read, which may give fewer bytes than asked before the end of the file, so
// callers loop until 0. Only an interrupted call is repeated.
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

// The inner loop carries on after partial writes, the outer one after the full-disk handler has
// made room. The fault seam is asked once per call, however many system calls that takes.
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
            // No progress on a non-empty write would loop forever, so it counts as an I/O error.
            if (put == 0) {
                error = EIO;
                break;
            }
            // Fed with just the bytes the system took, so the digests match the file even when a
            // write stops halfway.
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
            // A moved-from std::function has no specified content, so it is cleared explicitly; a
            // second full disk then fails the write.
            full_ = nullptr;
            if (handler()) {
                error = 0;
                // p and n already stand past what was written: if 4 of 10 bytes went out before
                // the disk filled, the remaining 6 go to the new descriptor.
                continue;
            }
        }
        break;
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
    // This only starts write-back, once 8 MiB have gathered: with writes of 3 MiB, at the third.
    // It makes nothing durable, so sync() is still needed.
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

// Both digests are invalidated before the move, as they depend on bytes passing in order from the
// start.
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

// The file position stays where it was; a write from beyond the new end would leave a gap of
// zeros.
void File::truncate(std::uint64_t size) {
    int error = injected(fault::Call::Write);
    if (error == 0 && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error = errno;
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
}

// Leaves the read digests alone, since these bytes are outside the sequential stream.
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

// The offset moves along with p: if 6 of 10 bytes at 100 are taken, the other 4 go to 106. The
// full-disk handler, the digests and the write-behind count belong to write() and are not touched
// here.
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
    // fallocate rejects a length of 0 with EINVAL, which below would pass for a file system that
    // cannot reserve.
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
    // These mean that reserving is not supported, so the caller may go on without it; other
    // errors, ENOSPC among them, raise.
    if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
        return false;
    }
    if (error != 0) {
        fail(FileOp::Write, path_, error);
    }
    return true;
}

// A failed fsync is not tried again: the kernel may have dropped the unwritten pages, so a later
// success would not prove that the data reached the disk.
void File::sync() {
    int error = injected(fault::Call::Sync);
    if (error == 0 && ::fsync(fd_) != 0) {
        error = errno;
    }
    if (error != 0) {
        fail(FileOp::Sync, path_, error);
    }
}

}  // namespace quelfin
