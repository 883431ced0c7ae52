#include "text/mbc.h"

#include <array>
#include <cstddef>

namespace quelfin::mbc {

namespace {

struct Pair {
    unsigned char single;
    std::uint16_t dbl;
};

// ASCII punctuation (JIS X 0201 Roman) and its full-width symbol of JIS X 0208 row 1.
// clang-format off
constexpr Pair kPunctuation[] = {
    {0x21, 0x8149}, {0x22, 0x8168}, {0x23, 0x8194}, {0x24, 0x8190},  // ! " # $  ！ ” ＃ ＄
    {0x25, 0x8193}, {0x26, 0x8195}, {0x27, 0x8166}, {0x28, 0x8169},  // % & ' (  ％ ＆ ’ （
    {0x29, 0x816A}, {0x2A, 0x8196}, {0x2B, 0x817B}, {0x2C, 0x8143},  // ) * + ,  ） ＊ ＋ ，
    {0x2D, 0x817C}, {0x2E, 0x8144}, {0x2F, 0x815E},                  // - . /    － ． ／
    {0x3A, 0x8146}, {0x3B, 0x8147}, {0x3C, 0x8183}, {0x3D, 0x8181},  // : ; < =  ： ； ＜ ＝
    {0x3E, 0x8184}, {0x3F, 0x8148}, {0x40, 0x8197},                  // > ? @    ＞ ？ ＠
    {0x5B, 0x816D}, {0x5C, 0x818F}, {0x5D, 0x816E}, {0x5E, 0x814F},  // [ ¥ ] ^  ［ ￥ ］ ＾
    {0x5F, 0x8151}, {0x60, 0x814D},                                  // _ `      ＿ ｀
    {0x7B, 0x816F}, {0x7C, 0x8162}, {0x7D, 0x8170}, {0x7E, 0x8150},  // { | } ‾  ｛ ｜ ｝ ￣
};

// Half-width katakana 0xA1-0xDF (JIS X 0201) and the full-width form of each (JIS X 0208 rows 1
// and 5), in byte order.
constexpr std::uint16_t kHalfKanaToFull[0xE0 - 0xA1] = {
            0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340,  // A1-A7  ｡｢｣､･ｦｧ
    0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362,  // A8-AF  ｨｩｪｫｬｭｮｯ
    0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C,  // B0-B7  ｰｱｲｳｴｵｶｷ
    0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C,  // B8-BF  ｸｹｺｻｼｽｾｿ
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,  // C0-C7  ﾀﾁﾂﾃﾄﾅﾆﾇ
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D,  // C8-CF  ﾈﾉﾊﾋﾌﾍﾎﾏ
    0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,  // D0-D7  ﾐﾑﾒﾓﾔﾕﾖﾗ
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,  // D8-DF  ﾘﾙﾚﾛﾜﾝﾞﾟ
};

// Katakana 0x8340-0x8396 (JIS X 0208 row 5, cells 1-86; 0x837F is no character) and the
// half-width letter of the same sound, 0 where there is none.
constexpr unsigned char kKatakanaToHalf[0x97 - 0x40] = {
    0xA7, 0xB1, 0xA8, 0xB2, 0xA9, 0xB3, 0xAA, 0xB4,  // 40-47  ァアィイゥウェエ
    0xAB, 0xB5, 0xB6, 0xB6, 0xB7, 0xB7, 0xB8, 0xB8,  // 48-4F  ォオカガキギクグ
    0xB9, 0xB9, 0xBA, 0xBA, 0xBB, 0xBB, 0xBC, 0xBC,  // 50-57  ケゲコゴサザシジ
    0xBD, 0xBD, 0xBE, 0xBE, 0xBF, 0xBF, 0xC0, 0xC0,  // 58-5F  スズセゼソゾタダ
    0xC1, 0xC1, 0xAF, 0xC2, 0xC2, 0xC3, 0xC3, 0xC4,  // 60-67  チヂッツヅテデト
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCA,  // 68-6F  ドナニヌネノハバ
    0xCA, 0xCB, 0xCB, 0xCB, 0xCC, 0xCC, 0xCC, 0xCD,  // 70-77  パヒビピフブプヘ
    0xCD, 0xCD, 0xCE, 0xCE, 0xCE, 0xCF, 0xD0, 0x00,  // 78-7F  ベペホボポマミ (7F)
    0xD1, 0xD2, 0xD3, 0xAC, 0xD4, 0xAD, 0xD5, 0xAE,  // 80-87  ムメモャヤュユョ
    0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0x00, 0xDC,  // 88-8F  ヨラリルレロヮワ
    0x00, 0x00, 0xA6, 0xDD, 0x00, 0x00, 0x00,        // 90-96  ヰヱヲンヴヵヶ
};
// clang-format on

constexpr bool inRange(std::uint16_t c, std::uint16_t first, std::uint16_t last) {
    return c >= first && c <= last;
}

// Hiragana and katakana of one JIS X 0208 cell: ぁ-み 0x829F-0x82DD with ァ-ミ 0x8340-0x837E,
// む-ん 0x82DE-0x82F1 with ム-ン 0x8380-0x8393 (the trail byte 0x7F is skipped).
constexpr std::uint16_t kataToHira(std::uint16_t c) {
    if (inRange(c, 0x8340, 0x837E)) {
        return static_cast<std::uint16_t>(c - 0xA1);
    }
    if (inRange(c, 0x8380, 0x8393)) {
        return static_cast<std::uint16_t>(c - 0xA2);
    }
    return c;
}

constexpr std::uint16_t hiraToKata(std::uint16_t c) {
    if (inRange(c, 0x829F, 0x82DD)) {
        return static_cast<std::uint16_t>(c + 0xA1);
    }
    if (inRange(c, 0x82DE, 0x82F1)) {
        return static_cast<std::uint16_t>(c + 0xA2);
    }
    return c;
}

// The one-byte counterparts of the double-byte characters with lead bytes 0x81-0x83, indexed by
// (lead - 0x81) * 256 + trail; 0 for none.
struct ToSingleTable {
    std::array<unsigned char, 3 * 256> table{};

    constexpr void set(std::uint16_t dbl, unsigned char single) {
        table[static_cast<std::size_t>(dbl - 0x8100)] = single;
    }

    constexpr ToSingleTable() {
        for (const Pair& p : kPunctuation) {
            set(p.dbl, p.single);
        }
        for (int b = 0xA1; b <= 0xDF; ++b) {
            std::uint16_t full = kHalfKanaToFull[b - 0xA1];
            if (full < 0x8300) {  // the punctuation, ｰ and the marks; letters come next
                set(full, static_cast<unsigned char>(b));
            }
        }
        for (int d = 0; d <= 9; ++d) {
            set(static_cast<std::uint16_t>(0x824F + d), static_cast<unsigned char>(0x30 + d));
        }
        for (int l = 0; l < 26; ++l) {
            set(static_cast<std::uint16_t>(0x8260 + l), static_cast<unsigned char>(0x41 + l));
            set(static_cast<std::uint16_t>(0x8281 + l), static_cast<unsigned char>(0x61 + l));
        }
        for (int t = 0x40; t <= 0x96; ++t) {
            auto kata = static_cast<std::uint16_t>(0x8300 + t);
            set(kata, kKatakanaToHalf[t - 0x40]);
            if (kata <= 0x8393 && kata != 0x837F) {
                set(kataToHira(kata), kKatakanaToHalf[t - 0x40]);
            }
        }
    }
};

// The double-byte counterparts of the one-byte characters; 0 for none.
struct ToDoubleTable {
    std::array<std::uint16_t, 256> table{};

    constexpr ToDoubleTable() {
        for (const Pair& p : kPunctuation) {
            table[p.single] = p.dbl;
        }
        for (std::size_t d = 0; d <= 9; ++d) {
            table[0x30 + d] = static_cast<std::uint16_t>(0x824F + d);
        }
        for (std::size_t l = 0; l < 26; ++l) {
            table[0x41 + l] = static_cast<std::uint16_t>(0x8260 + l);
            table[0x61 + l] = static_cast<std::uint16_t>(0x8281 + l);
        }
        for (std::size_t b = 0xA1; b <= 0xDF; ++b) {
            table[b] = kHalfKanaToFull[b - 0xA1];
        }
    }
};

constexpr ToSingleTable kToSingle;
constexpr ToDoubleTable kToDouble;

}  // namespace

std::uint16_t mbctohira(std::uint16_t c) {
    return kataToHira(c);
}

std::uint16_t mbctokata(std::uint16_t c) {
    return hiraToKata(c);
}

std::uint16_t mbctombb(std::uint16_t c) {
    if (c < 0x8100 || c >= 0x8400) {
        return c;
    }
    unsigned char single = kToSingle.table[static_cast<std::size_t>(c - 0x8100)];
    return single != 0 ? single : c;
}

std::uint16_t mbbtombc(std::uint16_t c) {
    if (c > 0xFF) {
        return c;
    }
    std::uint16_t dbl = kToDouble.table[c];
    return dbl != 0 ? dbl : c;
}

bool ismbcdigit(std::uint16_t c) {
    return inRange(c, 0x30, 0x39) || inRange(c, 0x824F, 0x8258);
}

bool ismbcsymbol(std::uint16_t c) {
    return inRange(c, 0x8141, 0x81AC);
}

bool ismbcupper(std::uint16_t c) {
    return inRange(c, 0x41, 0x5A) || inRange(c, 0x8260, 0x8279);
}

bool ismbclower(std::uint16_t c) {
    return inRange(c, 0x61, 0x7A) || inRange(c, 0x8281, 0x829A);
}

std::uint16_t mbctoupper(std::uint16_t c) {
    if (inRange(c, 0x61, 0x7A)) {
        return static_cast<std::uint16_t>(c - 0x20);
    }
    if (inRange(c, 0x8281, 0x829A)) {
        return static_cast<std::uint16_t>(c - 0x21);
    }
    return c;
}

std::uint16_t mbctolower(std::uint16_t c) {
    if (inRange(c, 0x41, 0x5A)) {
        return static_cast<std::uint16_t>(c + 0x20);
    }
    if (inRange(c, 0x8260, 0x8279)) {
        return static_cast<std::uint16_t>(c + 0x21);
    }
    return c;
}

}  // namespace quelfin::mbc
