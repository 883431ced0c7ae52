#include "scramble/cryptfile.h"

#include <sys/stat.h>

#include <cerrno>

#include <vector>

#include "scramble/scramble.h"
#include "workspace/platform/file.h"
#include "workspace/platform/stream.h"

namespace quelfin {

namespace {

constexpr const char* kTempPrefix = ".quelfin-crypt-";

// True for the reasons a folder takes no new file: no permission, a read-only or full file
// system. Only then is the file rewritten in place.
bool noRoomForTemporary(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT;
}

// Removes a temporary file on every way out but a completed rename.
class TempGuard {
public:
    explicit TempGuard(std::string path) : path_(std::move(path)) {}
    ~TempGuard() {
        if (!path_.empty()) {
            try {
                removeFile(path_, true);
            } catch (const FileError&) {
                // Nothing better can be done on the way out of a failure.
            }
        }
    }
    void release() { path_.clear(); }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;

private:
    std::string path_;
};

void rewriteThroughTemp(File& file, File& temp, const std::string& target, mode_t mode,
                        const ScrambleTransform& transform) {
    TempGuard guard(temp.path());
    temp.chmod(mode);
    std::vector<unsigned char> buffer(ioBufferSize());
    for (;;) {
        const std::size_t got = file.read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        transform.apply(buffer.data(), got);
        temp.write(buffer.data(), got);
    }
    temp.sync();
    temp.close();
    renameFile(temp.path(), target);
    guard.release();
    syncDirectory(directoryOf(target));
}

void rewriteInPlace(File& file, const std::string& target, const ScrambleTransform& transform) {
    std::vector<unsigned char> buffer(ioBufferSize());
    // A whole read first: a file that cannot be read to its end is not touched at all.
    while (file.read(buffer.data(), buffer.size()) > 0) {
    }
    file.rewind();
    // A second descriptor reads ahead of the writes; each block is written where it was read.
    File reader = File::open(target, OpenMode::Read, OpenOptions{.lock = false});
    for (;;) {
        const std::size_t got = reader.read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        transform.apply(buffer.data(), got);
        file.write(buffer.data(), got);
    }
    file.sync();
    file.close();
}

}  // namespace

void scrambleFile(const std::string& path, std::uint32_t number, bool encrypt) {
    try {
        const std::string target = resolvePath(path);
        // Read-write and locked, as the scrambling has always required; held until the file is
        // replaced, so nobody else using locks can open it meanwhile.
        File file = File::open(target, OpenMode::ReadWrite);
        const struct stat st = file.status();
        if (!S_ISREG(st.st_mode)) {
            // A device, pipe or socket cannot be rewritten (and its node must not be replaced).
            throw FileError(FileOp::Open, path, ENOTSUP);
        }
        const mode_t mode = st.st_mode & 07777;
        const ScrambleTransform transform(number, encrypt);

        File temp;
        try {
            temp = File::createTemp(directoryOf(target), kTempPrefix);
        } catch (const FileError& error) {
            // Only a folder that takes no new file (permissions, a read-only or full file
            // system) falls back to the rewrite in place; any other failure leaves the file
            // untouched.
            if (!noRoomForTemporary(error.error())) {
                throw;
            }
            rewriteInPlace(file, target, transform);
            return;
        }
        rewriteThroughTemp(file, temp, target, mode, transform);
    } catch (const FileError& e) {
        // A failure on the resolved path or on the temporary file is one on the file as named.
        if (e.path() != path) {
            throw FileError(e.op(), path, e.error());
        }
        throw;
    }
}

}  // namespace quelfin
