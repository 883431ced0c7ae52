#pragma once
// A value of the profile as the program would read it, for the tests' checks.

#include <cstdint>
#include <string>

namespace quelfin::test {

// The value of section/entry in the profile at path, or defaultValue when the file or the entry
// is missing.
std::int32_t getProfileInt(const std::string& path, const std::string& section,
                           const std::string& entry, std::int32_t defaultValue);

}  // namespace quelfin::test
