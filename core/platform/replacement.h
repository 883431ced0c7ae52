#pragma once
// Replacing a file: the one way the programs write a file by name (Save, Save As, the scrambler,
// quelfin-convert's -o and --in-place, the profile, every new work file).
//
// 1. An existing file at the target is opened for writing by the path as given, through the
//    kernel, as a shell's `>` opens it (no name is resolved here): write permission, the
//    kernel's symlink, FIFO and protected_regular rules apply. It is locked, and the path is
//    checked to still name the locked file (a file renamed over it meanwhile is opened again). A
//    file of a pseudo file system (/proc, /sys) is never replaced, and a file with an
//    interrupted rewrite in place is refused until quelfin-convert --recover finishes it.
// 2. The new content goes into an unnamed new file in the directory of the file the kernel
//    opened, private until it is complete, synced, given the old file's metadata (metadata.h)
//    and renamed over the target after one more check that the target is still the locked file.
//    A kill at any moment leaves the old file or the new one. Where the file system has no
//    rename flags or hard links, an exclusive temporary name and a plain rename do it.
// 3. Where the metadata cannot be carried over, the file has several names, its folder takes no
//    new file, or it cannot be renamed over (a bind-mounted file), the file is rewritten in place
//    instead, through a recovery file (recovery.h), so that every name and all metadata stay and
//    an interrupted copy can be finished.
// 4. -o /dev/stdout, /dev/stderr and /dev/fd/N write into that descriptor, as a redirection does.

#include <string>

#include "platform/file.h"
#include "platform/newfile.h"

namespace quelfin {

enum class ReplaceKind {
    // New content for the target: Save, Save As, -o FILE, the profile. An existing file must
    // be writable; a missing one is created (0666 less the umask).
    Whole,
    // The file's own content converted: --in-place, the scrambler. The file must exist and be
    // readable and writable; current() reads it after the lock, and commit() refuses when it
    // changed meanwhile.
    Rewrite,
    // A work file: whatever has the name is never opened, only replaced by a new 0600 file
    // (not synced: work files are scratch).
    WorkFile,
};

struct ReplaceOptions {
    ReplaceKind kind = ReplaceKind::Whole;
    // A FIFO or a device at the target is written into (waiting for a reader to open a FIFO)
    // instead of being refused; so is the descriptor of /dev/stdout, /dev/stderr, /dev/fd/N.
    bool intoStream = false;
    // The file the new content is read from: when the target is that file under another name,
    // commit() refuses if it changed while it was read.
    const File* readingFrom = nullptr;
};

class FileReplacement {
public:
    // Opens and locks an existing target and creates the new file. Every failure raises
    // FileError naming target as given; the target is then as it was.
    explicit FileReplacement(std::string target, ReplaceOptions options = {});
    // The same for name in the directory open as dir (never reached by its path again); errors
    // name shownPath.
    FileReplacement(const File& dir, std::string name, std::string shownPath,
                    ReplaceOptions options = {});
    // Without commit() the target stays as it was and nothing is left behind.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Where the new content is written.
    File& output() { return intoStream_ ? current_ : output_.file(); }
    // The existing target, locked; for Rewrite open for reading from its start.
    File& current() { return current_; }
    bool existed() const { return current_.isOpen(); }
    // True when the target is a FIFO, device or descriptor that output() writes into directly.
    bool intoStream() const { return intoStream_; }
    // True when the target is rewritten in place (see above).
    bool inPlace() const { return inPlace_; }
    // The existing target when it was locked.
    const FileIdentity& currentIdentity() const { return currentIdentity_; }

    // Puts the new content in place (after syncing it, but for a work file) and releases the
    // target.
    void commit();
    // After commit(): the file that now holds the new content under the target's name (not a
    // regular file for a FIFO, device or descriptor written into).
    const FileIdentity& committedIdentity() const { return committedIdentity_; }

private:
    // The way through opening (replacement.cpp).
    void open();
    bool replaceExisting();
    void startWriteBehind();
    [[noreturn]] void fail(FileOp op, int error) const;
    [[noreturn]] void fail(FileOp op, FileProblem problem) const;
    // The target, its folder and its interrupted rewrite (replacementtarget.cpp).
    bool openExisting();
    bool openDescriptor();
    bool findDirectory();
    void openNewTargetDirectory();
    void refuseInterrupted();
    // The file of the new content (replacementcontent.cpp).
    void createOutput();
    bool spillToStateDirectory();
    void digestAsTheyGoBy();
    // Putting the new content in place (replacementcommit.cpp).
    void commitByRename();
    void commitInPlace();
    void checkUnchanged();

    std::string target_;  // as the user named it (for errors)
    ReplaceOptions options_;
    const File* base_ = nullptr;  // the directory a name was given in, or nothing
    std::string baseName_;
    File current_;
    FileIdentity currentIdentity_;
    FileIdentity committedIdentity_;
    File dir_;             // the directory of the target
    std::string dirPath_;  // dir_'s absolute path, with its trailing separator
    std::string name_;     // the target's name in dir_
    File stateDir_;        // for in-place content when the target's folder takes no new file
    NewFile output_;
    // Of the old and the new content of a rewrite in place, taken while they go by.
    BlockDigests oldDigests_{kDigestedBlocks};
    BlockDigests newDigests_{kDigestedBlocks};
    static constexpr std::size_t kDigestedBlocks = 256 * 1024;  // files up to 1 GiB
    bool intoStream_ = false;
    bool inPlace_ = false;
    bool contentInStateDir_ = false;
    bool guard_ = false;
    bool committed_ = false;
    bool targetExists_ = false;  // a file had the target's name (failures say so)
};

}  // namespace quelfin
