#pragma once
// Our private-profile (INI) file: Shift_JIS bytes, CR LF line ends, sections in brackets and
// entry=value lines. Reading and writing keep every line they do not own byte for byte.

#include <cstdint>
#include <string>
#include <vector>

namespace quelfin {

struct ProfileWrite {
    std::string section;
    std::string entry;
    std::int32_t value;
};

// Writes the values into the profile at path in one atomic rewrite (temporary file and rename).
// An existing entry is updated in place (the first of duplicates); a missing one is added at the
// end of its section, a missing section at the end of the file; every other line is kept byte
// for byte. A missing file is created with the entries in the order given. Returns false when
// the file could not be written; nothing is reported.
bool writeProfileInts(const std::string& path, const std::vector<ProfileWrite>& values);

}  // namespace quelfin
