#include "convert/tabs.h"

#include <cstring>

namespace quelfin {

namespace {

// Runs of spaces up to this length go into the piece's buffer; longer ones are filled directly.
constexpr std::size_t kBufferSize = 8192;

}  // namespace

TabExpandTransform::TabExpandTransform(std::int32_t width) : width_(width), buffer_(kBufferSize) {}

void TabExpandTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    if (width_ < 1) {
        out.write(piece, n);
        return;
    }
    unsigned char* const start = buffer_.data();
    unsigned char* const end = start + buffer_.size();
    unsigned char* o = start;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = piece[i];
        if (b != '\t') {
            if (o == end) {
                out.write(start, kBufferSize);
                o = start;
            }
            *o++ = b;
            if (b == '\n' || ++column_ == width_) {
                column_ = 0;
            }
            continue;
        }
        auto spaces = static_cast<std::uint64_t>(width_ - column_);
        column_ = 0;
        if (spaces <= static_cast<std::uint64_t>(end - o)) {
            std::memset(o, ' ', spaces);
            o += spaces;
        } else {
            out.write(start, static_cast<std::size_t>(o - start));
            o = start;
            if (spaces <= kBufferSize) {
                std::memset(o, ' ', spaces);
                o += spaces;
            } else {
                out.fill(' ', spaces);
            }
        }
    }
    out.write(start, static_cast<std::size_t>(o - start));
}

ByteExchangeTransform::ByteExchangeTransform(unsigned char from, unsigned char to)
    : from_(from), to_(to) {}

void ByteExchangeTransform::convert(unsigned char* block, std::size_t n) {
    const unsigned char from = from_;
    const unsigned char to = to_;
    for (std::size_t i = 0; i < n; ++i) {
        block[i] = block[i] == from ? to : block[i];
    }
}

}  // namespace quelfin
