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
        if (!inRange) {
            continue;
        }
        std::uint16_t result = mode == 0 ? mbc::mbctohira(code) : mbc::mbctokata(code);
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
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = piece[i];
        o[i] = b;
        if (!sjis::isLeadByte(b)) {
            ++i;
            continue;
        }
        if (i + 1 < n) {
            unsigned char t = piece[i + 1];
            o[i + 1] = t;
            if (b == from_ && lead_[t] != 0) {
                o[i] = lead_[t];
                o[i + 1] = trail_[t];
            }
        }
        i += 2;
    }
    out.write(o, n);
}

}  // namespace quelfin
