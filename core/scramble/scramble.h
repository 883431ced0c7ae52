#pragma once
// The scrambling of a file under a number from 0 to 9999: every byte is combined with one key
// byte and has its two 4-bit halves exchanged. The file keeps its length and gets no header,
// so a scrambled file cannot be told from a plain one, nor a right number from a wrong one.
// These rules are the stored format of scrambled files and never change.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/transform.h"

namespace quelfin {

// The key byte of a number: the low eight bits of number + 511 (numbers 256 apart share it).
unsigned char cryptKey(std::uint32_t number);

// Exchanges the high and the low 4-bit halves of b.
constexpr unsigned char swapNibbles(unsigned char b) {
    return static_cast<unsigned char>(((b & 0x0F) << 4) | (b >> 4));
}
// Encrypting one byte: swap(b XOR key).
constexpr unsigned char encryptByte(unsigned char b, unsigned char key) {
    return swapNibbles(static_cast<unsigned char>(b ^ key));
}
// Restoring one byte: swap(b) XOR key. Undoes encryptByte with the same key, and the reverse.
constexpr unsigned char restoreByte(unsigned char b, unsigned char key) {
    return static_cast<unsigned char>(swapNibbles(b) ^ key);
}

// The scrambling as a block transform: one 256-entry table, built once per run.
class ScrambleTransform final : public BlockTransform {
public:
    ScrambleTransform(std::uint32_t number, bool encrypt);
    void convert(unsigned char* block, std::size_t n) override { apply(block, n); }
    // Rewrites n bytes in place; bytes are independent, so any length will do.
    void apply(unsigned char* data, std::size_t n) const;

private:
    std::array<unsigned char, 256> table_;
};

}  // namespace quelfin
