#pragma once
// Replacing a file: the one way the programs write a file by name (Save, Save As, the scrambler,
// quelfin-convert's -o and --in-place, the profile, every new work file).
//
// 1. An existing file at the target is opened for writing by the path as given, through the
//    kernel (no name is resolved here), so that write permission and the kernel's symlink and
//    FIFO protections apply; it is locked, and the path is checked to still name the locked file
//    (a file renamed over it meanwhile is opened again).
// 2. The new content goes into an unnamed new file in the directory of the file the kernel
//    opened, private until it is complete, synced, given the old file's metadata (metadata.h)
//    and renamed over the target after one more check that the target is still the locked file.
//    A kill at any moment leaves the old file or the new one.
// 3. Where the metadata cannot be carried over, the file has several names, or its folder takes
//    no new file, the file is rewritten in place instead, through a recovery file (recovery.h),
//    so that every name and all metadata stay and an interrupted copy can be finished.

#include <sys/stat.h>

#include <string>

#include "platform/file.h"
#include "platform/newfile.h"
#include "platform/recovery.h"

namespace quelfin {

enum class ReplaceKind {
    // New content for the target: Save, Save As, -o FILE, the profile. An existing file must
    // be writable; a missing one is created (0666 less the umask).
    Whole,
    // The file's own content converted: --in-place, the scrambler. The file must exist and be
    // readable and writable; current() reads it after the lock.
    Rewrite,
    // A work file: whatever has the name is never opened, only replaced by a new 0600 file
    // (not synced: work files are scratch).
    WorkFile,
};

struct ReplaceOptions {
    ReplaceKind kind = ReplaceKind::Whole;
    // A FIFO or a device at the target is written into (waiting for a reader to open a FIFO)
    // instead of being refused.
    bool intoStream = false;
};

class FileReplacement {
public:
    // Opens and locks an existing target and creates the new file. Every failure raises
    // FileError naming target as given; the target is then as it was.
    explicit FileReplacement(std::string target, ReplaceOptions options = {});
    // Without commit() the target stays as it was and nothing is left behind.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Where the new content is written.
    File& output() { return intoStream_ ? current_ : output_.file(); }
    // The existing target, locked; for Rewrite open for reading from its start.
    File& current() { return current_; }
    bool existed() const { return current_.isOpen(); }
    // True when the target is a FIFO or device that output() writes into directly.
    bool intoStream() const { return intoStream_; }
    // True when the target is rewritten in place (see above).
    bool inPlace() const { return inPlace_; }
    // True when an interrupted rewrite of the target was finished before this one began.
    bool finishedInterruptedRewrite() const { return recovered_; }
    // The status of the existing target when it was locked.
    const struct stat& currentStatus() const { return currentStatus_; }

    // Makes commit() refuse (FileError(Changed)) when the target's size or change time differs
    // from what it was when locked: for a target that is read to make its own new content.
    void guardAgainstChange() { guard_ = true; }
    // Puts the new content in place (after syncing it, but for a work file) and releases the
    // target.
    void commit();
    // After commit(): the status of the file that now holds the new content under the target's
    // name, taken from its descriptor (st_mode 0 for a FIFO or device written into).
    const struct stat& committedStatus() const { return committedStatus_; }

private:
    bool replaceExisting();
    bool openExisting();
    bool findDirectory();
    void openNewTargetDirectory();
    void createOutput();
    void startWriteBehind();
    void commitByRename();
    void commitInPlace();
    void checkUnchanged();
    [[noreturn]] void fail(FileOp op, int error) const;

    std::string target_;
    ReplaceOptions options_;
    File current_;
    struct stat currentStatus_ {};
    struct stat committedStatus_ {};
    File dir_;             // the directory of the target
    std::string dirPath_;  // dir_'s path, with its trailing separator
    std::string name_;     // the target's name in dir_
    File stateDir_;        // for in-place content when the target's folder takes no new file
    NewFile output_;
    bool intoStream_ = false;
    bool inPlace_ = false;
    bool contentInStateDir_ = false;
    bool recovered_ = false;
    bool guard_ = false;
    bool committed_ = false;
    bool targetExists_ = false;  // a file had the target's name (failures say so)
};

}  // namespace quelfin
