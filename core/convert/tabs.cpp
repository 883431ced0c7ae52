// The delimiter conversions. Tabs and LFs are found 64 bytes at a time (compiled for each
// instruction set below).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convert/tabs.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <bit>
#include <cstring>

#include "convert/tabs.h"
#include "hwy/highway.h"
#include "text/bytemask-inl.h"
#include "text/bytesearch.h"
#include "text/charwalk.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

// Expands the tabs of piece[0..n), the first of them at tab, into out through buffer (of
// bufferSize bytes), the piece starting at startColumn (0 to width - 1); returns the column after
// it.
std::int64_t expandTabs(std::int64_t width, std::int64_t startColumn, const unsigned char* piece,
                        std::size_t n, const unsigned char* tab, unsigned char* buffer,
                        std::size_t bufferSize, Sink& out) {
    // From the first tab on, the tabs and LFs are found 64 bytes at a time. The column of a byte
    // is counted from an anchor: the piece's start (at startColumn), the byte after an LF or after
    // a tab (at column 0 modulo the width). The output goes through the buffer, in one write unless
    // it outgrows the buffer.
    const unsigned char* const end = piece + n;
    const unsigned char* anchor = piece;
    std::int64_t anchorColumn = startColumn;
    if (const unsigned char* lf =
            findLastByte(piece, static_cast<std::size_t>(tab - piece), '\n')) {
        anchor = lf + 1;
        anchorColumn = 0;
    }
    unsigned char* const start = buffer;
    unsigned char* const limit = start + bufferSize - 64;  // room for copyRun's overrun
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
    if (n >= 64) {
        auto events = [](const unsigned char* at) {
            return blockMask(at, [](auto d, auto v) {
                return hn::Or(hn::Eq(v, hn::Set(d, '\t')), hn::Eq(v, hn::Set(d, '\n')));
            });
        };
        for (; end - p >= 64; p += 64) {
            for (std::uint64_t m = events(p); m != 0; m &= m - 1) {
                event(p + std::countr_zero(m));
            }
        }
        // The last bytes, read as the piece's last 64 bytes.
        const auto left = static_cast<unsigned>(end - p);
        for (std::uint64_t m = left == 0 ? 0 : events(end - 64) >> (64 - left); m != 0;
             m &= m - 1) {
            event(p + std::countr_zero(m));
        }
        p = end;
    }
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
    const std::int64_t last = anchorColumn + (end - anchor);
    flush();
    return last < width ? last : last % width;
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace quelfin {

HWY_EXPORT(expandTabs);

namespace {

// Runs of spaces up to this length go into the buffer; longer ones are filled directly.
constexpr std::size_t kBufferSize = 32 * 1024;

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
    column_ = HWY_DYNAMIC_DISPATCH(expandTabs)(width_, column_, piece, n, tab, buffer_.data(),
                                               buffer_.size(), out);
}

void TabExpandTransform::convertRun(const unsigned char* text, std::size_t n,
                                    std::span<const std::uint32_t>, Sink& out) {
    // The column runs on across the pieces of a line whatever cuts them: the run is one text.
    convert(text, n, out);
}

void TabExpandTransform::advance(const unsigned char* bytes, std::size_t n) {
    if (width_ < 1) {
        return;
    }
    // The column counts the bytes after the last LF, or runs on over all of them.
    const unsigned char* lf = findLastByte(bytes, n, '\n');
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

#endif  // HWY_ONCE
