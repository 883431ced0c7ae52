#pragma once
// Our file layer: the only place in the program that calls the operating system for files.
// Every open, read, write, sync, close, rename and remove goes through here, and so does every
// lock; each failure raises FileError. Tests can make any of these calls fail (faultinject.h).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/digest.h"
#include "platform/fileerror.h"
#include "platform/identity.h"

namespace quelfin {

// How an existing file is opened. New files and replacements are made by FileReplacement
// (replacement.h), the one way a file is written by name.
enum class OpenMode {
    Read,       // read only
    ReadWrite,  // read and write, neither created nor emptied
};

struct OpenOptions {
    bool lock = true;       // flock(LOCK_EX | LOCK_NB) right after opening, before anything is read
    bool noFollow = false;  // O_NOFOLLOW: a symbolic link at the path makes the open fail
    // O_NONBLOCK, and only a regular file is accepted (ENOTSUP otherwise): a FIFO or a device
    // under the name never blocks the open or a read.
    bool regularOnly = false;
};

// An open file descriptor. Move-only; the destructor closes without reporting.
class File {
public:
    File() = default;
    static File open(const std::string& path, OpenMode mode, OpenOptions options = {});
    // Opens name in the directory open as dir (never by a path from the root again); errors
    // name shownPath.
    static File openAt(const File& dir, const std::string& name, const std::string& shownPath,
                       OpenMode mode, OpenOptions options = {});
    // Opens a directory for reading (the base of *at calls, syncing, locking).
    static File openDirectory(const std::string& path);
    // Takes over a descriptor the file layer opened itself; errors name path.
    static File adopt(int fd, std::string path);
    // Wraps a descriptor this process did not open (standard input or output); not closed.
    static File borrow(int fd, std::string name);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    int descriptor() const { return fd_; }

    // Reads up to n bytes; returns 0 at the end of the file.
    std::size_t read(void* buffer, std::size_t n);
    // Writes all n bytes.
    void write(const void* data, std::size_t n);
    // Moves the file position to the start.
    void rewind();
    // Moves the file position to offset bytes from the start.
    void seek(std::uint64_t offset);
    void truncate(std::uint64_t size);
    // Reads up to n bytes at offset, without moving the file position; 0 at the end.
    std::size_t readAt(void* buffer, std::size_t n, std::uint64_t offset);
    // Writes all n bytes at offset, without moving the file position.
    void writeAt(const void* data, std::size_t n, std::uint64_t offset);
    // Makes sure the blocks for the first size bytes are there, without changing the size, so
    // that writing them cannot run out of space. False where the file system cannot tell
    // (nothing reserved); a full disk raises FileError(Write, ENOSPC).
    bool reserve(std::uint64_t size);
    void sync();
    // From now on the system is asked to start writing each few megabytes written to the disk
    // at once, so that sync() at the end has little left to wait for.
    void writeBehind() { writeBehind_ = true; }
    // Called once when a write finds the disk full (ENOSPC, EDQUOT): it may put another
    // descriptor in this file's place (holding what was written so far, positioned after it) and
    // return true, and the write goes on there.
    void onFull(std::function<bool()> handler) { full_ = std::move(handler); }
    // From now on every read() (and write()) from the start on feeds digests, in order; a move
    // of the file position makes them incomplete.
    void digestReads(BlockDigests* digests) { readDigests_ = digests; }
    void digestWrites(BlockDigests* digests) { writeDigests_ = digests; }
    void chmod(mode_t mode);
    // flock(LOCK_EX | LOCK_NB); a lock held elsewhere fails as FileError(Lock, EBUSY).
    void lock();
    struct stat status() const;
    // The file's device, inode, size and times.
    FileIdentity identity() const;
    // Closes the descriptor and reports a failing close.
    void close();
    // Closes the descriptor without reporting; a large file that has lost its last name is
    // closed on a thread of its own, since that close frees all its blocks (a third of a second
    // for a gigabyte on ext4) and nobody needs to wait for it.
    void closeInBackground() noexcept;
    // An O_PATH descriptor of the entry name in dir, not followed, without opening the file
    // itself (no FIFO waits, no device opens): it keeps the file's blocks from being freed while
    // the name is replaced, for closeInBackground(). Not open when there is no such entry.
    static File holdEntry(const File& dir, const std::string& name) noexcept;

private:
    File(int fd, std::string path, bool owned) : fd_(fd), path_(std::move(path)), owned_(owned) {}
    void release() noexcept;

    int fd_ = -1;
    std::string path_;
    bool owned_ = true;
    bool writeBehind_ = false;
    std::uint64_t written_ = 0;  // bytes written since the last start of write-back
    std::function<bool()> full_;
    BlockDigests* readDigests_ = nullptr;
    BlockDigests* writeDigests_ = nullptr;
};

// Removes a file; a missing file is an error unless missingOk.
void removeFile(const std::string& path, bool missingOk = false);
// Removes name in the directory open as dir; errors name shownPath.
void removeFileAt(const File& dir, const std::string& name, const std::string& shownPath,
                  bool missingOk = false);
// Creates the directory and every missing parent with mode (less the umask); a directory that
// exists already is no error.
void makeDirectories(const std::string& path, mode_t mode);
// The identity of what a path names, following links; nothing when it cannot be reached.
std::optional<FileIdentity> identityAt(const std::string& path);
// The identity of name in the directory open as dir, not following a link.
std::optional<FileIdentity> identityAt(const File& dir, const std::string& name);
FileIdentity identityOf(const struct stat& st);
// The directory part of a path, with its trailing separator ("/a/b.txt" -> "/a/", "b" -> "./").
std::string directoryOf(const std::string& path);
// The last part of a path ("/a/b.txt" -> "b.txt"; "" for "/a/").
std::string nameOf(const std::string& path);
// The absolute path of the open file: the kernel's name for it, else given made absolute against
// the working folder (of any length).
std::string absolutePath(const File& file, const std::string& given);
// The working folder, of any length ("" when it cannot be had).
std::string workingFolder();
// Opens a path of any length (longer than PATH_MAX too, one part at a time); -1 and errno on
// failure. flags as for open(2), without O_CREAT.
int openLongPath(const std::string& path, int flags);
// The process's umask, read without changing it for longer than the call.
mode_t currentUmask();
// True when a and b are the same file (device and inode).
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock on a directory: opened read-only and held with flock(LOCK_EX | LOCK_NB).
class DirectoryLock {
public:
    DirectoryLock() = default;
    // Throws FileError(Lock, dir, EWOULDBLOCK) when another holder has it.
    static DirectoryLock acquire(const std::string& dir);
    bool held() const { return file_.isOpen(); }
    // The directory itself, open for the *at calls that reach what lies in it.
    const File& directory() const { return file_; }
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }
    void release() { file_ = File(); }

private:
    File file_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace quelfin
