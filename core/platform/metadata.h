#pragma once
// What a replaced file keeps of the file it replaces: owner and group, permission bits, POSIX
// ACL, extended attributes and the inode flags a user sets with chattr. Set-user-ID and
// set-group-ID bits, and file capabilities, are never carried over (a write drops them too).

#include <sys/stat.h>

namespace quelfin {

// Carries the metadata of the file open as from (whose status is fromStatus) over to the new
// file open as to, before it gets its name. Returns false when something could not be carried
// over (owner or group the process may not give, an ACL or attribute the new file does not
// take): the caller then rewrites the old file in place instead, so that it keeps everything.
bool carryMetadata(int from, const struct stat& fromStatus, int to);

// The permission bits a replacement gets from the file it replaces.
inline mode_t carriedMode(mode_t oldMode) {
    return oldMode & 01777;
}

}  // namespace quelfin
