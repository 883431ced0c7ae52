#pragma once
// Searching bytes from the end: the last byte of a value in a run of bytes.

#include <string.h>

#include <cstddef>

namespace quelfin {

// The last byte equal to b in p[0..n), or nullptr when there is none.
inline const unsigned char* findLastByte(const unsigned char* p, std::size_t n, unsigned char b) {
    return static_cast<const unsigned char*>(::memrchr(p, b, n));
}

}  // namespace quelfin
