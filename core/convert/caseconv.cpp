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
    // trail bytes of its full-width letters. Blocks before the first letter are copied at the
    // first one. The last block of a text of 64 bytes or more is read as the text's last 64
    // bytes, and rewritten whole.
    const sjis::ByteShift one = shifts.one;
    const sjis::ByteShift two = shifts.two;
    bool any = false;
    std::uint64_t carry = 0;
    std::uint64_t leadBefore = 0;  // the last byte of the block before is a starting 0x82
    std::uint64_t oneBefore = 0;   // the block before's letters
    std::uint64_t twoBefore = 0;
    unsigned char padded[64];
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const unsigned char* const block = walk::blockAt(text, n, base, shift, padded);
        const std::uint64_t trail = sjis::trailBytes(walk::leadMask(block) >> shift, carry);
        const std::uint64_t starts = ~trail & sjis::inTextMask(n, base);
        const std::uint64_t lead82 = starts & (walk::byteMask(block, 0x82) >> shift);
        const std::uint64_t ones = starts & (walk::rangeMask(block, one.first, one.last) >> shift);
        const std::uint64_t twos = trail & (lead82 << 1 | leadBefore) &
                                   (walk::rangeMask(block, two.first, two.last) >> shift);
        leadBefore = lead82 >> 63;
        if (!any && (ones | twos) == 0) {
            continue;
        }
        if (!any) {
            any = true;
            std::memcpy(out, text, base);
        }
        if (shift == 0) {
            walk::addToLanes(block, out + base, ones, one.delta, twos, two.delta);
        } else {
            walk::addToLanes(block, out + n - 64, ones << shift | oneBefore >> (64 - shift),
                             one.delta, twos << shift | twoBefore >> (64 - shift), two.delta);
        }
        oneBefore = ones;
        twoBefore = twos;
    }
    return any;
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
