#include "workspace/platform/atomicfile.h"

#include <cerrno>

namespace quelfin {

AtomicFile::AtomicFile(const std::string& target) : target_(resolvePath(target)) {
    struct stat st;
    mode_t mode = 0666 & ~currentUmask();
    if (statPath(target_, st)) {
        if (S_ISDIR(st.st_mode)) {
            throw FileError(FileOp::Create, target, EISDIR);
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe is never replaced by a regular file.
            throw FileError(FileOp::Create, target, ENOTSUP);
        }
        // Opened and locked like every file we write: a file another open holds fails here,
        // before anything is written.
        existing_ = File::open(target_, OpenMode::Read);
        mode = st.st_mode & 07777;
    }
    std::string dir = directoryOf(target_);
    temp_ = File::createTemp(dir, ".quelfin-");
    tempPath_ = temp_.path();
    try {
        temp_.chmod(mode);
    } catch (...) {
        temp_ = File();
        removeFile(tempPath_, true);
        throw;
    }
}

AtomicFile::~AtomicFile() {
    if (!committed_ && !tempPath_.empty()) {
        temp_ = File();
        try {
            removeFile(tempPath_, true);
        } catch (const FileError&) {
            // Nothing more can be done for a temporary file that will not go away.
        }
    }
}

void AtomicFile::commit() {
    temp_.sync();
    temp_.close();
    renameFile(tempPath_, target_);
    committed_ = true;
    existing_ = File();
    syncDirectory(directoryOf(target_));
}

}  // namespace quelfin
