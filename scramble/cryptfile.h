#pragma once
// Scrambling or restoring a file on disk, as a whole and in constant memory.

#include <cstdint>
#include <string>

namespace quelfin {

// Rewrites the file at path with every byte encrypted (encrypt) or restored under number.
// The file must open for reading and writing and must not be locked by another holder; a
// read-only or busy file is refused and left untouched, and so is anything but a regular file. A
// symbolic link is followed, so the file it names is rewritten and the link stays. The new content
// goes to a temporary file in the file's own directory, which replaces the file by rename only when
// it is complete and keeps the file's permission bits; on any failure the file is as before and the
// temporary file is gone. Where no temporary file can be made in that directory, the file is read
// whole once (so a read error leaves it untouched) and then rewritten in place, block by block.
// Throws FileError.
void scrambleFile(const std::string& path, std::uint32_t number, bool encrypt);

}  // namespace quelfin
