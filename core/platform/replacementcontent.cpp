// The file of a replacement's new content: beside the target, given its metadata, or, for a
// rewrite in place, private to this process and moved on to the state folder when the target's
// folder takes no more.
#include <sys/stat.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/metadata.h"
#include "platform/recovery.h"
#include "platform/replacement.h"

namespace quelfin {

namespace {

// The folder takes no new file: no permission, a read-only, full or over-quota file system.
bool noRoomForNewFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT;
}

}  // namespace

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

}  // namespace quelfin
