#include "convert/caseconv.h"

#include <cstring>

#include "convert/mbc.h"
#include "convert/sjis.h"

namespace quelfin {

CaseTransform::CaseTransform(int upLow) {
    const bool upper = upLow == 0;
    for (std::size_t b = 0; b < 256; ++b) {
        auto u = static_cast<std::uint16_t>(b);
        single_[b] = static_cast<unsigned char>(b);
        if (upper && mbc::ismbclower(u)) {
            single_[b] = static_cast<unsigned char>(mbc::mbctoupper(u));
        } else if (!upper && mbc::ismbcupper(u)) {
            single_[b] = static_cast<unsigned char>(mbc::mbctolower(u));
        }
        // In JIS X 0208 row 3 each small letter lies 0x21 above its capital.
        auto code = static_cast<std::uint16_t>(0x8200 | b);
        trail_[b] = static_cast<unsigned char>(b);
        trail_[256 + b] = static_cast<unsigned char>(b);
        if (upper && code >= 0x8281 && code <= 0x829A) {
            trail_[256 + b] = static_cast<unsigned char>(b - 0x21);
        } else if (!upper && code >= 0x8260 && code <= 0x8279) {
            trail_[256 + b] = static_cast<unsigned char>(b + 0x21);
        }
    }
    // Each width's letters of the case converted lie in one run and move by the same distance.
    auto shiftOf = [](const unsigned char* table) {
        Shift s{0xFF, 0, 0};
        for (std::size_t b = 0; b < 256; ++b) {
            if (table[b] != b) {
                s.first = std::min(s.first, static_cast<unsigned char>(b));
                s.last = static_cast<unsigned char>(b);
                s.delta = static_cast<unsigned char>(table[b] - b);
            }
        }
        return s;
    };
    one_ = shiftOf(single_.data());
    two_ = shiftOf(trail_.data() + 256);
    buffer_.resize(kPieceLimit + 1 + 64);
}

void CaseTransform::rewrite(const sjis::Block64& block, unsigned char* dst, std::uint64_t one,
                            std::uint64_t two) const {
    if ((one | two) == 0) {
        sjis::storeBlock(dst, block);
        return;
    }
#if defined(__SSE2__)
    const __m128i oneDelta = _mm_set1_epi8(static_cast<char>(one_.delta));
    const __m128i twoDelta = _mm_set1_epi8(static_cast<char>(two_.delta));
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i delta = _mm_or_si128(
            _mm_and_si128(sjis::expandBits16(static_cast<std::uint32_t>(one >> 16 * k) & 0xFFFF),
                          oneDelta),
            _mm_and_si128(sjis::expandBits16(static_cast<std::uint32_t>(two >> 16 * k) & 0xFFFF),
                          twoDelta));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * k), _mm_add_epi8(block.v[k], delta));
    }
#else
    sjis::storeBlock(dst, block);
    for (; one != 0; one &= one - 1) {
        const int k = std::countr_zero(one);
        dst[k] = single_[block.b[k]];
    }
    for (; two != 0; two &= two - 1) {
        const int k = std::countr_zero(two);
        dst[k] = trail_[256 + block.b[k]];
    }
#endif
}

void CaseTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    // Every character keeps its length, so the piece is rewritten 64 bytes at a time: the
    // character starts of a block tell its one-byte letters and, after a lead byte 0x82, the
    // trail bytes of its full-width letters. Blocks before the first letter are copied as they
    // are; a piece without letters is passed on as it is. The last block of a piece of 64 bytes
    // or more is read as the piece's last 64 bytes, and rewritten whole.
    if (buffer_.size() < n + 64) {
        buffer_.resize(n + 64);
    }
    const Shift one = one_;
    const Shift two = two_;
    unsigned char* o = nullptr;
    std::uint64_t carry = 0;
    std::uint64_t leadBefore = 0;  // the last byte of the block before is a starting 0x82
    std::uint64_t oneBefore = 0;   // the block before's letters
    std::uint64_t twoBefore = 0;
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const sjis::Block64 block = sjis::readBlock(piece, n, base, shift);
        const std::uint64_t trail = sjis::trailBytes(sjis::leadMask(block) >> shift, carry);
        const std::uint64_t starts = ~trail & sjis::inTextMask(n, base);
        const std::uint64_t lead82 = starts & (sjis::rangeMask(block, 0x82, 0x82) >> shift);
        const std::uint64_t ones = starts & (sjis::rangeMask(block, one.first, one.last) >> shift);
        const std::uint64_t twos = trail & (lead82 << 1 | leadBefore) &
                                   (sjis::rangeMask(block, two.first, two.last) >> shift);
        leadBefore = lead82 >> 63;
        if (o == nullptr && (ones | twos) == 0) {
            continue;
        }
        if (o == nullptr) {
            o = buffer_.data();
            std::memcpy(o, piece, base);
        }
        if (shift == 0) {
            rewrite(block, o + base, ones, twos);
        } else {
            rewrite(block, o + n - 64, ones << shift | oneBefore >> (64 - shift),
                    twos << shift | twoBefore >> (64 - shift));
        }
        oneBefore = ones;
        twoBefore = twos;
    }
    out.write(o != nullptr ? o : piece, n);
}

}  // namespace quelfin
