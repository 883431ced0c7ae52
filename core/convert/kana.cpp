// Katakana/hiragana conversion over the character walk, 64 bytes at a time (compiled for each
// instruction set below).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convert/kana.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "convert/kana.h"
#include "hwy/highway.h"
#include "text/charwalk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

namespace walk = sjis::HWY_NAMESPACE;

// Writes the 64 bytes at p to dst with the lead bytes at the bits of leads and the trail bytes at
// the bits of trails converted.
inline void rewrite(const KanaShifts& s, const unsigned char* p, unsigned char* dst,
                    std::uint64_t leads, std::uint64_t trails) {
    if ((leads | trails) == 0) {
        std::memcpy(dst, p, 64);
        return;
    }
    const walk::BlockTag d;
    const std::size_t lanes = hn::Lanes(d);
    const auto firstSpan = static_cast<unsigned char>(s.runs[0].last - s.runs[0].first);
    for (std::size_t k = 0; k < 64; k += lanes) {
        const auto v = hn::LoadU(d, p + k);
        const auto trailDelta =
            hn::IfThenElse(walk::inByteRange(d, v, s.runs[0].first, firstSpan),
                           hn::Set(d, s.runs[0].delta), hn::Set(d, s.runs[1].delta));
        const auto delta =
            hn::Or(hn::IfThenElseZero(walk::maskFromBits(d, leads >> k), hn::Set(d, s.leadDelta)),
                   hn::IfThenElseZero(walk::maskFromBits(d, trails >> k), trailDelta));
        hn::StoreU(hn::Add(v, delta), d, dst + k);
    }
}

// Writes text[0..n) with the letters of the script converted to out (room for n + 64 bytes) and
// returns true; returns false, with nothing meaningful in out, when it has none.
bool convertKana(const KanaShifts& s, const unsigned char* text, std::size_t n,
                 unsigned char* out) {
    // Every character keeps its length, so the text is rewritten 64 bytes at a time, as in the
    // case transform: a starting lead byte of the script converted whose trail byte is a letter
    // of the script changes, and so does that trail byte (which may lie in the next block).
    const unsigned char from = s.from;
    const sjis::ByteShift first = s.runs[0];
    const sjis::ByteShift second = s.runs[1];
    auto isLetter = [&](unsigned char t) {
        return (t >= first.first && t <= first.last) || (t >= second.first && t <= second.last);
    };
    std::uint64_t carry = 0;
    std::uint64_t trailAhead = 0;  // the first byte of the block is the trail byte of a letter
    return walk::rewriteBlocks(
        text, n, out,
        [&](const unsigned char* block, std::size_t base, unsigned shift) {
            const std::uint64_t froms = walk::byteMask(block, from) >> shift;
            if (froms == 0 && trailAhead == 0) {
                // No lead byte of the script here: only the character starts go on.
                sjis::trailBytes(walk::leadMask(block) >> shift, carry);
                return sjis::LaneMasks{};
            }
            const std::uint64_t starts = ~sjis::trailBytes(walk::leadMask(block) >> shift, carry) &
                                         sjis::inTextMask(n, base);
            const std::uint64_t letters = (walk::rangeMask(block, first.first, first.last) |
                                           walk::rangeMask(block, second.first, second.last)) >>
                                          shift;
            const std::uint64_t nextIsLetter = base + 64 < n && isLetter(text[base + 64]) ? 1 : 0;
            const std::uint64_t leads = starts & froms & (letters >> 1 | nextIsLetter << 63);
            const std::uint64_t trails = leads << 1 | trailAhead;
            trailAhead = leads >> 63;
            return sjis::LaneMasks{leads, trails};
        },
        [&](const unsigned char* p, unsigned char* dst, sjis::LaneMasks m) {
            rewrite(s, p, dst, m.first, m.second);
        });
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "text/mbc.h"

namespace quelfin {

HWY_EXPORT(convertKana);

KanaTransform::KanaTransform(int mode) {
    const auto from = static_cast<unsigned char>(mode == 0 ? 0x83 : 0x82);
    shifts_.from = from;
    // The letters converted move to the other lead byte; their trail bytes move by one distance
    // up to the gap at 0x7F of the katakana row and by one less after it: two runs.
    std::size_t count = 0;
    for (std::size_t t = 0; t < 256; ++t) {
        auto code = static_cast<std::uint16_t>(std::size_t{from} << 8 | t);
        bool inRange =
            mode == 0 ? code >= 0x8340 && code <= 0x8393 : code >= 0x829F && code <= 0x82F1;
        std::uint16_t result = !inRange    ? code
                               : mode == 0 ? mbc::mbctohira(code)
                                           : mbc::mbctokata(code);
        const auto lead = static_cast<unsigned char>(result >> 8);
        const auto trail = static_cast<unsigned char>(result & 0xFF);
        if (lead == from && trail == t) {
            continue;
        }
        auto u = static_cast<unsigned char>(t);
        auto delta = static_cast<unsigned char>(trail - t);
        shifts_.leadDelta = static_cast<unsigned char>(lead - from);
        auto& runs = shifts_.runs;
        if (count > 0 && runs[count - 1].last + 1u == t && runs[count - 1].delta == delta) {
            runs[count - 1].last = u;
        } else if (count < runs.size()) {
            runs[count++] = {u, u, delta};
        }
    }
    for (std::size_t r = count; r < shifts_.runs.size(); ++r) {
        shifts_.runs[r] = shifts_.runs[0];
    }
}

void KanaTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    convertRun(piece, n, {}, out);
}

void KanaTransform::convertRun(const unsigned char* text, std::size_t n,
                               std::span<const std::uint32_t>, Sink& out) {
    // Where the pieces end does not matter to a letter of the script: the run is one text.
    if (buffer_.size() < n + 64) {
        buffer_.resize(n + 64);
    }
    if (HWY_DYNAMIC_DISPATCH(convertKana)(shifts_, text, n, buffer_.data())) {
        out.write(buffer_.data(), n);
    } else {
        out.write(text, n);
    }
}

}  // namespace quelfin

#endif  // HWY_ONCE
