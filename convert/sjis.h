#pragma once
// The Shift_JIS (code page 932) character model: byte classes, the character walk's building
// blocks and the voiced-kana tables of JIS X 0208 rows 4 and 5.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "workspace/platform/stream.h"

namespace quelfin::sjis {

// What a byte is when a character starts at it.
enum class ByteClass : unsigned char {
    kOneByte,      // 0x00-0x7F: ASCII / JIS X 0201 Roman, controls included
    kLead,         // 0x81-0x9F, 0xE0-0xFC: starts a double-byte character
    kKanaPunct,    // 0xA1-0xA5: ｡ ｢ ｣ ､ ･
    kKanaLetter,   // 0xA6-0xDD: ｦ-ﾝ, ｰ (0xB0) included
    kVoicingMark,  // 0xDE ﾞ, 0xDF ﾟ
    kNoCharacter,  // 0x80, 0xA0, 0xFD-0xFF
};

ByteClass byteClass(unsigned char b);

constexpr bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// 1 for the lead bytes, 0 for every other byte: the lead-byte test as a table, for loops that
// avoid branches.
inline constexpr std::array<unsigned char, 256> kLeadTable = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        table[b] = isLeadByte(static_cast<unsigned char>(b)) ? 1 : 0;
    }
    return table;
}();

// a when pick is 1, b when it is 0, computed without a branch (in the walks over every byte,
// where a branch on the character boundaries would be mispredicted all the time).
constexpr unsigned char pick(unsigned pick, unsigned char a, unsigned char b) {
    auto mask = static_cast<unsigned char>(0u - pick);
    return static_cast<unsigned char>((a & mask) | (b & ~mask));
}

constexpr bool isKanaPunct(unsigned char b) {
    return b >= 0xA1 && b <= 0xA5;
}
constexpr bool isKanaLetter(unsigned char b) {
    return b >= 0xA6 && b <= 0xDD;
}
constexpr bool isVoicingMark(unsigned char b) {
    return b == 0xDE || b == 0xDF;
}

// One-byte punctuation: ASCII punctuation (0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E) and the
// half-width katakana punctuation 0xA1-0xA5. The space is not punctuation.
constexpr bool isOneBytePunct(unsigned char b) {
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E) || isKanaPunct(b);
}

// --- Character starts, 64 bytes at a time -------------------------------------------------------
//
// The fast walks of the transforms find the characters their rules may change without stepping
// from character to character: they tell the character starts of 64 bytes at once from the
// lead-range bytes alone, pick those that may change, and copy everything between them as it is.
// Masks have bit k for byte k of a block.

// 64 bytes of text for the tests below: in four vector registers where the SSE2 instructions are
// there, else as bytes.
struct Block64 {
#if defined(__SSE2__)
    __m128i v[4];
#else
    unsigned char b[64];
#endif
};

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

inline Block64 loadBlock(const unsigned char* p) {
    Block64 block;
#if defined(__SSE2__)
    for (unsigned k = 0; k < 4; ++k) {
        block.v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
#else
    std::memcpy(block.b, p, 64);
#endif
    return block;
}

inline void storeBlock(unsigned char* p, const Block64& block) {
#if defined(__SSE2__)
    for (unsigned k = 0; k < 4; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), block.v[k]);
    }
#else
    std::memcpy(p, block.b, 64);
#endif
}

// The bytes of the block of text[0..n) that starts at base (base < n), read without touching
// anything outside the text: the block itself when 64 bytes of the text start at base (shift
// 0); else, in a text of 64 bytes or more, its last 64 bytes, which start shift bytes before
// base (masks of them shifted down by shift bits are the block's); else, in a shorter text, the
// text followed by zero bytes (shift 0).
inline Block64 readBlock(const unsigned char* text, std::size_t n, std::size_t base,
                         unsigned& shift) {
    shift = 0;
    if (n - base >= 64) {
        return loadBlock(text + base);
    }
    if (n >= 64) {
        shift = static_cast<unsigned>(64 - (n - base));
        return loadBlock(text + n - 64);
    }
    unsigned char padded[64];
    copyShortBlock(padded, text, n);
    return loadBlock(padded);
}

// The mask of the bytes of the block of text[0..n) at base that lie in the text.
constexpr std::uint64_t inTextMask(std::size_t n, std::size_t base) {
    return n - base >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - base)) - 1;
}

// The lead-range bytes of a block.
inline std::uint64_t leadMask(const Block64& block);
// The bytes of a block from first to last.
inline std::uint64_t rangeMask(const Block64& block, unsigned char first, unsigned char last);

// A set of byte values, kept as at most kMaxRanges ranges of values so that 16 bytes at a time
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
    bool contains(unsigned char b) const {
        for (std::size_t r = 0; r < count_; ++r) {
            if (static_cast<unsigned char>(b - first_[r]) <= span_[r]) {
                return true;
            }
        }
        return false;
    }
    // The bytes of a block in the set.
    std::uint64_t mask(const Block64& block) const;

private:
    unsigned char first_[kMaxRanges] = {};
    unsigned char span_[kMaxRanges] = {};  // last value minus first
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
    // Bit k set: a character that starts at byte k of the block may be in the set. Whether it
    // is, is told by bytes k and k + 1, except for k = 63, where byte k alone is looked at.
    std::uint64_t match(const Block64& block) const {
        std::uint64_t members = singles_.empty() ? 0 : singles_.mask(block);
        for (std::size_t l = 0; l < leads_; ++l) {
            members |= rangeMask(block, leadBytes_[l], leadBytes_[l]) &
                       (trails_[l].mask(block) >> 1 | std::uint64_t{1} << 63);
        }
        return members;
    }

private:
    CharSet(const std::array<bool, 256>& singles,
            const std::array<std::array<bool, 256>, kLeads>& trails);

    ByteSet singles_;
    ByteSet trails_[kLeads];
    unsigned char leadBytes_[kLeads] = {};  // the lead bytes with a trail set, leads_ of them
    std::size_t leads_ = 0;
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

// Copies len bytes from src to o and returns o + len. May write up to 31 bytes past o + len;
// reads nothing at or past end.
inline unsigned char* copyRun(unsigned char* o, const unsigned char* src, std::size_t len,
                              const unsigned char* end) {
#if defined(__SSE2__)
    if (len <= 32 && end - src >= 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), second);
        return o + len;
    }
#else
    (void)end;
#endif
    std::memcpy(o, src, len);
    return o + len;
}

// Whether at least count bits of mask are set (without the population count instruction,
// which the baseline instruction set lacks).
constexpr bool atLeast(std::uint64_t mask, int count) {
    mask = mask - ((mask >> 1) & 0x5555555555555555);
    mask = (mask & 0x3333333333333333) + ((mask >> 2) & 0x3333333333333333);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((mask * 0x0101010101010101) >> 56) >= count;
}

// Converts text[0..n) into out, character by character where characters of set lie, and returns
// the end of the output; returns nullptr, and writes nothing, when no character of set starts in
// the text. Everything else is copied as it is; out must have room for the output plus 32
// bytes. A lead byte takes the byte after it, whatever that byte is.
//  - convert(i, o) writes the output of the character that starts at text[i] to o, moves o past
//    it and returns the index of the first byte after what it has taken (more than i; starts
//    before it are skipped). It is called for the characters of set in blocks where they are
//    few, and for the character that starts at the text's last byte.
//  - convertAll(base, starts, o) does the same for every character that starts at a bit of
//    starts in the block at base (none at the text's last byte), in blocks where characters of
//    set are many, and returns the index after the last of them (with what it has taken).
// Both must copy a character they do not change.
template <typename Convert, typename ConvertAll>
unsigned char* convertCharacters(const unsigned char* text, std::size_t n, const CharSet& set,
                                 unsigned char* out, Convert&& convert, ConvertAll&& convertAll) {
    constexpr int kMany = 12;
    const unsigned char* const end = text + n;
    unsigned char* o = out;
    bool any = false;
    std::uint64_t carry = 0;
    std::size_t done = 0;  // text[0..done) has been written to out
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const Block64 block = readBlock(text, n, base, shift);
        const std::uint64_t inText = inTextMask(n, base);
        const std::uint64_t trail = trailBytes(leadMask(block) >> shift, carry);
        std::uint64_t hits = (set.match(block) >> shift) & ~trail & inText;
        if (hits == 0) {
            continue;
        }
        any = true;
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

// A piece transform's whole step over convertCharacters: the converted piece goes to out in one
// write, or the piece itself when no character of set starts in it. buffer grows to fit.
template <typename Convert, typename ConvertAll>
void convertPiece(const unsigned char* piece, std::size_t n, const CharSet& set,
                  std::vector<unsigned char>& buffer, Sink& out, Convert&& convert,
                  ConvertAll&& convertAll) {
    if (set.empty()) {
        out.write(piece, n);
        return;
    }
    if (buffer.size() < 2 * n + 32) {
        buffer.resize(2 * n + 32);
    }
    unsigned char* end = convertCharacters(piece, n, set, buffer.data(), convert, convertAll);
    if (end == nullptr) {
        out.write(piece, n);
        return;
    }
    out.write(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

#if defined(__SSE2__)

// 0xFF in each byte of v from first to first + span, 0 in the others.
inline __m128i inByteRange(__m128i v, unsigned char first, unsigned char span) {
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(first)));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(span))), offset);
}

// The mask of four vectors of 0xFF and 0 bytes.
inline std::uint64_t maskOf(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
    auto bits = [](__m128i m) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(m))};
    };
    return bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48;
}

inline std::uint64_t leadMask(const Block64& block) {
    // With bit 5 flipped the lead ranges 0x81-0x9F and 0xE0-0xFC become the one range
    // 0xA1-0xDC, which moved down by 0x21 and over by 0x80 is the signed range -128 to -69.
    const __m128i flip = _mm_set1_epi8(0x20);
    const __m128i move = _mm_set1_epi8(static_cast<char>(0x80 - 0xA1));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + (0xDC - 0xA1) + 1));
    auto lead = [&](__m128i v) {
        return _mm_cmpgt_epi8(limit, _mm_add_epi8(_mm_xor_si128(v, flip), move));
    };
    return maskOf(lead(block.v[0]), lead(block.v[1]), lead(block.v[2]), lead(block.v[3]));
}

inline std::uint64_t rangeMask(const Block64& block, unsigned char first, unsigned char last) {
    const auto span = static_cast<unsigned char>(last - first);
    return maskOf(inByteRange(block.v[0], first, span), inByteRange(block.v[1], first, span),
                  inByteRange(block.v[2], first, span), inByteRange(block.v[3], first, span));
}

inline std::uint64_t ByteSet::mask(const Block64& block) const {
    __m128i in[4];
    for (unsigned k = 0; k < 4; ++k) {
        in[k] = inByteRange(block.v[k], first_[0], span_[0]);
    }
    for (std::size_t r = 1; r < count_; ++r) {
        for (unsigned k = 0; k < 4; ++k) {
            in[k] = _mm_or_si128(in[k], inByteRange(block.v[k], first_[r], span_[r]));
        }
    }
    return count_ == 0 ? 0 : maskOf(in[0], in[1], in[2], in[3]);
}

// 0xFF in byte k of the result where bit k of bits (k < 16) is set, 0 elsewhere.
inline __m128i expandBits16(std::uint32_t bits) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(bits));
    v = _mm_unpacklo_epi8(v, v);   // b0 b0 b1 b1 ...
    v = _mm_unpacklo_epi16(v, v);  // b0 x4, b1 x4
    v = _mm_unpacklo_epi32(v, v);  // b0 x8, b1 x8
    const __m128i bit = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    return _mm_cmpeq_epi8(_mm_and_si128(v, bit), bit);
}

#else

inline std::uint64_t leadMask(const Block64& block) {
    std::uint64_t mask = 0;
    for (unsigned k = 0; k < 64; ++k) {
        mask |= std::uint64_t{kLeadTable[block.b[k]]} << k;
    }
    return mask;
}

inline std::uint64_t rangeMask(const Block64& block, unsigned char first, unsigned char last) {
    std::uint64_t mask = 0;
    for (unsigned k = 0; k < 64; ++k) {
        mask |= std::uint64_t{block.b[k] >= first && block.b[k] <= last} << k;
    }
    return mask;
}

inline std::uint64_t ByteSet::mask(const Block64& block) const {
    std::uint64_t mask = 0;
    for (unsigned k = 0; k < 64; ++k) {
        mask |= std::uint64_t{contains(block.b[k])} << k;
    }
    return mask;
}

#endif

// The character code at text[i] of a text of n bytes: the byte times 256 plus the byte after it,
// 0 standing in for the byte after the end.
constexpr std::uint16_t charCode(const unsigned char* text, std::size_t n, std::size_t i) {
    return static_cast<std::uint16_t>(text[i] << 8 | (i + 1 < n ? text[i + 1] : 0));
}

// The length of the character at text[i]: 2 for a lead byte with a byte after it, else 1 (a
// lead byte that ends the text stands alone).
constexpr std::size_t charLength(const unsigned char* text, std::size_t n, std::size_t i) {
    return isLeadByte(text[i]) && i + 1 < n ? 2 : 1;
}

// Copies the character at text[i] to out and returns the number of bytes copied and consumed.
inline std::size_t copyChar(const unsigned char* text, std::size_t n, std::size_t i,
                            unsigned char* out) {
    out[0] = text[i];
    if (charLength(text, n, i) == 2) {
        out[1] = text[i + 1];
        return 2;
    }
    return 1;
}

// The voiced-kana tables: second bytes of the voiced and semi-voiced letters of hiragana (lead
// byte 0x82) and katakana (lead byte 0x83), JIS X 0208 rows 4 and 5.
// clang-format off
inline constexpr std::array<unsigned char, 20> kVoicedHiragana = {
    0xAA, 0xAC, 0xAE, 0xB0, 0xB2,  // が ぎ ぐ げ ご
    0xB4, 0xB6, 0xB8, 0xBA, 0xBC,  // ざ じ ず ぜ ぞ
    0xBE, 0xC0, 0xC3, 0xC5, 0xC7,  // だ ぢ づ で ど
    0xCE, 0xD1, 0xD4, 0xD7, 0xDA,  // ば び ぶ べ ぼ
};
inline constexpr std::array<unsigned char, 5> kSemiVoicedHiragana = {
    0xCF, 0xD2, 0xD5, 0xD8, 0xDB,  // ぱ ぴ ぷ ぺ ぽ
};
inline constexpr std::array<unsigned char, 20> kVoicedKatakana = {
    0x4B, 0x4D, 0x4F, 0x51, 0x53,  // ガ ギ グ ゲ ゴ
    0x55, 0x57, 0x59, 0x5B, 0x5D,  // ザ ジ ズ ゼ ゾ
    0x5F, 0x61, 0x64, 0x66, 0x68,  // ダ ヂ ヅ デ ド
    0x6F, 0x72, 0x75, 0x78, 0x7B,  // バ ビ ブ ベ ボ
};
inline constexpr std::array<unsigned char, 5> kSemiVoicedKatakana = {
    0x70, 0x73, 0x76, 0x79, 0x7C,  // パ ピ プ ペ ポ
};
// clang-format on

enum class Script { kHiragana, kKatakana };

// Whether second is the second byte of a voiced (semi-voiced) letter of the script.
bool isVoiced(Script script, unsigned char second);
bool isSemiVoiced(Script script, unsigned char second);

}  // namespace quelfin::sjis
