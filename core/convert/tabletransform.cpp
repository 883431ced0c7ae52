#include "convert/tabletransform.h"

#include <cstring>

namespace quelfin {

void TableTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    convertRun(piece, n, {}, out);
}

void TableTransform::convertRun(const unsigned char* text, std::size_t n,
                                std::span<const std::uint32_t> cuts, Sink& out) {
    if (changesNothing()) {
        out.write(text, n);
        return;
    }
    if (buffer_.size() < 2 * n + 64) {
        buffer_.resize(2 * n + 64);
    }
    if (cuts.empty()) {
        unsigned char* end = convertText(text, n, buffer_.data());
        if (end == nullptr) {
            out.write(text, n);
        } else {
            out.write(buffer_.data(), static_cast<std::size_t>(end - buffer_.data()));
        }
        return;
    }
    // Each stretch between cuts is one text: the pieces in it end after an LF, which ends every
    // character and which no voicing mark joins, and which is no lead byte either.
    unsigned char* o = buffer_.data();
    std::size_t start = 0;
    auto stretch = [&](std::size_t end) {
        unsigned char* converted = convertText(text + start, end - start, o);
        if (converted == nullptr) {
            std::memcpy(o, text + start, end - start);
            o += end - start;
        } else {
            o = converted;
        }
        start = end;
    };
    for (const std::uint32_t cut : cuts) {
        stretch(cut);
    }
    stretch(n);
    out.write(buffer_.data(), static_cast<std::size_t>(o - buffer_.data()));
}

}  // namespace quelfin
