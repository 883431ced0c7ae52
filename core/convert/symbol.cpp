// The symbol conversion over the character walk (compiled for each instruction set below).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convert/symbol.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "convert/symbol.h"
#include "hwy/highway.h"
#include "text/charwalk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

// The rule: the output of the character whose first byte b stands at piece[i], next being the
// byte after it, written to out; returns the number of bytes written. A double-byte character is
// looked up by its trail byte (row 2 after 0x81, row 3 after another lead byte), a one-byte one
// by itself, in row 1 when the raw byte before it is a lead byte, whatever that byte is (no lead
// byte stands before the first byte of a piece). The selection goes by masks, without branches.
inline unsigned outputOf(const SymbolRules& r, const unsigned char* piece, std::size_t i,
                         unsigned char b, unsigned char next, unsigned char* out) {
    const unsigned lead = sjis::kLeadTable[b];
    const unsigned select = 0u - lead;
    const unsigned leadBefore = i > 0 ? sjis::kLeadTable[piece[i - 1]] : 0u;
    const unsigned row = ((2u + (b != 0x81 ? 1u : 0u)) & select) | (leadBefore & ~select);
    const SymbolRules::Output& e = r.table[row << 8 | (next & select) | (b & ~select)];
    out[0] = static_cast<unsigned char>((b & e.mask) | e.bytes[0]);
    out[1] = static_cast<unsigned char>((next & e.mask) | e.bytes[1]);
    return e.len;
}

// Writes the output of the character that starts at piece[i] to o and moves o past it; returns
// the index of the first byte after it.
inline std::size_t convertAt(const SymbolRules& r, const unsigned char* piece, std::size_t n,
                             std::size_t i, unsigned char*& o) {
    const unsigned char b = piece[i];
    const bool lead = sjis::isLeadByte(b);
    if (i + 1 == n && lead) [[unlikely]] {
        *o++ = b;  // a lead byte with nothing after it stands alone
        return n;
    }
    o += outputOf(r, piece, i, b, lead ? piece[i + 1] : 0, o);
    return lead ? i + 2 : i + 1;
}

// The same for every character that starts at a bit of starts in the block of the piece at base
// (none at the piece's last byte); returns the index after the last of them.
inline std::size_t convertAll(const SymbolRules& r, const unsigned char* piece, std::size_t base,
                              std::uint64_t starts, unsigned char*& o) {
    unsigned char* out = o;
    std::size_t done = base;
    while (starts != 0) {
        const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(starts));
        starts &= starts - 1;
        const unsigned char b = piece[i];
        out += outputOf(r, piece, i, b, piece[i + 1], out);
        done = i + 1 + sjis::kLeadTable[b];
    }
    o = out;
    return done;
}

// Converts text[0..n) into out (room for 2 * n + 64 bytes) and returns the end of the output, or
// nullptr when no character of the text changes.
unsigned char* convertSymbols(const SymbolRules& r, const unsigned char* text, std::size_t n,
                              unsigned char* out) {
    return sjis::HWY_NAMESPACE::convertCharacters<false>(
        text, n, r.changing, out,
        [&](std::size_t i, unsigned char*& o) { return convertAt(r, text, n, i, o); },
        [&](std::size_t base, std::uint64_t starts, unsigned char*& o) {
            return convertAll(r, text, base, starts, o);
        });
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <cstring>

namespace quelfin {

HWY_EXPORT(convertSymbols);

namespace {

// clang-format off
constexpr SymbolPair kGroup1[] = {
    {0xA4, 0x8141}, {0x2C, 0x8143}, {0x2E, 0x8144}, {0xA1, 0x8142},  // ､ , . ｡  、 ， ． 。
};
constexpr SymbolPair kGroup2[] = {
    {0x22, 0x8168}, {0x27, 0x8166}, {0x60, 0x814D},                  // " ' `  ” ’ ｀
};
constexpr SymbolPair kGroup3[] = {
    {0x3B, 0x8147}, {0x3A, 0x8146}, {0xA5, 0x8145},                  // ; : ･  ； ： ・
};
constexpr SymbolPair kGroup4[] = {
    {0x3C, 0x8183}, {0x3E, 0x8184}, {0x28, 0x8169}, {0x29, 0x816A},  // < > ( )  ＜ ＞ （ ）
    {0x7B, 0x816F}, {0x7D, 0x8170}, {0x5B, 0x816D}, {0x5D, 0x816E},  // { } [ ]  ｛ ｝ ［ ］
    {0xA2, 0x8175}, {0xA3, 0x8176},                                  // ｢ ｣      「 」
};
constexpr SymbolPair kGroup5[] = {
    {0x2B, 0x817B}, {0x2D, 0x817C}, {0x2A, 0x8196}, {0x2F, 0x815E},  // + - * /  ＋ － ＊ ／
    {0x3D, 0x8181},                                                  // =        ＝
};
constexpr SymbolPair kGroup6[] = {
    {0x21, 0x8149}, {0x23, 0x8194}, {0x24, 0x8190}, {0x25, 0x8193},  // ! # $ %  ！ ＃ ＄ ％
    {0x26, 0x8195}, {0x5E, 0x814F}, {0x5C, 0x818F}, {0x3F, 0x8148},  // & ^ ¥ ?  ＆ ＾ ￥ ？
    {0x7C, 0x8162}, {0x5F, 0x8151}, {0x7E, 0x8150},                  // | _ ‾    ｜ ＿ ￣
};
constexpr SymbolPair kGroup7[] = {
    {0xB0, 0x815B},                                                  // ｰ  ー
};
// clang-format on

const std::array<std::span<const SymbolPair>, 7> kGroups = {
    kGroup1, kGroup2, kGroup3, kGroup4, kGroup5, kGroup6, kGroup7,
};

}  // namespace

const std::array<std::span<const SymbolPair>, 7>& symbolGroups() {
    return kGroups;
}

SymbolTransform::SymbolTransform(std::array<int, 7> settings) {
    for (std::size_t b = 0; b < 256; ++b) {
        auto u = static_cast<unsigned char>(b);
        rules_.table[b] = {{u, 0}, 1, 0};
        rules_.table[256 + b] = {{u, 0}, 1, 0};
        rules_.table[2 * 256 + b] = {{0x81, u}, 2, 0};
        rules_.table[3 * 256 + b] = {{0, 0}, 2, 0xFF};
    }
    // No code belongs to two groups, so one table holds every group's choice.
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        for (const SymbolPair& p : kGroups[g]) {
            if (settings[g] == 1) {
                rules_.table[p.single] = {{static_cast<unsigned char>(p.dbl >> 8),
                                           static_cast<unsigned char>(p.dbl & 0xFF)},
                                          2,
                                          0};
            } else if (settings[g] == 2) {
                rules_.table[2 * 256 + (p.dbl & 0xFF)] = {{p.single, 0}, 1, 0};
            }
        }
    }
    rules_.changing = sjis::CharSet::of([this](std::uint16_t code) {
        if (code <= 0xFF) {
            const SymbolRules::Output& e = rules_.table[code];
            return e.len != 1 || e.bytes[0] != code;
        }
        if (code >> 8 != 0x81) {
            return false;
        }
        const SymbolRules::Output& e = rules_.table[2 * 256 + (code & 0xFF)];
        return e.len != 2 || e.bytes[1] != (code & 0xFF);
    });
}

bool SymbolTransform::changesNothing() const {
    return rules_.changing.empty();
}

unsigned char* SymbolTransform::convertText(const unsigned char* text, std::size_t n,
                                            unsigned char* out) {
    return HWY_DYNAMIC_DISPATCH(convertSymbols)(rules_, text, n, out);
}

}  // namespace quelfin

#endif  // HWY_ONCE
