// Byte masks of 64 bytes at a time with Google Highway, compiled once for each instruction set:
// a source that uses them includes this file inside Highway's loop over the instruction sets.
// Nothing here keeps vectors in memory or in structures, so that it also builds for instruction
// sets whose vector length is known only at run time. Masks have bit k for byte k of a block.

// Included once per instruction set: the guard flips with HWY_TARGET_TOGGLE.
#if defined(QUELFIN_PLATFORM_BYTEMASK_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QUELFIN_PLATFORM_BYTEMASK_INL_H_
#undef QUELFIN_PLATFORM_BYTEMASK_INL_H_
#else
#define QUELFIN_PLATFORM_BYTEMASK_INL_H_
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The vectors that read a block of 64 bytes: as wide as the processor's, at most 64 bytes.
using BlockTag = hn::CappedTag<std::uint8_t, 64>;

// The bits of a mask of d's lanes, lane k at bit k. Through Highway's StoreMaskBits, which puts
// lane k at bit k % 8 of byte k / 8 and is a move of the mask register on most processors.
template <class D, class M>
HWY_INLINE std::uint64_t maskBits(D d, M m) {
    unsigned char bytes[8] = {};
    hn::StoreMaskBits(d, m, bytes);
    std::uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) {
        bits = __builtin_bswap64(bits);
    }
    const std::size_t lanes = hn::Lanes(d);
    return lanes >= 64 ? bits : bits & ((std::uint64_t{1} << lanes) - 1);
}

// The mask of d's lanes whose bits are set in bits (lane k at bit k).
template <class D>
HWY_INLINE auto maskFromBits(D d, std::uint64_t bits) {
    unsigned char bytes[8];
    for (std::size_t k = 0; k < 8; ++k) {
        bytes[k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    return hn::LoadMaskBits(d, bytes);
}

// The mask of the 64 bytes at p (all readable) for which test(d, vector) holds, one vector at
// a time.
template <class Test>
HWY_INLINE std::uint64_t blockMask(const unsigned char* p, Test test) {
    const BlockTag d;
    const std::size_t lanes = hn::Lanes(d);
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 64; k += lanes) {
        bits |= maskBits(d, test(d, hn::LoadU(d, p + k))) << k;
    }
    return bits;
}

// The lanes of v from first to first + span.
template <class D, class V>
HWY_INLINE auto inByteRange(D d, V v, unsigned char first, unsigned char span) {
    const V offset = hn::Sub(v, hn::Set(d, first));
    return hn::Eq(hn::Min(offset, hn::Set(d, span)), offset);
}

inline std::uint64_t byteMask(const unsigned char* p, unsigned char value) {
    return blockMask(p, [value](auto d, auto v) { return hn::Eq(v, hn::Set(d, value)); });
}

// The bytes of text[0..n) equal to value, as masks of 64 bytes: masks[b] for text[64 * b] on
// ((n + 63) / 64 masks, the bits past n clear).
inline void byteMasks(const unsigned char* text, std::size_t n, unsigned char value,
                      std::uint64_t* masks) {
    std::size_t base = 0;
    for (; n - base >= 64; base += 64) {
        *masks++ = byteMask(text + base, value);
    }
    if (base < n) {
        std::uint64_t m = 0;
        for (std::size_t k = base; k < n; ++k) {
            m |= std::uint64_t{text[k] == value} << (k - base);
        }
        *masks = m;
    }
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // QUELFIN_PLATFORM_BYTEMASK_INL_H_
