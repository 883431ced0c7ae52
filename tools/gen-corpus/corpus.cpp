/*
 * Builds pseudo-random Shift_JIS text that depends only on a seed and a size. generate() asks a
 * Generator for one line at a time, batches the accepted lines in a buffer and hands that to a
 * callback; make() is the same with a vector as the sink. appendLine() picks a shape for the line,
 * and the shape is filled by smaller makers that append bytes to the vector they are given. They
 * all draw from the one Random of the Generator, so adding, dropping or reordering a single draw
 * changes the text that follows it for the same seed.
 */
#include "gen-corpus/corpus.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "text/sjis.h"

namespace quelfin::corpus {

namespace {

// clang-format off
// Frequent kanji, the ones whose second byte is 0x5C or 0x7E among them (JIS X 0208 level 1).
constexpr unsigned char kCommonKanji[] = {
    0x93, 0xFA,  // 日
    0x96, 0x7B,  // 本
    0x8C, 0xEA,  // 語
    0x95, 0xB6,  // 文
    0x8E, 0x9A,  // 字
    0x95, 0xCF,  // 変
    0x8A, 0xB7,  // 換
    0x95, 0x5C,  // 表
    0x8E, 0xA6,  // 示
    0x94, 0x5C,  // 能
    0x97, 0xCD,  // 力
    0x90, 0x5C,  // 申
    0x90, 0xBF,  // 請
    0x97, 0x5C,  // 予
    0x92, 0xE8,  // 定
    0x8F, 0x5C,  // 十
    0x95, 0xAA,  // 分
    0x93, 0x8C,  // 東
    0x8B, 0x9E,  // 京
    0x91, 0xE5,  // 大
    0x8D, 0xE3,  // 阪
    0x89, 0xEF,  // 会
    0x8E, 0xD0,  // 社
    0x93, 0x64,  // 電
    0x98, 0x62,  // 話
    0x94, 0xD4,  // 番
    0x8D, 0x86,  // 号
    0x8F, 0x5A,  // 住
    0x8F, 0x8A,  // 所
    0x96, 0xBC,  // 名
    0x91, 0x4F,  // 前
    0x8B, 0xE0,  // 金
    0x8A, 0x7A,  // 額
    0x8D, 0x87,  // 合
    0x8C, 0x76,  // 計
    0x94, 0x4E,  // 年
    0x8C, 0x8E,  // 月
    0x8E, 0x9E,  // 時
    0x8A, 0xD4,  // 間
    0x95, 0x62,  // 秒
    0x8D, 0xA1,  // 今
    0x8C, 0xE3,  // 後
    0x8A, 0x6D,  // 確
    0x94, 0x46,  // 認
    0x8D, 0xEC,  // 作
    0x8B, 0xC6,  // 業
    0x8A, 0x4A,  // 開
    0x8E, 0x6E,  // 始
    0x8F, 0x49,  // 終
    0x97, 0xB9,  // 了
    0x96, 0xE2,  // 問
    0x91, 0xE8,  // 題
    0x89, 0xF0,  // 解
    0x8C, 0x88,  // 決
    0x95, 0xFB,  // 方
    0x96, 0x40,  // 法
    0x8F, 0xEE,  // 情
    0x95, 0xF1,  // 報
    0x8F, 0x88,  // 処
    0x97, 0x9D,  // 理
    0x8D, 0x5C,  // 構
    0x91, 0xA2,  // 造
    0x96, 0x5C,  // 暴
    0x95, 0x97,  // 風
    0x8B, 0x5C,  // 欺
    0x8C, 0x5C,  // 圭
    0x89, 0x5C,  // 噂
    0x8E, 0x5C,  // 蚕
    0x93, 0x5C,  // 貼
    0x89, 0x7E,  // 円
    0x8B, 0x7E,  // 救
    0x8D, 0x7E,  // 降
    0x8E, 0x7E,  // 止
    0x8F, 0x7E,  // 淳
    0x90, 0x7E,  // 厨
    0x91, 0x7E,  // 掻
    0x92, 0x7E,  // 蓄
    0x93, 0x7E,  // 冬
    0x94, 0x7E,  // 梅
    0x95, 0x7E,  // 敷
    0x96, 0x7E,  // 盆
    0x97, 0x7E,  // 欲
};

// Full-width punctuation and symbols (JIS X 0208 row 1 and 2), Greek and Cyrillic letters (rows 6
// and 7); the first two, 、 and 。, are picked most often.
constexpr unsigned char kFullSymbols[] = {
    0x81, 0x41,  // 、
    0x81, 0x42,  // 。
    0x81, 0x43,  // ，
    0x81, 0x44,  // ．
    0x81, 0x45,  // ・
    0x81, 0x46,  // ：
    0x81, 0x47,  // ；
    0x81, 0x48,  // ？
    0x81, 0x49,  // ！
    0x81, 0x69,  // （
    0x81, 0x6A,  // ）
    0x81, 0x77,  // 『
    0x81, 0x78,  // 』
    0x81, 0x79,  // 【
    0x81, 0x7A,  // 】
    0x81, 0x7B,  // ＋
    0x81, 0x7C,  // －
    0x81, 0x7E,  // ×
    0x81, 0x80,  // ÷
    0x81, 0x81,  // ＝
    0x81, 0x83,  // ＜
    0x81, 0x84,  // ＞
    0x81, 0x8F,  // ￥
    0x81, 0x90,  // ＄
    0x81, 0x93,  // ％
    0x81, 0x94,  // ＃
    0x81, 0x95,  // ＆
    0x81, 0x96,  // ＊
    0x81, 0x97,  // ＠
    0x81, 0xA6,  // ※
    0x81, 0xA7,  // 〒
    0x81, 0xA8,  // →
    0x81, 0xA9,  // ←
    0x81, 0xAA,  // ↑
    0x81, 0xAB,  // ↓
    0x81, 0x9B,  // ○
    0x81, 0x9C,  // ●
    0x81, 0x9D,  // ◎
    0x81, 0xA2,  // △
    0x81, 0xA3,  // ▲
    0x81, 0xA0,  // □
    0x81, 0xA1,  // ■
    0x81, 0x99,  // ☆
    0x81, 0x9A,  // ★
    0x81, 0x60,  // ～
    0x81, 0x5C,  // ―
    0x81, 0x5E,  // ／
    0x81, 0x5F,  // ＼
    0x81, 0x5D,  // ‐
    0x81, 0x63,  // …
    0x81, 0x40,  // 　 (full-width space)
    0x81, 0x67,  // “
    0x81, 0x68,  // ”
    0x81, 0x66,  // ’
    0x81, 0x65,  // ‘
    0x81, 0x4D,  // ｀
    0x81, 0x58,  // 々
    0x81, 0x52,  // ヽ
    0x81, 0x54,  // ゝ
    0x83, 0x9F,  // Α
    0x83, 0xC0,  // β
    0x83, 0xB6,  // Ω
    0x84, 0x5C,  // Ы
    0x84, 0x77,  // ж
};
// clang-format on

constexpr std::size_t kCommonKanjiCount = sizeof kCommonKanji / 2;
// Both tables hold two bytes per character, so an index k stands for the bytes 2k and 2k + 1.
constexpr std::size_t kFullSymbolCount = sizeof kFullSymbols / 2;

// The comma is left out here; token() gives it a share of its own.
constexpr char kAsciiSymbols[] = "!\"#$%&'()*+-./:;<=>?@[\\]^_`{|}~";
// Each row has room for 11 characters and the closing NUL, which putText() needs to find the end.
constexpr char kWords[][12] = {
    "data", "file", "name", "user", "total", "price", "item", "code",  "text", "line",
    "OK",   "NG",   "PDF",  "CSV",  "Tokyo", "Osaka", "test", "value", "ID",   "Windows",
};

void put2(std::vector<unsigned char>& out, unsigned char a, unsigned char b) {
    out.push_back(a);
    out.push_back(b);
}

// The high byte goes first, as in the text itself: 0x8340 becomes 0x83 0x40.
void putCode(std::vector<unsigned char>& out, unsigned code) {
    put2(out, static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF));
}

// The closing NUL is not copied.
void putText(std::vector<unsigned char>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

// The Shift_JIS code of JIS X 0208 row and cell (1 to 94 each).
unsigned jisToSjis(unsigned row, unsigned cell) {
    unsigned j1 = row + 0x20;
    unsigned j2 = cell + 0x20;
    // Two rows share one lead byte. Row 16 gives j1 = 0x30 and s1 = 0x18 + 0x70 = 0x88. The larger
    // offset from j1 = 0x5F on jumps from 0x9F to 0xE0, over the single-byte half-width katakana.
    unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    // The odd row of a pair takes second bytes from 0x40 and has to step over 0x7F: j2 = 0x5F
    // gives 0x7E, j2 = 0x60 gives 0x80. The even row takes 0x9F to 0xFC, so row 16, cell 1 ends up
    // as 0x889F.
    unsigned s2 = (j1 & 1) != 0 ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
    return (s1 << 8) | s2;
}

}  // namespace

std::uint64_t Random::next() {
    // Only this addition moves the state, wrapping modulo 2^64; the steps after it mix a copy, so
    // equal seeds give equal sequences.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint32_t Random::below(std::uint32_t n) {
    // Scales the upper 32 bits of the draw to the range instead of taking a remainder: a draw of
    // 0x80000000 with n = 100 gives 50. The product of two 32-bit values fits in 64 bits, and the
    // result stays below n. Each call uses up exactly one draw.
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
}

// Appends one to three kanji, each chosen from the table of frequent ones or from the whole of
// level 1.
void Generator::kanji(std::vector<unsigned char>& out) {
    std::uint32_t count = 1 + random_.below(3);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (random_.chance(60)) {
            std::size_t k = random_.below(kCommonKanjiCount);
            put2(out, kCommonKanji[2 * k], kCommonKanji[2 * k + 1]);
        } else {
            // Any kanji of level 1: rows 16 to 46 whole, row 47 up to cell 51.
            std::uint32_t k = random_.below(31 * 94 + 51);
            // k counts cells row by row: 0 is row 16, cell 1 (0x889F), and the highest, 2964, is
            // row 47, cell 51 (0x9872).
            putCode(out, jisToSjis(16 + k / 94, 1 + k % 94));
        }
    }
}

void Generator::hiragana(std::vector<unsigned char>& out) {
    std::uint32_t count = 1 + random_.below(5);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The 83 codes run without a gap up to 0x82F1, so no code has to be skipped as in
        // katakana().
        putCode(out, 0x829F + random_.below(83));  // ぁ to ん
    }
}

void Generator::katakana(std::vector<unsigned char>& out) {
    std::uint32_t count = 2 + random_.below(5);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned code = 0x8340 + random_.below(86);  // ァ to ヶ, voiced letters and ヴ among them
        if (code >= 0x837F) {
            // Moves the upper part up by one and so closes the gap: a draw of 63 gives 0x837F and
            // becomes 0x8380, the highest draw, 85, becomes 0x8396.
            ++code;  // 0x837F is no character
        }
        putCode(out, code);
        // The long vowel mark comes on top of count, so a run can hold up to twice as many
        // characters.
        if (random_.chance(8)) {
            put2(out, 0x81, 0x5B);  // ー
        }
    }
}

// Appends two to seven half-width letters of one byte each. A voicing mark is a byte of its own
// after its letter, so the run can be longer than count.
void Generator::halfKana(std::vector<unsigned char>& out) {
    std::uint32_t count = 2 + random_.below(6);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char letter;
        std::uint32_t r = random_.below(100);
        if (r < 6) {
            letter = static_cast<unsigned char>(0xA7 + random_.below(9));  // ｧ to ｯ
        } else if (r < 9) {
            letter = 0xB0;  // ｰ
        } else {
            letter = static_cast<unsigned char>(0xB1 + random_.below(45));  // ｱ to ﾝ
        }
        out.push_back(letter);
        // The letters that take a voicing mark: ｶ to ﾄ and ﾊ to ﾎ.
        bool voiceable = (letter >= 0xB6 && letter <= 0xC4) || (letter >= 0xCA && letter <= 0xCE);
        if (voiceable && random_.chance(30)) {
            out.push_back(0xDE);  // ﾞ
        } else if (letter >= 0xCA && letter <= 0xCE && random_.chance(20)) {
            out.push_back(0xDF);  // ﾟ
        } else if (letter == 0xB3 && random_.chance(15)) {
            out.push_back(0xDE);  // ｳﾞ
        } else if (random_.chance(1)) {
            out.push_back(random_.chance(50) ? 0xDE : 0xDF);  // a stray mark
        }
    }
    if (random_.chance(5)) {
        out.push_back(static_cast<unsigned char>(0xA1 + random_.below(5)));  // ｡ ｢ ｣ ､ ･
    }
}

void Generator::asciiWord(std::vector<unsigned char>& out) {
    if (random_.chance(25)) {
        // Dividing by the size of a row gives the number of words, not of bytes.
        putText(out, kWords[random_.below(sizeof kWords / sizeof kWords[0])]);
        return;
    }
    std::uint32_t count = 2 + random_.below(8);
    // Both draws are made before the loop, so they hold for the whole word; allCaps wins when both
    // are true.
    bool capital = random_.chance(20);
    bool allCaps = random_.chance(5);
    for (std::uint32_t i = 0; i < count; ++i) {
        char c = static_cast<char>('a' + random_.below(26));
        if (allCaps || (capital && i == 0)) {
            c = static_cast<char>(c - 'a' + 'A');
        }
        out.push_back(static_cast<unsigned char>(c));
    }
}

// Appends one to six digits, at times with a thousands comma and one decimal. Leading zeros can
// occur, since every digit is drawn alike.
void Generator::asciiNumber(std::vector<unsigned char>& out) {
    std::uint32_t count = 1 + random_.below(6);
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(static_cast<unsigned char>('0' + random_.below(10)));
        // A comma can follow a digit when a multiple of three digits is still to come: with count
        // = 6 that is after i = 2, as in 123,456, with count = 4 after i = 0, as in 1,234. The
        // test i + 1 < count keeps it from following the last digit.
        if (count > 3 && i + 1 < count && (count - 1 - i) % 3 == 0 && random_.chance(50)) {
            out.push_back(',');
        }
    }
    if (random_.chance(10)) {
        out.push_back('.');
        out.push_back(static_cast<unsigned char>('0' + random_.below(10)));
    }
}

void Generator::token(std::vector<unsigned char>& out) {
    // The limits below are cumulative, so the share of a branch is its limit less the one before:
    // 28% kanji, 22% hiragana, 9% katakana and so on. Every branch appends at least one byte,
    // which the loop for long lines in appendLine() needs in order to end.
    std::uint32_t r = random_.below(100);
    if (r < 28) {
        kanji(out);
    } else if (r < 50) {
        hiragana(out);
    } else if (r < 59) {
        katakana(out);
    } else if (r < 63) {
        halfKana(out);
    } else if (r < 71) {
        // An index below 2 selects 、 or 。; the other 40% draw from the whole table, those two
        // included.
        std::size_t k = random_.chance(60) ? random_.below(2) : random_.below(kFullSymbolCount);
        put2(out, kFullSymbols[2 * k], kFullSymbols[2 * k + 1]);
    } else if (r < 77) {
        out.push_back(' ');
        asciiWord(out);
        out.push_back(' ');
    } else if (r < 81) {
        std::uint32_t count = 2 + random_.below(4);
        unsigned base = random_.chance(50) ? 0x8260 : 0x8281;  // Ａ or ａ
        for (std::uint32_t i = 0; i < count; ++i) {
            // Either alphabet is 26 codes in a row: 0x8260 to 0x8279 or 0x8281 to 0x829A.
            putCode(out, base + random_.below(26));
        }
    } else if (r < 84) {
        std::uint32_t count = 1 + random_.below(4);
        for (std::uint32_t i = 0; i < count; ++i) {
            putCode(out, 0x824F + random_.below(10));  // ０ to ９
        }
    } else if (r < 88) {
        asciiNumber(out);
    } else if (r < 91) {
        // The size less one keeps the closing NUL of the string out of the draw.
        out.push_back(
            static_cast<unsigned char>(kAsciiSymbols[random_.below(sizeof kAsciiSymbols - 1)]));
    } else if (r < 93) {
        if (random_.chance(50)) {
            put2(out, 0x81, 0x40);
        } else {
            out.push_back(' ');
        }
    } else if (r < 96) {
        put2(out, 0x81, 0x75);  // 「
        kanji(out);
        hiragana(out);
        put2(out, 0x81, 0x76);  // 」
    } else if (r < 98) {
        out.push_back('\t');
    } else {
        out.push_back(',');
    }
}

// Puts nothing between the tokens; spaces, tabs and commas come only from the tokens themselves.
void Generator::prose(std::vector<unsigned char>& out, std::size_t tokens) {
    for (std::size_t i = 0; i < tokens; ++i) {
        token(out);
    }
}

// Appends the content of one cell without a separator; appendLine() puts the comma or the tabs
// between cells. The last 4% of the draws append nothing.
void Generator::field(std::vector<unsigned char>& out) {
    std::uint32_t r = random_.below(100);
    if (r < 20) {
        asciiNumber(out);
    } else if (r < 32) {
        asciiWord(out);
    } else if (r < 62) {
        std::size_t tokens = 1 + random_.below(5);
        for (std::size_t i = 0; i < tokens; ++i) {
            std::uint32_t k = random_.below(4);
            if (k == 0) {
                kanji(out);
            } else if (k == 1) {
                hiragana(out);
            } else if (k == 2) {
                katakana(out);
            } else {
                kanji(out);
                hiragana(out);
            }
        }
    } else if (r < 72) {
        halfKana(out);
    } else if (r < 80) {
        // The comma inside the quotes is content and not a separator, so a quoted cell always
        // holds at least one.
        out.push_back('"');
        prose(out, 2 + random_.below(4));
        out.push_back(',');
        asciiWord(out);
        out.push_back('"');
    } else if (r < 86) {
        // A date like 2024/07/15.
        char date[16];
        // A day of at most 28 exists in every month. The text is always 10 characters, which fits
        // in date with its NUL.
        std::snprintf(date, sizeof date, "20%02u/%02u/%02u", random_.below(30),
                      1 + random_.below(12), 1 + random_.below(28));
        putText(out, date);
    } else if (r < 92) {
        put2(out, 0x81, 0x8F);  // ￥
        asciiNumber(out);
    } else if (r < 96) {
        std::uint32_t count = 1 + random_.below(6);
        for (std::uint32_t i = 0; i < count; ++i) {
            putCode(out, 0x824F + random_.below(10));
        }
    }
    // else an empty field
}

void Generator::codeLine(std::vector<unsigned char>& out) {
    std::uint32_t indent = random_.below(4);
    // Drawn once, so one line is never indented with a mix of tabs and spaces.
    bool tabs = random_.chance(60);
    for (std::uint32_t i = 0; i < indent; ++i) {
        if (tabs) {
            out.push_back('\t');
        } else {
            putText(out, "    ");
        }
    }
    // One of four shapes with equal odds: a condition with a trailing comment, an assignment of a
    // string, a path, or a comment line.
    std::uint32_t r = random_.below(4);
    if (r == 0) {
        putText(out, "if (");
        asciiWord(out);
        putText(out, " == ");
        asciiNumber(out);
        putText(out, ") {\t// ");
        prose(out, 3 + random_.below(6));
    } else if (r == 1) {
        asciiWord(out);
        putText(out, " = \"");
        prose(out, 2 + random_.below(5));
        putText(out, "\";");
    } else if (r == 2) {
        // A Windows path: 0x5C as separator beside kanji whose second byte is 0x5C.
        putText(out, "C:\\Users\\");
        asciiWord(out);
        out.push_back('\\');
        put2(out, 0x95, 0x5C);  // 表
        kanji(out);
        out.push_back('\\');
        put2(out, 0x83, 0x5C);  // ソ
        katakana(out);
        putText(out, ".txt");
    } else {
        putText(out, "# ");
        prose(out, 4 + random_.below(10));
    }
}

void Generator::halfKanaLine(std::vector<unsigned char>& out) {
    std::uint32_t count = 2 + random_.below(8);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (random_.chance(70)) {
            halfKana(out);
        } else {
            asciiNumber(out);
        }
        // The separator follows each item, the last one included, so these lines have a space or
        // tab before the line end.
        out.push_back(random_.chance(80) ? ' ' : '\t');
    }
}

void Generator::lineEnd(std::vector<unsigned char>& out) {
    // Out of 1000 lines about 930 end in CR LF, 55 in LF, 10 in a lone CR and 5 in CR CR LF.
    std::uint32_t r = random_.below(1000);
    if (r < 930) {
        put2(out, '\r', '\n');
    } else if (r < 985) {
        out.push_back('\n');
    } else if (r < 995) {
        out.push_back('\r');  // a lone CR: text mode keeps it, the line goes on
    } else {
        out.push_back('\r');
        put2(out, '\r', '\n');
    }
}

void Generator::appendLine(std::vector<unsigned char>& out) {
    // out may already hold earlier text, so the length of this line is measured from here.
    std::size_t start = out.size();
    std::uint32_t r = random_.below(100);
    if (r < 52) {
        prose(out, 3 + random_.below(22));
    } else if (r < 67) {
        std::uint32_t fields = 3 + random_.below(8);
        for (std::uint32_t i = 0; i < fields; ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            field(out);
        }
    } else if (r < 77) {
        std::uint32_t fields = 2 + random_.below(7);
        for (std::uint32_t i = 0; i < fields; ++i) {
            if (i > 0) {
                // Mostly one tab; otherwise two or three in a row, which leave empty columns.
                std::uint32_t n = random_.chance(80) ? 1 : 2 + random_.below(2);
                out.insert(out.end(), n, '\t');
            }
            field(out);
        }
    } else if (r < 85) {
        codeLine(out);
    } else if (r < 89) {
        halfKanaLine(out);
    } else if (r < 96) {
        // an empty line
    } else {
        // Longer than one piece: 319 to about 1500 bytes before the line end.
        std::size_t want = 319 + random_.below(1200);
        // Stops at the first token that reaches want, so the line can run past it by part of a
        // token.
        while (out.size() - start < want) {
            token(out);
        }
    }
    // The 3 bytes held back are room for the longest line end, CR CR LF. With them a line stays
    // within kLongestLine, which the buffer reserved in generate() counts on.
    if (out.size() - start > kLongestLine - 3) {
        out.resize(start + kLongestLine - 3);
        // Never leave a lead byte without its second byte at the cut.
        std::size_t i = start;
        // A byte such as 0x83 can be a lead or a second byte, so the last byte alone does not
        // tell. The walk goes character by character from the line start, which is always a
        // character boundary.
        while (i < out.size()) {
            unsigned char b = out[i];
            const bool lead = sjis::isLeadByte(b);
            if (lead && i + 1 == out.size()) {
                // A lead byte in last place has lost its partner; a space takes its place and
                // keeps the length.
                out.back() = ' ';
                break;
            }
            i += lead ? 2 : 1;
        }
    }
    lineEnd(out);
}

void generate(std::uint64_t seed, std::uint64_t size,
              const std::function<void(const unsigned char*, std::size_t)>& write) {
    constexpr std::size_t kChunk = 1 << 20;
    Generator generator(seed);
    std::vector<unsigned char> buffer;
    // Before a line is added the buffer holds less than kChunk, and a line is at most
    // kLongestLine, so it never has to grow.
    buffer.reserve(kChunk + Generator::kLongestLine);
    std::vector<unsigned char> line;
    line.reserve(Generator::kLongestLine);
    std::uint64_t left = size;
    // Whole lines while they fit; near the end a line that does not fit is made anew a few
    // times, so that the ASCII filler below stays short.
    for (int misses = 0; left > 0 && misses < 16;) {
        line.clear();
        generator.appendLine(line);
        // A line of exactly left bytes is taken and leaves no filler. A refused line has used up
        // its draws, so the next attempt is a different one.
        if (line.size() > left) {
            ++misses;
            continue;
        }
        buffer.insert(buffer.end(), line.begin(), line.end());
        left -= line.size();
        // Chunks are cut only between lines, so a chunk is between 1 MiB and one line more, and no
        // character is split across two calls.
        if (buffer.size() >= kChunk) {
            write(buffer.data(), buffer.size());
            buffer.clear();
        }
    }
    // The rest: ASCII letters and spaces, ending in CR LF.
    Random random(seed ^ 0x5A5A5A5A5A5A5A5AULL);
    for (std::uint64_t i = 0; i < left; ++i) {
        unsigned char b;
        // With left = 5 this gives three letters or spaces, CR at i = 3 and LF at i = 4. With left
        // = 1 there is no room for the pair, and the one byte is a letter or a space.
        if (left >= 2 && i + 2 == left) {
            b = '\r';
        } else if (left >= 2 && i + 1 == left) {
            b = '\n';
        } else {
            b = random.chance(15) ? ' ' : static_cast<unsigned char>('a' + random.below(26));
        }
        buffer.push_back(b);
    }
    if (!buffer.empty()) {
        write(buffer.data(), buffer.size());
    }
}

std::vector<unsigned char> make(std::uint64_t seed, std::size_t size) {
    std::vector<unsigned char> out;
    out.reserve(size);
    // The bytes are copied during the call because generate() clears and reuses its buffer
    // afterwards. The reserved size is exactly what arrives.
    generate(seed, size, [&out](const unsigned char* data, std::size_t n) {
        out.insert(out.end(), data, data + n);
    });
    return out;
}

}  // namespace quelfin::corpus
