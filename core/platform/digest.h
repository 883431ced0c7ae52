#pragma once
// A fast 64-bit digest of bytes, for telling blocks of a file apart (not a cryptographic one:
// whoever may write the file could as well write it directly).

#include <cstddef>
#include <cstdint>

namespace quelfin {

std::uint64_t digestOf(const void* data, std::size_t n, std::uint64_t seed = 0);

}  // namespace quelfin
