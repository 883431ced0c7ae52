// The vector parts of the character walk, compiled once for each instruction set (a source that
// uses them includes this file inside Google Highway's loop over the instruction sets; see
// charwalk.cpp). Nothing here keeps vectors in memory or in structures, so that it also builds
// for instruction sets whose vector length is known only at run time.

// Included once per instruction set: the guard flips with HWY_TARGET_TOGGLE.
#if defined(QUELFIN_CONVERT_CHARWALK_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QUELFIN_CONVERT_CHARWALK_INL_H_
#undef QUELFIN_CONVERT_CHARWALK_INL_H_
#else
#define QUELFIN_CONVERT_CHARWALK_INL_H_
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hwy/highway.h"
#include "text/bytemask-inl.h"
#include "text/charwalk.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::sjis::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using quelfin::HWY_NAMESPACE::blockMask;
using quelfin::HWY_NAMESPACE::BlockTag;
using quelfin::HWY_NAMESPACE::byteMask;
using quelfin::HWY_NAMESPACE::inByteRange;
using quelfin::HWY_NAMESPACE::maskFromBits;

// The lead-range lanes of v. With bit 5 flipped the lead ranges 0x81-0x9F and 0xE0-0xFC become
// the one range 0xA1-0xDC.
template <class D, class V>
HWY_INLINE auto isLead(D d, V v) {
    return inByteRange(d, hn::Xor(v, hn::Set(d, 0x20)), 0xA1, 0xDC - 0xA1);
}

// The lanes of v in the set.
template <class D, class V>
HWY_INLINE auto inSet(D d, V v, const ByteSet& set) {
    auto in = inByteRange(d, v, set.first(0), set.span(0));
    for (std::size_t r = 1; r < set.ranges(); ++r) {
        in = hn::Or(in, inByteRange(d, v, set.first(r), set.span(r)));
    }
    return in;
}

inline std::uint64_t leadMask(const unsigned char* p) {
    return blockMask(p, [](auto d, auto v) { return isLead(d, v); });
}

inline std::uint64_t rangeMask(const unsigned char* p, unsigned char first, unsigned char last) {
    const auto span = static_cast<unsigned char>(last - first);
    return blockMask(p, [first, span](auto d, auto v) { return inByteRange(d, v, first, span); });
}

inline std::uint64_t setMask(const unsigned char* p, const ByteSet& set) {
    if (set.empty()) {
        return 0;
    }
    return blockMask(p, [&set](auto d, auto v) { return inSet(d, v, set); });
}

// Bit k set: a character that starts at byte k of the block at p may be in set. Whether it is,
// is told by bytes k and k + 1, except for k = 63, where byte k alone is looked at.
inline std::uint64_t matchMask(const unsigned char* p, const CharSet& set) {
    std::uint64_t members = setMask(p, set.singles());
    for (std::size_t l = 0; l < set.leads(); ++l) {
        members |= byteMask(p, set.leadByte(l)) &
                   (setMask(p, set.trails(l)) >> 1 | std::uint64_t{1} << 63);
    }
    return members;
}

// The 64 bytes of the block of text[0..n) that starts at base (base < n), read without touching
// anything outside the text: the block itself when 64 bytes of the text start at base (shift
// 0); else, in a text of 64 bytes or more, its last 64 bytes, which start shift bytes before
// base (masks of them shifted down by shift bits are the block's); else, in a shorter text, the
// text followed by zero bytes in padded (shift 0).
inline const unsigned char* blockAt(const unsigned char* text, std::size_t n, std::size_t base,
                                    unsigned& shift, unsigned char* padded) {
    shift = 0;
    if (n - base >= 64) {
        return text + base;
    }
    if (n >= 64) {
        shift = static_cast<unsigned>(64 - (n - base));
        return text + n - 64;
    }
    copyShortBlock(padded, text, n);
    return padded;
}

// Writes the 64 bytes at p to dst with delta added to the bytes of the lanes of one and
// otherDelta to those of other (lane k at bit k).
inline void addToLanes(const unsigned char* p, unsigned char* dst, std::uint64_t one,
                       unsigned char delta, std::uint64_t other, unsigned char otherDelta) {
    const BlockTag d;
    const std::size_t lanes = hn::Lanes(d);
    for (std::size_t k = 0; k < 64; k += lanes) {
        const auto v = hn::LoadU(d, p + k);
        const auto add =
            hn::Or(hn::IfThenElseZero(maskFromBits(d, one >> k), hn::Set(d, delta)),
                   hn::IfThenElseZero(maskFromBits(d, other >> k), hn::Set(d, otherDelta)));
        hn::StoreU(hn::Add(v, add), d, dst + k);
    }
}

// Rewrites text[0..n) into out (room for n + 64 bytes) 64 bytes at a time, for a transform that
// keeps the length of every character and changes bytes at two masks of lanes. Returns true, or
// false with nothing meaningful in out when no byte changes.
//  - lanes(block, base, shift) gives the LaneMasks of the block of the text at base (bit k for
//    byte base + k), block being what blockAt gives for it; it is called for every block in
//    order, so that it can carry what it knows across them (character starts, a trail byte).
//  - rewrite(p, dst, masks) writes the 64 bytes at p to dst with the bytes of the lanes changed.
// The blocks before the first change are copied at the first one; from then on every block is
// rewritten, with empty masks where nothing in it changes. The last block of a text of 64 bytes
// or more is read as the text's last 64 bytes (blockAt) and rewritten whole: its masks are moved
// up by shift and filled below with the block before's, whose bytes it rewrites again.
template <typename Lanes, typename Rewrite>
HWY_INLINE bool rewriteBlocks(const unsigned char* text, std::size_t n, unsigned char* out,
                              Lanes&& lanes, Rewrite&& rewrite) {
    bool any = false;
    LaneMasks before;  // the masks of the block before
    unsigned char padded[64];
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const unsigned char* const block = blockAt(text, n, base, shift, padded);
        const LaneMasks m = lanes(block, base, shift);
        if (!any && (m.first | m.second) == 0) {
            continue;
        }
        if (!any) {
            any = true;
            std::memcpy(out, text, base);
        }
        if (shift == 0) {
            rewrite(block, out + base, m);
        } else {
            rewrite(block, out + n - 64,
                    LaneMasks{m.first << shift | before.first >> (64 - shift),
                              m.second << shift | before.second >> (64 - shift)});
        }
        before = m;
    }
    return any;
}

// Converts text[0..n) into out, character by character where characters of set lie, and returns
// the end of the output; returns nullptr, and writes nothing, when no character of set starts in
// the text. Everything else is copied as it is; out must have room for the output plus 64
// bytes. A lead byte takes the byte after it, whatever that byte is.
//  - convert(i, o) writes the output of the character that starts at text[i] to o, moves o past
//    it and returns the index of the first byte after what it has taken (more than i; starts
//    before it are skipped). It is called for the characters of set in blocks where they are
//    few, and for the character that starts at the text's last byte.
//  - convertAll(base, starts, o) does the same for every character that starts at a bit of
//    starts in the block at base (none at the text's last byte), in blocks where characters of
//    set are many, and returns the index after the last of them (with what it has taken).
// Both must copy a character they do not change. Without kMayTakeMore, neither takes more than
// the character it converts (it returns i + 1 or i + 2 for a character at i).
template <bool kMayTakeMore = true, typename Convert, typename ConvertAll>
unsigned char* convertCharacters(const unsigned char* text, std::size_t n, const CharSet& set,
                                 unsigned char* out, Convert&& convert, ConvertAll&& convertAll) {
    constexpr int kMany = 16;
    const unsigned char* const end = text + n;
    unsigned char* o = out;
    bool any = false;
    std::uint64_t carry = 0;
    std::size_t done = 0;  // text[0..done) has been written to out
    unsigned char padded[64];
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const unsigned char* const block = blockAt(text, n, base, shift, padded);
        const std::uint64_t inText = inTextMask(n, base);
        const std::uint64_t trail = trailBytes(leadMask(block) >> shift, carry);
        std::uint64_t hits = (matchMask(block, set) >> shift) & ~trail & inText;
        if (hits == 0) {
            continue;
        }
        any = true;
        if (base + 128 <= n) {
            const std::uint64_t trailNext = trail >> 1 | carry << 63;  // bit k: byte k + 1
            // Far from the end: the bytes between two characters of the set, fewer than 64, are
            // copied with one or two fixed moves (which read less than 128 bytes from base).
            if (done < base) {
                o = copyRun(o, text + done, base - done, end);
                done = base;
            }
            while (hits != 0) {
                const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(hits));
                hits &= hits - 1;
                if (kMayTakeMore && i < done) {
                    continue;
                }
                std::memcpy(o, text + done, 32);
                if (i - done > 32) {
                    std::memcpy(o + 32, text + done + 32, 32);
                }
                o += i - done;
                const std::size_t taken = convert(i, o);
                // Where the character ends is told by the trail bytes, so that the next copy
                // need not wait for the conversion's table look-up.
                done = i + 1 + (trailNext >> (i - base) & 1);
                if (kMayTakeMore && taken != done) [[unlikely]] {
                    done = taken;
                }
            }
            continue;
        }
        if (atLeast(hits, kMany)) {
            // Every character from done on; the previous block's last character may have taken
            // this block's first byte.
            std::uint64_t starts =
                ~trail & inText & (~std::uint64_t{0} << (done > base ? done - base : 0));
            const std::uint64_t last = n - base <= 64 ? std::uint64_t{1} << (n - 1 - base) : 0;
            if ((starts &= ~last) != 0) {
                const std::size_t first = base + static_cast<std::size_t>(std::countr_zero(starts));
                o = copyRun(o, text + done, first - done, end);
                done = convertAll(base, starts, o);
            }
            hits &= last;
        }
        while (hits != 0) {
            const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(hits));
            hits &= hits - 1;
            if (i < done) {
                continue;
            }
            o = copyRun(o, text + done, i - done, end);
            done = convert(i, o);
        }
    }
    if (!any) {
        return nullptr;
    }
    std::memcpy(o, text + done, n - done);
    return o + (n - done);
}

}  // namespace quelfin::sjis::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // QUELFIN_CONVERT_CHARWALK_INL_H_
