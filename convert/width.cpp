/*
 * Converts Shift-JIS characters between half and full width through two look-up tables. The
 * constructor starts both tables as the identity and overwrites the entries of the groups that are
 * switched on, so convert needs no knowledge of the options. Only a half-width katakana letter
 * needs more than its own entry: convert looks at the byte after it and asks joinVoicedMark for a
 * combined letter. The tables stay fixed after construction, and a call changes only the scratch
 * buffer.
 */
#include "convert/width.h"

#include <algorithm>

#include "convert/mbc.h"
#include "convert/sjis.h"

namespace quelfin {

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
    // This pair cannot use the arithmetic below: ｳ widens to ウ 0x8345, and the next code, 0x8346,
    // is ェ.
    if (letter == 0xB3 && mark == kVoicedMark) {  // ｳﾞ
        return 0x8394;                            // ヴ
    }
    std::uint16_t full = mbc::mbbtombc(letter);
    if (highByte(full) != 0x83) {  // ｰ
        return 0;
    }
    // A voiced letter directly follows its plain one, and a semi-voiced letter comes one later: ﾊ
    // gives ハ 0x836E, then バ 0x836F and パ 0x8370. The table check is made on the resulting code,
    // so a letter that takes no such mark falls through to 0.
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
        single_[b] = {1, {static_cast<unsigned char>(b), 0}};
    }
    for (std::size_t i = 0; i < lead_.size(); ++i) {
        // The index is the code minus 0x8100, so entry 0x1A0 stands for 0x82A0. The look-ups below
        // rely on this layout, and codes outside 0x8100 to 0x83FF have no entry.
        lead_[i] = {2, {static_cast<unsigned char>(0x81 + i / 256), static_cast<unsigned char>(i)}};
    }
    auto toSingle = [this](std::uint16_t code, unsigned char single) {
        lead_[code - 0x8100] = {1, {single, 0}};
    };
    auto toDouble = [this](unsigned char single, std::uint16_t code) {
        single_[single] = {2, {highByte(code), lowByte(code)}};
    };
    // Kana to half width: the unvoiced letter, then the mark the voiced-kana tables call for.
    auto kanaToHalf = [this](std::uint16_t first, std::uint16_t last, sjis::Script script,
                             bool marks) {
        for (std::uint16_t code = first; code <= last; ++code) {
            std::uint16_t half = mbc::mbctombb(code);
            // A code without a half-width form comes back unchanged and keeps its identity entry.
            if (half == code) {
                continue;
            }
            Output& e = lead_[code - 0x8100];
            e = {1, {lowByte(half), 0}};
            if (marks && sjis::isVoiced(script, lowByte(code))) {
                e = {2, {lowByte(half), kVoicedMark}};
            } else if (marks && sjis::isSemiVoiced(script, lowByte(code))) {
                e = {2, {lowByte(half), kSemiVoicedMark}};
            }
        }
    };

    if (o.hiragana == 1 || o.hiragana == 2) {
        kanaToHalf(0x829F, 0x82F1, sjis::Script::kHiragana, o.hiragana == 1);
    }

    if (o.katakana == 1) {
        // The range stops before the marks 0xDE and 0xDF, so a mark that joins no letter is not
        // touched by this group. The entry holds the plain full-width letter, which convert uses
        // when no mark joins.
        for (unsigned char b = 0xA6; b <= 0xDD; ++b) {
            std::uint16_t full = mbc::mbbtombc(b);
            if (full != b) {
                single_[b] = {kJoin, {highByte(full), lowByte(full)}};
            }
        }
    } else if (o.katakana == 2 || o.katakana == 3) {
        toSingle(0x815B, 0xB0);  // ー ｰ
        kanaToHalf(0x8340, 0x8393, sjis::Script::kKatakana, o.katakana == 2);
    }

    if (o.letters == 1) {
        for (unsigned char b = 0x41; b <= 0x5A; ++b) {
            // 0x41 + 0x821F is 0x8260. Small letters need an offset one higher, since 0x61 must
            // reach 0x8281.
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
        // The counter is an int because an unsigned char would wrap at 255 and the loop would
        // never end.
        for (int b = 0; b < 256; ++b) {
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
        for (int b = 0; b < 256; ++b) {
            auto u = static_cast<unsigned char>(b);
            std::uint16_t full = mbc::mbbtombc(u);
            if (sjis::isOneBytePunct(u) && full != u) {
                toDouble(u, full);
            }
        }
    } else if (o.other == 2) {
        for (std::uint16_t code = 0x8141; code <= 0x81AC; ++code) {
            std::uint16_t half = mbc::mbctombb(code);
            // ー 0x815B is left out because the katakana setting decides about it.
            if (mbc::ismbcsymbol(code) && code != 0x815B && half != code) {
                toSingle(code, lowByte(half));
            }
        }
    }

    buffer_.resize(2 * (kPieceLimit + 1) + 2);
}

void WidthTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    // No entry gives more than two bytes for each byte read, and a joined letter and mark give two
    // for two, so 2 * n bytes hold the whole output.
    if (buffer_.size() < 2 * n + 2) {
        buffer_.resize(2 * n + 2);
    }
    unsigned char* o = buffer_.data();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = piece[i];
        if (sjis::isLeadByte(b)) {
            if (i + 1 == n) {
                *o++ = b;
                break;
            }
            if (b <= 0x83) {
                const Output& e = lead_[static_cast<std::size_t>(b - 0x81) << 8 | piece[i + 1]];
                o[0] = e.bytes[0];
                o[1] = e.bytes[1];
                o += e.len;
            } else {
                o[0] = b;
                o[1] = piece[i + 1];
                o += 2;
            }
            i += 2;
            continue;
        }
        const Output& e = single_[b];
        // Both bytes are stored whatever the length; after a one-byte result the next character
        // overwrites the spare one.
        o[0] = e.bytes[0];
        o[1] = e.bytes[1];
        if (e.len == kJoin) {
            // A letter that ends the piece has no following byte to test and takes its plain
            // full-width form.
            if (i + 1 < n && sjis::isVoicingMark(piece[i + 1])) {
                std::uint16_t joined = joinVoicedMark(b, piece[i + 1]);
                if (joined != 0) {
                    o[0] = highByte(joined);
                    o[1] = lowByte(joined);
                    // This steps over the mark, and the increment at the end of the loop steps
                    // over the letter.
                    ++i;
                }
            }
            o += 2;
        } else {
            o += e.len;
        }
        ++i;
    }
    out.write(buffer_.data(), static_cast<std::size_t>(o - buffer_.data()));
}

}  // namespace quelfin
