#pragma once
// Scrambling or restoring a file on disk, as a whole and in constant memory.

#include <cstdint>
#include <functional>
#include <string>

namespace quelfin {

// Rewrites the file at path with every byte encrypted (encrypt) or restored under number, in
// constant memory. The file must open for reading and writing and must not be locked by another
// holder; a read-only or busy file is refused and left untouched, and so is anything but a
// regular file. It is replaced as every file is (replacement.h): wholly as before or wholly
// scrambled, every name of it seeing the new bytes, its metadata kept; a file changed while it was
// read is left as it is now. Throws FileError. progress hears of every read, of the size
// size the file had when locked; what it throws ends the scrambling with the file untouched.
void scrambleFile(
    const std::string& path, std::uint32_t number, bool encrypt,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

}  // namespace quelfin
