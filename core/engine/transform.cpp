/*
 * Splits a run into pieces, or a buffer into blocks, and hands them in order to the convert() that
 * the subclass supplies.
 */
#include "engine/transform.h"

#include <algorithm>
#include <cstring>

namespace quelfin {

void PieceTransform::convertRun(const unsigned char* text, std::size_t n,
                                std::span<const std::uint32_t> cuts, Sink& out) {
    std::size_t start = 0;
    // start carries over from one cut to the next: the text "ab\ncd" with a cut at 4 goes out as
    // "ab\n", "c" and "d".
    auto pieces = [&](std::size_t end) {  // the pieces of text[start..end), which has no cut
        while (start < end) {
            const void* lf = std::memchr(text + start, '\n', end - start);
            const std::size_t stop =
                lf != nullptr
                    ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - text) + 1
                    : end;
            convert(text + start, stop - start, out);
            start = stop;
        }
    };
    for (const std::uint32_t cut : cuts) {
        pieces(cut);
    }
    pieces(n);
}

void BlockTransform::convertBlocks(unsigned char* data, std::size_t n) {
    // 2500 bytes become blocks of 1024, 1024 and 452.
    for (std::size_t at = 0; at < n; at += kBlockSize) {
        convert(data + at, std::min(kBlockSize, n - at));
    }
}

}  // namespace quelfin
