#include "convert/kana.h"

#include <cstdint>

#include "convert/mbc.h"
#include "convert/sjis.h"

namespace quelfin {

KanaTransform::KanaTransform(int mode) : from_(mode == 0 ? 0x83 : 0x82) {
    for (std::size_t t = 0; t < 256; ++t) {
        auto code = static_cast<std::uint16_t>(from_ << 8 | t);
        bool inRange =
            mode == 0 ? code >= 0x8340 && code <= 0x8393 : code >= 0x829F && code <= 0x82F1;
        std::uint16_t result = !inRange    ? code
                               : mode == 0 ? mbc::mbctohira(code)
                                           : mbc::mbctokata(code);
        lead_[t] = static_cast<unsigned char>(result >> 8);
        trail_[t] = static_cast<unsigned char>(result & 0xFF);
    }
    buffer_.resize(kPieceLimit + 1);
}

void KanaTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    if (buffer_.size() < n) {
        buffer_.resize(n);
    }
    unsigned char* o = buffer_.data();
    // One step per byte, as in the case transform; a lead byte of the script converted looks
    // at the byte after it for its new value.
    unsigned start = 1;
    unsigned char prev = 0;
    std::size_t k = 0;
    for (; k + 1 < n; ++k) {
        unsigned char b = piece[k];
        unsigned char asStart = sjis::pick(b == from_, lead_[piece[k + 1]], b);
        unsigned char asTrail = sjis::pick(prev == from_, trail_[b], b);
        o[k] = sjis::pick(start, asStart, asTrail);
        start = (start & sjis::kLeadTable[b]) ^ 1u;
        prev = b;
    }
    if (k < n) {  // the last byte: a one-byte character, a lone lead byte or a trail byte
        o[k] = sjis::pick(start, piece[k], sjis::pick(prev == from_, trail_[piece[k]], piece[k]));
    }
    out.write(o, n);
}

}  // namespace quelfin
