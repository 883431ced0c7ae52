#include "platform/replacement.h"

#include <utility>

#include "platform/leftovers.h"

namespace quelfin {

namespace {

// How often a target that keeps being replaced by others is opened again before giving up.
constexpr int kOpenAttempts = 8;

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

}  // namespace quelfin
