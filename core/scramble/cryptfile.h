#pragma once
// Scrambling or restoring a file on disk, as a whole and in constant memory.

#include <cstdint>
#include <string>

namespace quelfin {

// Rewrites the file at path with every byte encrypted (encrypt) or restored under number, in
// constant memory. The file must open for reading and writing and must not be locked by another
// holder; a read-only or busy file is refused and left untouched, and so is anything but a
// regular file. It is replaced as every file is (replacement.h): wholly as before or wholly
// scrambled, every name of it seeing the new bytes, its metadata kept; a file changed while it was
// read is left as it is now. Throws FileError.
void scrambleFile(const std::string& path, std::uint32_t number, bool encrypt);

}  // namespace quelfin
