/*
 * Finds the file a rewrite record names by device and inode, so that a rename within its folder
 * does not lose it. openTarget tries the recorded path first, then searches the recorded folder,
 * and returns a File that is not open when neither leads there. placeState explains such an
 * absence from the folder's identity and the mount table.
 */
#include "platform/recoverytarget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/faultinject.h"

namespace quelfin::recovery {

namespace {

using fault::injected;

// True when the device is mounted somewhere (its number appears in the mount table).
bool mounted(dev_t device) {
    std::ifstream table("/proc/self/mountinfo");
    const std::string want = std::to_string(major(device)) + ':' + std::to_string(minor(device));
    for (std::string line; std::getline(table, line);) {
        // The device number is the third field, so the text after the second space is compared.
        // The space added to the wanted text keeps 8:1 from matching 8:17.
        std::size_t a = line.find(' ');
        a = a == std::string::npos ? a : line.find(' ', a + 1);
        if (a != std::string::npos && line.compare(a + 1, want.size() + 1, want + ' ') == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

RewriteState placeState(const RewriteRecord& r) {
    const int fd = openLongPath(directoryOf(r.target), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        struct stat st;
        const bool same =
            ::fstat(fd, &st) == 0 && st.st_dev == r.folderDevice && st.st_ino == r.folderInode;
        ::close(fd);
        if (same) {
            return RewriteState::Gone;
        }
    } else if (errno == EACCES || errno == EPERM) {
        return RewriteState::Unreachable;
    }
    // Reached when the folder is missing or another one now has its path; a mounted device then
    // means the file itself is gone. An unreadable mount table gives no match, hence Unreachable.
    return mounted(r.targetDevice) ? RewriteState::Gone : RewriteState::Unreachable;
}

File openTarget(const RewriteRecord& r) {
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        // O_NONBLOCK keeps the open from waiting on a device or FIFO that now has the name; it is
        // cleared again before the file is returned.
        fd = openLongPath(r.target, O_RDWR | O_NONBLOCK | O_NOCTTY);
        error = fd < 0 ? errno : 0;
    }
    // These four errors mean the path leads to no usable file, so the folder search may still find
    // it. Others, such as EACCES, are thrown, since the file may well be there.
    if (fd < 0 && error != ENOENT && error != ENOTDIR && error != ENXIO && error != ELOOP) {
        throw FileError(FileOp::Open, r.target, error);
    }
    File target = fd >= 0 ? File::adopt(fd, r.target) : File();
    struct stat st {};
    // st is filled inside the condition, after isOpen() has passed, and the identity tests after
    // it rely on that order.
    if (!target.isOpen() || !S_ISREG((st = target.status()).st_mode) ||
        st.st_dev != r.targetDevice || st.st_ino != r.targetInode) {
        // Renamed, or another of its names: looked for by identity in the recorded folder.
        target = File();
        const std::string folder = directoryOf(r.target);
        const int dir = openLongPath(folder, O_RDONLY | O_DIRECTORY);
        if (dir < 0) {
            return File();
        }
        File dirFile = File::adopt(dir, folder);
        struct stat ds;
        // A different folder at the same path is not searched.
        if (::fstat(dir, &ds) != 0 || ds.st_dev != r.folderDevice || ds.st_ino != r.folderInode) {
            return File();
        }
        // fdopendir takes over its descriptor and closedir closes it, so the listing gets one of
        // its own; dir stays open for fstatat and openat.
        const int list = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = list >= 0 ? ::fdopendir(list) : nullptr;
        std::string found;
        while (d != nullptr) {
            const struct dirent* e = ::readdir(d);
            if (e == nullptr) {
                break;
            }
            // The entry's inode number is a cheap first filter; fstatat then confirms type, device
            // and inode without following a symbolic link.
            if (e->d_ino == r.targetInode &&
                ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_dev == r.targetDevice && st.st_ino == r.targetInode) {
                found = e->d_name;
                break;
            }
        }
        if (d != nullptr) {
            ::closedir(d);
        }
        if (found.empty()) {
            return File();
        }
        // The name may pass to another file between the search and this open, so the identity is
        // checked once more on the opened descriptor.
        fd = ::openat(dir, found.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return File();
        }
        target = File::adopt(fd, folder + found);
        st = target.status();
        if (st.st_dev != r.targetDevice || st.st_ino != r.targetInode) {
            return File();
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return target;
}

}  // namespace quelfin::recovery
