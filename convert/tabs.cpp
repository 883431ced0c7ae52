#include "convert/tabs.h"

#include <bit>
#include <cstring>

#include "convert/sjis.h"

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
    // From the first tab on, the tabs and LFs are found 16 bytes at a time. The column of a byte
    // is counted from an anchor: the piece's start (at column_), the byte after an LF or after a
    // tab (at column 0 modulo the width). The output goes through the buffer, in one write
    // unless it outgrows the buffer.
    const std::int64_t width = width_;
    const unsigned char* const end = piece + n;
    const unsigned char* anchor = piece;
    std::int64_t anchorColumn = column_;
    if (const auto* lf = static_cast<const unsigned char*>(
            memrchr(piece, '\n', static_cast<std::size_t>(tab - piece)))) {
        anchor = lf + 1;
        anchorColumn = 0;
    }
    unsigned char* const start = buffer_.data();
    unsigned char* const limit = start + buffer_.size() - 32;  // room for copyRun's overrun
    unsigned char* o = start;
    const unsigned char* copied = piece;  // piece[0..copied) is in the output
    auto flush = [&] {
        out.write(start, static_cast<std::size_t>(o - start));
        o = start;
    };
    auto expand = [&](const unsigned char* at) {  // the tab at at
        const auto run = static_cast<std::size_t>(at - copied);
        if (run > static_cast<std::size_t>(limit - o)) {
            flush();
            out.write(copied, run);
        } else {
            o = sjis::copyRun(o, copied, run, end);
        }
        std::int64_t column = anchorColumn + (at - anchor);
        column = column < width ? column : column % width;
        const auto spaces = static_cast<std::uint64_t>(width - column);
        if (spaces > static_cast<std::uint64_t>(limit - o)) {
            flush();
            if (spaces > static_cast<std::uint64_t>(limit - o)) {
                out.fill(' ', spaces);
            } else {
                std::memset(o, ' ', spaces);
                o += spaces;
            }
        } else if (spaces <= 16) {
            std::memcpy(o, "                ", 16);
            o += spaces;
        } else {
            std::memset(o, ' ', spaces);
            o += spaces;
        }
        copied = anchor = at + 1;
        anchorColumn = 0;
    };
    auto event = [&](const unsigned char* at) {
        if (*at == '\t') {
            expand(at);
        } else {
            anchor = at + 1;
            anchorColumn = 0;
        }
    };
    const unsigned char* p = tab;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i tabs = _mm_set1_epi8('\t');
        const __m128i lfs = _mm_set1_epi8('\n');
        auto events = [&](const unsigned char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, tabs), _mm_cmpeq_epi8(v, lfs))));
        };
        for (; end - p >= 16; p += 16) {
            for (unsigned m = events(p); m != 0; m &= m - 1) {
                event(p + std::countr_zero(m));
            }
        }
        // The last bytes, read as the piece's last 16 bytes.
        const auto left = static_cast<unsigned>(end - p);
        for (unsigned m = left == 0 ? 0 : events(end - 16) >> (16 - left); m != 0; m &= m - 1) {
            event(p + std::countr_zero(m));
        }
        p = end;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\t' || *p == '\n') {
            event(p);
        }
    }
    const auto run = static_cast<std::size_t>(end - copied);
    if (run > static_cast<std::size_t>(limit - o)) {
        flush();
        out.write(copied, run);
    } else {
        o = sjis::copyRun(o, copied, run, end);
    }
    const std::int64_t column = anchorColumn + (end - anchor);
    column_ = column < width ? column : column % width;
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
