#pragma once
// The delimiter conversions: tabs to spaces up to the next tab stop, and the exchange of one byte
// for another (tab to comma, comma to tab).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/transform.h"

namespace quelfin {

// Replaces each tab by 1 to width spaces, up to the next multiple of width columns. Every other
// byte is copied and takes one column (a double-byte character two, as two bytes); the column
// runs on across the pieces of one line and starts again after each LF (a lone CR is an
// ordinary byte). A width below 1 leaves the tabs as they are.
class TabExpandTransform final : public PieceTransform {
public:
    explicit TabExpandTransform(std::int32_t width);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;
    void convertRun(const unsigned char* text, std::size_t n, std::span<const std::uint32_t> cuts,
                    Sink& out) override;

private:
    // Moves the column over n bytes that hold no tab.
    void advance(const unsigned char* bytes, std::size_t n);

    std::int64_t width_;
    std::int64_t column_ = 0;  // the column modulo width_, 0 to width_ - 1
    std::vector<unsigned char> buffer_;
};

// Replaces every byte from by the byte to; nothing else changes.
class ByteExchangeTransform final : public BlockTransform {
public:
    ByteExchangeTransform(unsigned char from, unsigned char to);
    void convert(unsigned char* block, std::size_t n) override;
    void convertBlocks(unsigned char* data, std::size_t n) override { convert(data, n); }

private:
    unsigned char from_;
    unsigned char to_;
};

}  // namespace quelfin
