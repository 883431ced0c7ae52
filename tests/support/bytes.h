#pragma once
// Byte-string helpers for tests.

#include <string>
#include <vector>

namespace quelfin::test {

// "82 A0 0A" -> the three bytes; blanks are ignored.
std::string hex(const std::string& digits);
// The bytes as "82 A0 0A" (for failure messages).
std::string toHex(const std::string& bytes);
std::string toString(const std::vector<unsigned char>& bytes);

}  // namespace quelfin::test
