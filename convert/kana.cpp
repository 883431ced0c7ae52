#include "convert/kana.h"

#include <cstring>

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
    // The letters converted move to the other lead byte; their trail bytes move by one distance
    // up to the gap at 0x7F of the katakana row and by one less after it: two runs.
    std::size_t count = 0;
    for (std::size_t t = 0; t < 256; ++t) {
        if (lead_[t] == from_ && trail_[t] == t) {
            continue;
        }
        auto u = static_cast<unsigned char>(t);
        auto delta = static_cast<unsigned char>(trail_[t] - t);
        leadDelta_ = static_cast<unsigned char>(lead_[t] - from_);
        if (count > 0 && runs_[count - 1].last + 1u == t && runs_[count - 1].delta == delta) {
            runs_[count - 1].last = u;
        } else if (count < runs_.size()) {
            runs_[count++] = {u, u, delta};
        }
    }
    for (std::size_t r = count; r < runs_.size(); ++r) {
        runs_[r] = runs_[0];
    }
    buffer_.resize(kPieceLimit + 1 + 64);
}

void KanaTransform::rewrite(const sjis::Block64& block, unsigned char* dst, std::uint64_t leads,
                            std::uint64_t trails) const {
    if ((leads | trails) == 0) {
        sjis::storeBlock(dst, block);
        return;
    }
#if defined(__SSE2__)
    const __m128i leadDelta = _mm_set1_epi8(static_cast<char>(leadDelta_));
    const __m128i firstDelta = _mm_set1_epi8(static_cast<char>(runs_[0].delta));
    const __m128i secondDelta = _mm_set1_epi8(static_cast<char>(runs_[1].delta));
    const auto firstSpan = static_cast<unsigned char>(runs_[0].last - runs_[0].first);
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i v = block.v[k];
        const __m128i inFirst = sjis::inByteRange(v, runs_[0].first, firstSpan);
        const __m128i trailDelta = _mm_or_si128(_mm_and_si128(inFirst, firstDelta),
                                                _mm_andnot_si128(inFirst, secondDelta));
        const __m128i delta = _mm_or_si128(
            _mm_and_si128(sjis::expandBits16(static_cast<std::uint32_t>(leads >> 16 * k) & 0xFFFF),
                          leadDelta),
            _mm_and_si128(sjis::expandBits16(static_cast<std::uint32_t>(trails >> 16 * k) & 0xFFFF),
                          trailDelta));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * k), _mm_add_epi8(v, delta));
    }
#else
    sjis::storeBlock(dst, block);
    for (; leads != 0; leads &= leads - 1) {
        const int k = std::countr_zero(leads);
        dst[k] = static_cast<unsigned char>(block.b[k] + leadDelta_);
    }
    for (; trails != 0; trails &= trails - 1) {
        const int k = std::countr_zero(trails);
        dst[k] = trail_[block.b[k]];
    }
#endif
}

void KanaTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    // Every character keeps its length, so the piece is rewritten 64 bytes at a time, as in the
    // case transform: a starting lead byte of the script converted whose trail byte is a letter
    // of the script changes, and so does that trail byte (which may lie in the next block).
    if (std::memchr(piece, from_, n) == nullptr) {
        out.write(piece, n);  // no letter of the script in the piece (the usual case for many)
        return;
    }
    if (buffer_.size() < n + 64) {
        buffer_.resize(n + 64);
    }
    const unsigned char from = from_;
    const Shift first = runs_[0];
    const Shift second = runs_[1];
    auto isLetter = [&](unsigned char t) {
        return (t >= first.first && t <= first.last) || (t >= second.first && t <= second.last);
    };
    unsigned char* o = nullptr;
    std::uint64_t carry = 0;
    std::uint64_t trailAhead = 0;   // the first byte of the block is the trail byte of a letter
    std::uint64_t leadsBefore = 0;  // the block before's letters
    std::uint64_t trailsBefore = 0;
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const sjis::Block64 block = sjis::readBlock(piece, n, base, shift);
        const std::uint64_t starts =
            ~sjis::trailBytes(sjis::leadMask(block) >> shift, carry) & sjis::inTextMask(n, base);
        const std::uint64_t letters = (sjis::rangeMask(block, first.first, first.last) |
                                       sjis::rangeMask(block, second.first, second.last)) >>
                                      shift;
        const std::uint64_t nextIsLetter = base + 64 < n && isLetter(piece[base + 64]) ? 1 : 0;
        const std::uint64_t leads = starts & (sjis::rangeMask(block, from, from) >> shift) &
                                    (letters >> 1 | nextIsLetter << 63);
        const std::uint64_t trails = leads << 1 | trailAhead;
        trailAhead = leads >> 63;
        if (o == nullptr && (leads | trails) == 0) {
            continue;
        }
        if (o == nullptr) {
            o = buffer_.data();
            std::memcpy(o, piece, base);
        }
        if (shift == 0) {
            rewrite(block, o + base, leads, trails);
        } else {
            rewrite(block, o + n - 64, leads << shift | leadsBefore >> (64 - shift),
                    trails << shift | trailsBefore >> (64 - shift));
        }
        leadsBefore = leads;
        trailsBefore = trails;
    }
    out.write(o != nullptr ? o : piece, n);
}

}  // namespace quelfin
