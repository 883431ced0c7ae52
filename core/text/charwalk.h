#pragma once
// The character walk of the fast transforms: character starts told from the lead-range bytes 64
// bytes at a time, the sets of characters a transform's rules may change, and the parts of the
// walk that need no vector instructions. The vector parts are in charwalk-inl.h, compiled for
// each instruction set and chosen at run time.
//
// Masks have bit k for byte k of a block of 64 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/sjis.h"

namespace quelfin::sjis {

// A set of byte values, kept as at most kMaxRanges ranges of values so that many bytes at a time
// can be tested against it.
class ByteSet {
public:
    static constexpr std::size_t kMaxRanges = 8;

    ByteSet() = default;  // the empty set
    // The bytes b with members[b]; when they need more than maxRanges ranges (at most
    // kMaxRanges), the narrowest gaps between them are filled, so the set may hold more bytes
    // than members (never fewer).
    explicit ByteSet(const std::array<bool, 256>& members, std::size_t maxRanges = kMaxRanges);

    bool empty() const { return count_ == 0; }
    std::size_t ranges() const { return count_; }
    unsigned char first(std::size_t r) const { return first_[r]; }
    unsigned char span(std::size_t r) const { return span_[r]; }  // last value minus first

private:
    unsigned char first_[kMaxRanges] = {};
    unsigned char span_[kMaxRanges] = {};
    std::size_t count_ = 0;
};

// The characters that a transform's rules may change, told by their bytes: one-byte characters
// by a set of bytes, double-byte characters with the lead bytes 0x81, 0x82 and 0x83 by a set of
// trail bytes for each. No rule changes a double-byte character with another lead byte. The sets
// are kept small, at the price of taking in some characters that do not change.
class CharSet {
public:
    static constexpr unsigned char kFirstLead = 0x81;
    static constexpr std::size_t kLeads = 3;
    static constexpr std::size_t kSingleRanges = 6;
    static constexpr std::size_t kTrailRanges = 2;

    CharSet() = default;  // no character
    // The characters whose codes changes(code) is true for: one-byte codes of bytes outside the
    // lead ranges, double-byte codes 0x8100-0x83FF.
    template <typename Changes>
    static CharSet of(Changes changes) {
        std::array<bool, 256> singles{};
        std::array<std::array<bool, 256>, kLeads> trails{};
        for (std::size_t b = 0; b < 256; ++b) {
            singles[b] = !isLeadByte(static_cast<unsigned char>(b)) &&
                         changes(static_cast<std::uint16_t>(b));
            for (std::size_t l = 0; l < kLeads; ++l) {
                trails[l][b] = changes(static_cast<std::uint16_t>((kFirstLead + l) << 8 | b));
            }
        }
        return CharSet(singles, trails);
    }

    bool empty() const { return singles_.empty() && leads_ == 0; }
    const ByteSet& singles() const { return singles_; }
    std::size_t leads() const { return leads_; }
    unsigned char leadByte(std::size_t l) const { return leadBytes_[l]; }
    const ByteSet& trails(std::size_t l) const { return trails_[l]; }

private:
    CharSet(const std::array<bool, 256>& singles,
            const std::array<std::array<bool, 256>, kLeads>& trails);

    ByteSet singles_;
    ByteSet trails_[kLeads];
    unsigned char leadBytes_[kLeads] = {};  // the lead bytes with a trail set, leads_ of them
    std::size_t leads_ = 0;
};

// Two masks of the bytes of a block that a transform rewrites, each its own way.
struct LaneMasks {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

// A run of byte values and what converting adds to them (modulo 256).
struct ByteShift {
    unsigned char first = 0xFF, last = 0, delta = 0;
};

// The trail bytes of a block from its lead-range bytes. A byte is a trail byte when the run of
// lead-range bytes right before it has an odd length: a byte outside the lead ranges always ends
// a character, and the lead-range bytes after it pair up from there. carry says on entry whether
// the block's first byte is a trail byte and on return whether the next block's first byte is;
// it is 0 before the first block of a text.
constexpr std::uint64_t trailBytes(std::uint64_t lead, std::uint64_t& carry) {
    constexpr std::uint64_t kEven = 0x5555555555555555;
    lead &= ~carry;  // a trail byte in the lead range starts nothing
    const std::uint64_t follows = lead << 1 | carry;
    // Adding a run's first bit to the run carries out of its end; doing it for the runs that
    // start at odd bits leaves just the runs that start at even bits (plus single bits past the
    // odd runs, which follows masks out).
    const std::uint64_t oddStarts = lead & ~kEven & ~follows;
    const std::uint64_t sum = oddStarts + lead;
    carry = sum < lead ? 1 : 0;
    const std::uint64_t evenRuns = sum << 1;
    return (kEven ^ evenRuns) & follows;
}

// The mask of the bytes of the block of text[0..n) at base that lie in the text.
constexpr std::uint64_t inTextMask(std::size_t n, std::size_t base) {
    return n - base >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - base)) - 1;
}

// Whether at least count bits of mask are set (without the population count instruction,
// which the baseline instruction set lacks).
constexpr bool atLeast(std::uint64_t mask, int count) {
    mask = mask - ((mask >> 1) & 0x5555555555555555);
    mask = (mask & 0x3333333333333333) + ((mask >> 2) & 0x3333333333333333);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((mask * 0x0101010101010101) >> 56) >= count;
}

// Copies the len bytes (len < 64) of src into block and clears the rest of its 64 bytes, with
// moves of fixed sizes.
inline void copyShortBlock(unsigned char* block, const unsigned char* src, std::size_t len) {
    std::memset(block, 0, 64);
    if (len >= 16) {
        for (std::size_t k = 0; k + 16 <= len; k += 16) {
            std::memcpy(block + k, src + k, 16);
        }
        std::memcpy(block + len - 16, src + len - 16, 16);
    } else if (len >= 8) {
        std::memcpy(block, src, 8);
        std::memcpy(block + len - 8, src + len - 8, 8);
    } else if (len >= 4) {
        std::memcpy(block, src, 4);
        std::memcpy(block + len - 4, src + len - 4, 4);
    } else if (len > 0) {
        block[0] = src[0];
        block[len / 2] = src[len / 2];
        block[len - 1] = src[len - 1];
    }
}

// Copies len bytes from src to o and returns o + len. May write up to 63 bytes past o + len;
// reads nothing at or past end.
inline unsigned char* copyRun(unsigned char* o, const unsigned char* src, std::size_t len,
                              const unsigned char* end) {
    if (len <= 64 && end - src >= 64) {
        std::memcpy(o, src, 64);
        return o + len;
    }
    std::memcpy(o, src, len);
    return o + len;
}

}  // namespace quelfin::sjis
