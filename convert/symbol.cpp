/*
 * Converts symbols between one-byte and double-byte Shift-JIS codes by table look-up. The
 * constructor turns the seven pair lists and their settings into two arrays; convert then walks a
 * piece character by character, looks each one up and hands the result to the sink in one write. A
 * call changes no member but the scratch buffer, so each piece is converted on its own.
 */
#include "convert/symbol.h"

#include "convert/sjis.h"

namespace quelfin {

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
    // No code belongs to two groups, so one table per direction holds every group's choice.
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        for (const SymbolPair& p : kGroups[g]) {
            if (settings[g] == 1) {
                toDouble_[p.single] = p.dbl;
            } else if (settings[g] == 2) {
                // The trail byte is key enough because every double-byte code in the groups starts
                // with 0x81: 0x8143 is stored at 0x43 and gives 0x2C. A pair with another lead
                // byte would need a wider table.
                toSingle_[p.dbl & 0xFF] = p.single;
            }
        }
    }
    buffer_.resize(2 * (kPieceLimit + 1) + 2);
}

void SymbolTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    // One input byte yields at most two output bytes, so the loop can write without bounds checks.
    if (buffer_.size() < 2 * n + 2) {
        buffer_.resize(2 * n + 2);
    }
    unsigned char* o = buffer_.data();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = piece[i];
        if (sjis::isLeadByte(b)) {
            // A lead byte that ends the piece has no trail byte to read and is copied as it is.
            if (i + 1 == n) {
                *o++ = b;
                break;
            }
            unsigned char single = b == 0x81 ? toSingle_[piece[i + 1]] : 0;
            if (single != 0) {
                *o++ = single;
            } else {
                o[0] = b;
                o[1] = piece[i + 1];
                o += 2;
            }
            i += 2;
            continue;
        }
        std::uint16_t dbl = toDouble_[b];
        // Lead bytes are consumed together with their trail bytes, so a lead value just before b
        // is itself a trail byte. With group 1 set to 1, a comma stays 0x2C after 0x83 0x81 but
        // becomes 0x81 0x43 after 0x83 0x41.
        if (dbl != 0 && !(i > 0 && sjis::isLeadByte(piece[i - 1]))) {
            o[0] = static_cast<unsigned char>(dbl >> 8);
            o[1] = static_cast<unsigned char>(dbl & 0xFF);
            o += 2;
        } else {
            *o++ = b;
        }
        ++i;
    }
    out.write(buffer_.data(), static_cast<std::size_t>(o - buffer_.data()));
}

}  // namespace quelfin
