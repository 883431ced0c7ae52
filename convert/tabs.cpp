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
    const auto* tab = static_cast<const unsigned char*>(std::memchr(piece, '\t', n));
    if (tab == nullptr) {
        advance(piece, n);
        out.write(piece, n);
        return;
    }
    // The output goes through the buffer, in one write unless it outgrows the buffer.
    unsigned char* const start = buffer_.data();
    unsigned char* o = start;
    auto room = [&] { return static_cast<std::size_t>(start + buffer_.size() - o); };
    auto flush = [&] {
        out.write(start, static_cast<std::size_t>(o - start));
        o = start;
    };
    auto append = [&](const unsigned char* bytes, std::size_t len) {
        advance(bytes, len);
        if (len > room()) {
            flush();
            out.write(bytes, len);
        } else {
            std::memcpy(o, bytes, len);
            o += len;
        }
    };
    const unsigned char* p = piece;
    const unsigned char* const last = piece + n;
    while (tab != nullptr) {
        append(p, static_cast<std::size_t>(tab - p));
        auto spaces = static_cast<std::uint64_t>(width_ - column_);
        column_ = 0;
        if (spaces > room()) {
            flush();
        }
        if (spaces <= room()) {
            std::memset(o, ' ', spaces);
            o += spaces;
        } else {
            out.fill(' ', spaces);
        }
        p = tab + 1;
        tab = static_cast<const unsigned char*>(
            std::memchr(p, '\t', static_cast<std::size_t>(last - p)));
    }
    append(p, static_cast<std::size_t>(last - p));
    flush();
}

void TabExpandTransform::advance(const unsigned char* bytes, std::size_t n) {
    if (width_ < 1) {
        return;
    }
    // The column counts the bytes after the last LF, or runs on over all of them.
    const auto* lf = static_cast<const unsigned char*>(memrchr(bytes, '\n', n));
    const std::size_t after = lf != nullptr ? static_cast<std::size_t>(bytes + n - lf - 1) : n;
    const std::int64_t base = lf != nullptr ? 0 : column_;
    auto step = static_cast<std::int64_t>(after % static_cast<std::uint64_t>(width_));
    column_ = (base + step) % width_;
}

ByteExchangeTransform::ByteExchangeTransform(unsigned char from, unsigned char to)
    : from_(from), to_(to) {}

void ByteExchangeTransform::convert(unsigned char* block, std::size_t n) {
    const unsigned char from = from_;
    const unsigned char to = to_;
    // Whole runs of a fixed length, which the compiler turns into vector instructions.
    constexpr std::size_t kRun = 64;
    std::size_t i = 0;
    for (; i + kRun <= n; i += kRun) {
        unsigned char* run = block + i;
        for (std::size_t j = 0; j < kRun; ++j) {
            run[j] = run[j] == from ? to : run[j];
        }
    }
    for (; i < n; ++i) {
        block[i] = block[i] == from ? to : block[i];
    }
}

}  // namespace quelfin
