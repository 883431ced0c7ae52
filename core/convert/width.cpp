// The width conversion over the character walk (compiled for each instruction set below).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convert/width.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <bit>
#include <cstring>

#include "convert/width.h"
#include "hwy/highway.h"
#include "text/charwalk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

constexpr unsigned char highByte(std::uint16_t c) {
    return static_cast<unsigned char>(c >> 8);
}
constexpr unsigned char lowByte(std::uint16_t c) {
    return static_cast<unsigned char>(c & 0xFF);
}

// The row of the table a first byte selects: 0 for a one-byte character, 1-3 for the lead bytes
// 0x81-0x83, 4 for the other lead bytes.
constexpr std::array<unsigned char, 256> kRow = [] {
    std::array<unsigned char, 256> row{};
    for (std::size_t b = 0; b < 256; ++b) {
        auto u = static_cast<unsigned char>(b);
        row[b] = !sjis::isLeadByte(u) ? 0 : u <= 0x83 ? static_cast<unsigned char>(u - 0x80) : 4;
    }
    return row;
}();

// The index of the pair entry of the two bytes at p: the second byte times 256 plus the first,
// which is the two bytes read as one little-endian number.
inline std::size_t pairAt(const unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t pair;
        std::memcpy(&pair, p, 2);
        return pair;
    } else {
        return std::size_t{p[1]} << 8 | p[0];
    }
}

// Writes the output of the character that starts at piece[i] to o and moves o past it; returns
// the index of the first byte after what it took (a joined voicing mark included).
inline std::size_t convertAt(const WidthRules::Output* table, const std::uint32_t* byPair,
                             const unsigned char* piece, std::size_t n, std::size_t i,
                             unsigned char*& o) {
    const unsigned char b = piece[i];
    if (i + 1 == n) [[unlikely]] {
        // The last byte: a lead byte with nothing after it stands alone.
        const unsigned row = kRow[b];
        const WidthRules::Output& e = table[b];
        o[0] = row != 0 ? b : e.bytes[0];
        o[1] = e.bytes[1];
        o += row != 0 ? 1 : e.len == WidthRules::kJoin ? 2 : e.len;
        return n;
    }
    const std::uint32_t e = byPair[pairAt(piece + i)];
    o[0] = static_cast<unsigned char>(e);
    o[1] = static_cast<unsigned char>(e >> 8);
    o += e >> 16 & 3;
    return i + (e >> 24 & 3);
}

// The same for every character that starts at a bit of starts in the block of the piece at base
// (none at the piece's last byte); returns the index after the last of them.
inline std::size_t convertAll(const std::uint32_t* byPair, const unsigned char* piece,
                              std::size_t base, std::uint64_t starts, unsigned char*& o) {
    // One look-up a character; a voicing mark that joins takes its start away.
    unsigned char* out = o;
    std::size_t last = base;
    std::uint32_t e = 0;
    while (starts != 0) {
        const auto k = static_cast<unsigned>(std::countr_zero(starts));
        starts &= starts - 1;
        last = base + k;
        e = byPair[pairAt(piece + last)];
        out[0] = static_cast<unsigned char>(e);
        out[1] = static_cast<unsigned char>(e >> 8);
        out += e >> 16 & 3;
        if ((e & WidthRules::kJoined) != 0) [[unlikely]] {
            starts &= ~(std::uint64_t{1} << k << 1);  // a joined mark starts nothing
        }
    }
    o = out;
    return last + (e >> 24 & 3);
}

// Converts text[0..n) into out (room for 2 * n + 64 bytes) and returns the end of the output, or
// nullptr when no character of the text changes.
unsigned char* convertWidth(const WidthRules& r, const unsigned char* text, std::size_t n,
                            unsigned char* out) {
    // The tables as local pointers: the output bytes could alias anything, and the compiler
    // would read them again from the rules after every byte written.
    const WidthRules::Output* const table = r.table.data();
    const std::uint32_t* const byPair = r.byPair.data();
    auto convert = [table, byPair, text, n](std::size_t i, unsigned char*& o) {
        return convertAt(table, byPair, text, n, i, o);
    };
    auto convertEvery = [byPair, text](std::size_t base, std::uint64_t starts, unsigned char*& o) {
        return convertAll(byPair, text, base, starts, o);
    };
    // Only a letter that joins its voicing mark takes more than its character.
    if (r.joins) {
        return sjis::HWY_NAMESPACE::convertCharacters<true>(text, n, r.changing, out, convert,
                                                            convertEvery);
    }
    return sjis::HWY_NAMESPACE::convertCharacters<false>(text, n, r.changing, out, convert,
                                                         convertEvery);
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "text/mbc.h"

namespace quelfin {

HWY_EXPORT(convertWidth);

namespace {

constexpr unsigned char kVoicedMark = 0xDE;      // ﾞ
constexpr unsigned char kSemiVoicedMark = 0xDF;  // ﾟ

constexpr unsigned char highByte(std::uint16_t c) {
    return static_cast<unsigned char>(c >> 8);
}
constexpr unsigned char lowByte(std::uint16_t c) {
    return static_cast<unsigned char>(c & 0xFF);
}

}  // namespace

std::uint16_t joinVoicedMark(unsigned char letter, unsigned char mark) {
    if (!sjis::isKanaLetter(letter)) {
        return 0;
    }
    if (letter == 0xB3 && mark == kVoicedMark) {  // ｳﾞ
        return 0x8394;                            // ヴ
    }
    std::uint16_t full = mbc::mbbtombc(letter);
    if (highByte(full) != 0x83) {  // ｰ
        return 0;
    }
    if (mark == kVoicedMark &&
        sjis::isVoiced(sjis::Script::kKatakana, lowByte(static_cast<std::uint16_t>(full + 1)))) {
        return static_cast<std::uint16_t>(full + 1);
    }
    if (mark == kSemiVoicedMark &&
        sjis::isSemiVoiced(sjis::Script::kKatakana,
                           lowByte(static_cast<std::uint16_t>(full + 2)))) {
        return static_cast<std::uint16_t>(full + 2);
    }
    return 0;
}

WidthTransform::WidthTransform(WidthOptions o) {
    for (std::size_t b = 0; b < 256; ++b) {
        auto u = static_cast<unsigned char>(b);
        rules_.single(u) = {{u, 0}, 1, 0};
        rules_.dbl(static_cast<std::uint16_t>(0x8100 + b)) = {{0x81, u}, 2, 0};
        rules_.dbl(static_cast<std::uint16_t>(0x8200 + b)) = {{0x82, u}, 2, 0};
        rules_.dbl(static_cast<std::uint16_t>(0x8300 + b)) = {{0x83, u}, 2, 0};
        rules_.table[4 * 256 + b] = {{0, 0}, 2, 0xFF};
    }
    auto toSingle = [this](std::uint16_t code, unsigned char half) {
        rules_.dbl(code) = {{half, 0}, 1, 0};
    };
    auto toDouble = [this](unsigned char b, std::uint16_t code) {
        rules_.single(b) = {{highByte(code), lowByte(code)}, 2, 0};
    };
    // Kana to half width: the unvoiced letter, then the mark the voiced-kana tables call for.
    auto kanaToHalf = [this](std::uint16_t first, std::uint16_t last, sjis::Script script,
                             bool marks) {
        for (std::uint16_t code = first; code <= last; ++code) {
            std::uint16_t half = mbc::mbctombb(code);
            if (half == code) {
                continue;
            }
            WidthRules::Output& e = rules_.dbl(code);
            e = {{lowByte(half), 0}, 1, 0};
            if (marks && sjis::isVoiced(script, lowByte(code))) {
                e = {{lowByte(half), kVoicedMark}, 2, 0};
            } else if (marks && sjis::isSemiVoiced(script, lowByte(code))) {
                e = {{lowByte(half), kSemiVoicedMark}, 2, 0};
            }
        }
    };

    if (o.hiragana == 1 || o.hiragana == 2) {
        kanaToHalf(0x829F, 0x82F1, sjis::Script::kHiragana, o.hiragana == 1);
    }

    if (o.katakana == 1) {
        for (unsigned char b = 0xA6; b <= 0xDD; ++b) {
            std::uint16_t full = mbc::mbbtombc(b);
            if (full != b) {
                rules_.single(b) = {{highByte(full), lowByte(full)}, WidthRules::kJoin, 0};
                rules_.joined[b * 2u] = joinVoicedMark(b, kVoicedMark);
                rules_.joined[b * 2u + 1] = joinVoicedMark(b, kSemiVoicedMark);
                rules_.joins = true;
            }
        }
    } else if (o.katakana == 2 || o.katakana == 3) {
        toSingle(0x815B, 0xB0);  // ー ｰ
        kanaToHalf(0x8340, 0x8393, sjis::Script::kKatakana, o.katakana == 2);
    }

    if (o.letters == 1) {
        for (unsigned char b = 0x41; b <= 0x5A; ++b) {
            toDouble(b, static_cast<std::uint16_t>(b + 0x821F));
        }
        for (unsigned char b = 0x61; b <= 0x7A; ++b) {
            toDouble(b, static_cast<std::uint16_t>(b + 0x8220));
        }
    } else if (o.letters == 2) {
        for (std::uint16_t code = 0x8260; code <= 0x8279; ++code) {
            toSingle(code, lowByte(static_cast<std::uint16_t>(code - 0x821F)));
        }
        for (std::uint16_t code = 0x8281; code <= 0x829A; ++code) {
            toSingle(code, lowByte(static_cast<std::uint16_t>(code - 0x8220)));
        }
    }

    if (o.digits == 1) {
        for (std::size_t b = 0; b < 256; ++b) {
            auto u = static_cast<unsigned char>(b);
            if (!sjis::isLeadByte(u) && mbc::ismbcdigit(u)) {
                toDouble(u, mbc::mbbtombc(u));
            }
        }
    } else if (o.digits == 2) {
        for (std::uint16_t code = 0x824F; code <= 0x8258; ++code) {
            toSingle(code, lowByte(mbc::mbctombb(code)));
        }
    }

    if (o.other == 1) {
        for (std::size_t b = 0; b < 256; ++b) {
            auto u = static_cast<unsigned char>(b);
            std::uint16_t full = mbc::mbbtombc(u);
            if (sjis::isOneBytePunct(u) && full != u) {
                toDouble(u, full);
            }
        }
    } else if (o.other == 2) {
        for (std::uint16_t code = 0x8141; code <= 0x81AC; ++code) {
            std::uint16_t half = mbc::mbctombb(code);
            if (mbc::ismbcsymbol(code) && code != 0x815B && half != code) {
                toSingle(code, lowByte(half));
            }
        }
    }

    rules_.changing = sjis::CharSet::of([this](std::uint16_t code) {
        if (code <= 0xFF) {
            const WidthRules::Output& e = rules_.single(static_cast<unsigned char>(code));
            return e.len != 1 || e.bytes[0] != code;
        }
        const WidthRules::Output& e = rules_.dbl(code);
        return e.len != 2 || e.bytes[0] != highByte(code) || e.bytes[1] != lowByte(code);
    });
    rules_.byPair.resize(256 * 256);
    for (std::size_t first = 0; first < 256; ++first) {
        const auto b = static_cast<unsigned char>(first);
        const bool lead = sjis::isLeadByte(b);
        const std::size_t row = !lead ? 0 : b <= 0x83 ? b - 0x80u : 4;
        for (std::size_t second = 0; second < 256; ++second) {
            const auto next = static_cast<unsigned char>(second);
            const WidthRules::Output& e = rules_.table[row << 8 | (lead ? next : b)];
            unsigned out0 = (b & e.mask) | e.bytes[0];
            unsigned out1 = (next & e.mask) | e.bytes[1];
            unsigned len = e.len;
            unsigned take = lead ? 2 : 1;
            if (e.len == WidthRules::kJoin) {
                const std::uint16_t joined =
                    sjis::isVoicingMark(next) ? rules_.joined[b * 2u + (next & 1)] : 0;
                out0 = joined != 0 ? highByte(joined) : e.bytes[0];
                out1 = joined != 0 ? lowByte(joined) : e.bytes[1];
                len = 2;
                take = joined != 0 ? 2 : 1;
            }
            const std::uint32_t joinedMark =
                e.len == WidthRules::kJoin && take == 2 ? WidthRules::kJoined : 0;
            rules_.byPair[second << 8 | first] =
                out0 | out1 << 8 | len << 16 | take << 24 | joinedMark;
        }
    }
}

bool WidthTransform::changesNothing() const {
    return rules_.changing.empty();
}

unsigned char* WidthTransform::convertText(const unsigned char* text, std::size_t n,
                                           unsigned char* out) {
    return HWY_DYNAMIC_DISPATCH(convertWidth)(rules_, text, n, out);
}

}  // namespace quelfin

#endif  // HWY_ONCE
