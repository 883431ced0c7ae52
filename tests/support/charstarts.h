#pragma once
// The character starts of a text as the character walk of the core tells them, for the tests
// that hold the walk against a naive one.

#include <cstddef>
#include <cstdint>

namespace quelfin::test {

// Bit k of starts[b] for a character that starts at text[64 * b + k] (bits past n clear);
// starts holds (n + 63) / 64 masks.
void characterStarts(const unsigned char* text, std::size_t n, std::uint64_t* starts);

}  // namespace quelfin::test
