#pragma once
// What a file is, as the programs compare it: its device and inode (which file), its size and its
// modification and change times (whether it changed). Taken from an open file or a name by the
// file layer; the rest of the programs know files only by this value.

#include <sys/types.h>

#include <cstdint>

namespace quelfin {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // modification time in nanoseconds since the epoch
    std::int64_t changed = 0;   // change time in nanoseconds since the epoch
    bool regular = false;       // a regular file (not a FIFO, device, socket or folder)

    // The same file: device and inode.
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    // The same file, unchanged: every field equal.
    bool operator==(const FileIdentity&) const = default;
};

}  // namespace quelfin
