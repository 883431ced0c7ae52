// Committing a replacement: the new content renamed over the target, or, where that cannot be,
// copied over it in place through a recovery file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/faultinject.h"
#include "platform/recovery.h"
#include "platform/replacement.h"

namespace quelfin {

namespace {

using fault::injected;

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
