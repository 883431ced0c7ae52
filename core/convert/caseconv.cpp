// Case unification over the character walk, 64 bytes at a time (compiled for each instruction
// set below).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convert/caseconv.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "convert/caseconv.h"
#include "hwy/highway.h"
#include "text/charwalk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

namespace walk = sjis::HWY_NAMESPACE;

// Writes text[0..n) with its letters converted to out (room for n + 64 bytes) and returns
// true; returns false, with nothing meaningful in out, when the text has no letter to convert.
bool convertCase(const CaseShifts& shifts, const unsigned char* text, std::size_t n,
                 unsigned char* out) {
    // Every character keeps its length, so the text is rewritten 64 bytes at a time: the
    // character starts of a block tell its one-byte letters and, after a lead byte 0x82, the
    // trail bytes of its full-width letters.
    const sjis::ByteShift one = shifts.one;
    const sjis::ByteShift two = shifts.two;
    std::uint64_t carry = 0;
    std::uint64_t leadBefore = 0;  // the last byte of the block before is a starting 0x82
    return walk::rewriteBlocks(
        text, n, out,
        [&](const unsigned char* block, std::size_t base, unsigned shift) {
            const std::uint64_t trail = sjis::trailBytes(walk::leadMask(block) >> shift, carry);
            const std::uint64_t starts = ~trail & sjis::inTextMask(n, base);
            const std::uint64_t lead82 = starts & (walk::byteMask(block, 0x82) >> shift);
            const std::uint64_t ones =
                starts & (walk::rangeMask(block, one.first, one.last) >> shift);
            const std::uint64_t twos = trail & (lead82 << 1 | leadBefore) &
                                       (walk::rangeMask(block, two.first, two.last) >> shift);
            leadBefore = lead82 >> 63;
            return sjis::LaneMasks{ones, twos};
        },
        [&](const unsigned char* p, unsigned char* dst, sjis::LaneMasks m) {
            walk::addToLanes(p, dst, m.first, one.delta, m.second, two.delta);
        });
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>

#include "text/mbc.h"

namespace quelfin {

HWY_EXPORT(convertCase);

CaseTransform::CaseTransform(int upLow) {
    const bool upper = upLow == 0;
    // Each width's letters of the case converted lie in one run and move by the same distance;
    // in JIS X 0208 row 3 each small letter lies 0x21 above its capital.
    auto add = [](sjis::ByteShift& s, std::size_t b, unsigned char to) {
        s.first = std::min(s.first, static_cast<unsigned char>(b));
        s.last = static_cast<unsigned char>(b);
        s.delta = static_cast<unsigned char>(to - b);
    };
    for (std::size_t b = 0; b < 256; ++b) {
        auto u = static_cast<std::uint16_t>(b);
        if (upper && mbc::ismbclower(u)) {
            add(shifts_.one, b, static_cast<unsigned char>(mbc::mbctoupper(u)));
        } else if (!upper && mbc::ismbcupper(u)) {
            add(shifts_.one, b, static_cast<unsigned char>(mbc::mbctolower(u)));
        }
        auto code = static_cast<std::uint16_t>(0x8200 | b);
        if (upper && code >= 0x8281 && code <= 0x829A) {
            add(shifts_.two, b, static_cast<unsigned char>(b - 0x21));
        } else if (!upper && code >= 0x8260 && code <= 0x8279) {
            add(shifts_.two, b, static_cast<unsigned char>(b + 0x21));
        }
    }
}

void CaseTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    convertRun(piece, n, {}, out);
}

void CaseTransform::convertRun(const unsigned char* text, std::size_t n,
                               std::span<const std::uint32_t>, Sink& out) {
    // A letter's case does not depend on where the pieces end: the run is one text.
    if (buffer_.size() < n + 64) {
        buffer_.resize(n + 64);
    }
    if (HWY_DYNAMIC_DISPATCH(convertCase)(shifts_, text, n, buffer_.data())) {
        out.write(buffer_.data(), n);
    } else {
        out.write(text, n);
    }
}

}  // namespace quelfin

#endif  // HWY_ONCE
