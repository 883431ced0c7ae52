// The fast walks of the transforms against plain character-by-character walks written straight
// from the rules, on random byte strings rich in lead bytes, kana, voicing marks and symbols: short
// ones, and long ones of runs that cross the 64-byte blocks of the walks; under every instruction
// set the vector code is compiled for.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "support/bytes.h"
#include "support/charstarts.h"
#include "support/targets.h"
#include "text/charwalk.h"
#include "text/mbc.h"
#include "text/sjis.h"
#include "transformcase.h"

namespace quelfin::test {
namespace {

using sjis::isLeadByte;

// Writes the high byte first, as the text stores it: 0x8143 becomes 81 43, while 0x2C stays one
// byte. A code of 0 still writes one NUL byte.
void put(std::string& out, std::uint16_t code) {
    if (code > 0xFF) {
        out += static_cast<char>(code >> 8);
    }
    out += static_cast<char>(code & 0xFF);
}

// The rules as one chain of tests, where the first match wins and a setting without a branch falls
// through to the plain copy. Setting 1 widens and 2 narrows for katakana, letters, digits and
// other, but hiragana is narrowed by both 1 and 2. Hiragana 1 and katakana 2 keep the voicing
// marks as separate bytes; hiragana 2 and katakana 3 drop them.
std::string referenceWidth(const std::string& s, const WidthOptions& o) {
    std::string out;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = at(i);
        bool hasNext = i + 1 < s.size();
        // On the last byte the missing second byte counts as 0. A lone 0x82 then gives 0x8200,
        // which lies outside the double-byte ranges tested below, so it ends in the plain copy and
        // i does not run past the end.
        auto code = static_cast<std::uint16_t>(b << 8 | (hasNext ? at(i + 1) : 0));
        unsigned char second = hasNext ? at(i + 1) : 0;
        // Writes the one-byte letter and, if marks are wanted, 0xDE or 0xDF after it, so two bytes
        // in give one or two bytes out. It also moves i, so a caller must not advance again.
        auto half = [&](sjis::Script script, bool marks) {
            out += static_cast<char>(mbc::mbctombb(code) & 0xFF);
            if (marks && sjis::isVoiced(script, second)) {
                out += '\xDE';
            } else if (marks && sjis::isSemiVoiced(script, second)) {
                out += '\xDF';
            }
            i += 2;
        };
        // The second test leaves out characters inside the range that have no one-byte form: for
        // them mbctombb hands the code back unchanged, and they are copied.
        bool isHira = code >= 0x829F && code <= 0x82F1 && mbc::mbctombb(code) != code;
        bool isKata = code >= 0x8340 && code <= 0x8393 && mbc::mbctombb(code) != code;
        if ((o.hiragana == 1 || o.hiragana == 2) && isHira) {
            half(sjis::Script::kHiragana, o.hiragana == 1);
        } else if (o.katakana == 1 && sjis::isKanaLetter(b)) {
            // A result of 0 means the two bytes do not join. B6 DE gives 0x834B and uses up both
            // bytes; B6 before anything else gives 0x834A and uses one, leaving the next byte for
            // its own turn.
            std::uint16_t joined = hasNext ? joinVoicedMark(b, second) : 0;
            put(out, joined != 0 ? joined : mbc::mbbtombc(b));
            i += joined != 0 ? 2 : 1;
        } else if ((o.katakana == 2 || o.katakana == 3) && code == 0x815B) {
            out += '\xB0';
            i += 2;
        } else if ((o.katakana == 2 || o.katakana == 3) && isKata) {
            half(sjis::Script::kKatakana, o.katakana == 2);
        } else if (o.letters == 1 && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) {
            // The two offsets differ by one because six codes lie between Z and a in ASCII, but
            // seven between 0x8279 and 0x8281. So 'A' 0x41 + 0x821F is 0x8260, and 'a' 0x61 +
            // 0x8220 is 0x8281.
            put(out, static_cast<std::uint16_t>(b + (b <= 'Z' ? 0x821F : 0x8220)));
            ++i;
        } else if (o.letters == 2 &&
                   ((code >= 0x8260 && code <= 0x8279) || (code >= 0x8281 && code <= 0x829A))) {
            // The same offsets backwards: 0x8279 - 0x821F is 0x5A, 'Z', and 0x8281 - 0x8220 is
            // 0x61, 'a'.
            out += static_cast<char>(code - (code <= 0x8279 ? 0x821F : 0x8220));
            i += 2;
        } else if (o.digits == 1 && b >= '0' && b <= '9') {
            put(out, mbc::mbbtombc(b));
            ++i;
        } else if (o.digits == 2 && code >= 0x824F && code <= 0x8258) {
            out += static_cast<char>(mbc::mbctombb(code));
            i += 2;
        } else if (o.other == 1 && sjis::isOneBytePunct(b)) {
            put(out, mbc::mbbtombc(b));
            ++i;
        } else if (o.other == 2 && mbc::ismbcsymbol(code) && code != 0x815B &&
                   mbc::mbctombb(code) != code) {
            // The long vowel mark 0x815B is shut out of this branch because it belongs to the
            // katakana setting: with other at 2 and katakana at 0 it stays double-byte.
            out += static_cast<char>(mbc::mbctombb(code));
            i += 2;
        } else {
            // Copying both bytes of an unconverted character keeps its trail byte from being read
            // as a character: the 0x5C of 955C must not reach the symbol test. A lead byte with
            // nothing after it is copied alone.
            std::size_t len = isLeadByte(b) && hasNext ? 2 : 1;
            out += s.substr(i, len);
            i += len;
        }
    }
    return out;
}

// Setting 1 widens a group, 2 narrows it, and other values leave it alone. Groups are tried in
// table order for each position, and the first pair that matches decides.
std::string referenceSymbol(const std::string& s, const std::array<int, 7>& settings) {
    std::string out;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = at(i);
        bool done = false;
        for (std::size_t g = 0; g < 7 && !done; ++g) {
            for (const SymbolPair& p : symbolGroups()[g]) {
                // Looks at the raw input byte before, even if that byte is the trail of a finished
                // character. In 83 81 2C the 0x81 is a trail byte, yet it keeps the comma from
                // converting; in 83 41 2C the comma converts. The first byte of a piece has
                // nothing before it, so it can convert.
                bool leadBefore = i > 0 && isLeadByte(at(i - 1));
                if (settings[g] == 1 && !isLeadByte(b) && !leadBefore && b == p.single) {
                    put(out, p.dbl);
                    i += 1;
                    done = true;
                    // The break leaves the pair loop and done ends the group loop. Both must stop
                    // here, since i has moved on while b still holds the byte just converted.
                    break;
                }
                if (settings[g] == 2 && i + 1 < s.size() && b == (p.dbl >> 8) &&
                    at(i + 1) == (p.dbl & 0xFF)) {
                    out += static_cast<char>(p.single);
                    i += 2;
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            std::size_t len = isLeadByte(b) && i + 1 < s.size() ? 2 : 1;
            out += s.substr(i, len);
            i += len;
        }
    }
    return out;
}

// Case and kana: each character through a function of its code.
template <typename Map>
std::string referenceByCharacter(const std::string& s, Map map) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // A double-byte character goes to map as one code, high byte first, and one-byte
        // characters go as they are. A lead byte that ends the string is half a character and is
        // copied without asking map.
        if (isLeadByte(b) && i + 1 < s.size()) {
            put(out,
                map(static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(s[i + 1]))));
            i += 2;
        } else {
            put(out, isLeadByte(b) ? b : map(b));
            ++i;
        }
    }
    return out;
}

// The column is the caller's variable and survives the call, so successive pieces of one line can
// be checked against a transform that remembers its column. It counts bytes, so a double-byte
// character takes two; only LF sets it back to 0, and CR counts as one.
std::string referenceTabs(const std::string& s, std::int64_t width, std::int64_t& column) {
    std::string out;
    for (char c : s) {
        if (c == '\t' && width >= 1) {
            // Fills up to the next stop: width 4 at column 6 gives 2 spaces and column 8. A tab
            // standing on a stop gets a full width, so n is at least 1. The width test above also
            // keeps a 0 out of the division.
            std::int64_t n = width - column % width;
            out.append(static_cast<std::size_t>(n), ' ');
            column += n;
        } else {
            out += c;
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

// Random bytes, most of them from the ranges where the rules differ.
std::string randomText(std::mt19937& rng, std::size_t n) {
    static const unsigned char kInteresting[] = {
        0x81, 0x82, 0x83, 0x88, 0x95, 0xE0, 0xFC, 0x40, 0x41, 0x4B, 0x5B, 0x5C, 0x60, 0x61,
        0x7A, 0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xA1, 0xA5, 0xA6, 0xB0, 0xB3, 0xB6, 0xCA, 0xDC,
        0xDD, 0xDE, 0xDF, 0xF1, 0xFD, 0x00, 0x09, 0x0A, 0x0D, 0x20, 0x2C, 0x30, 0x22, 0x40};
    std::string s(n, '\0');
    for (char& c : s) {
        // One draw serves both choices: the low two bits pick a uniform byte one time in four, and
        // the bits from 8 up select the byte or the table entry.
        const auto r = static_cast<std::uint32_t>(rng());
        c = static_cast<char>(r % 4 == 0 ? (r >> 8) & 0xFF
                                         : kInteresting[(r >> 8) % std::size(kInteresting)]);
    }
    return s;
}

// The width and symbol transforms of each of the options, built once for many pieces: a table
// transform keeps nothing from one piece to the next, and building its tables is what costs.
std::vector<std::unique_ptr<WidthTransform>> widthTransforms(
    std::span<const WidthOptions> options) {
    std::vector<std::unique_ptr<WidthTransform>> made;
    for (const WidthOptions& o : options) {
        // Keeps the order of the options, as expectPlainWalks pairs transform k with options k.
        made.push_back(std::make_unique<WidthTransform>(o));
    }
    return made;
}

std::vector<std::unique_ptr<SymbolTransform>> symbolTransforms(
    std::span<const std::array<int, 7>> settings) {
    std::vector<std::unique_ptr<SymbolTransform>> made;
    for (const auto& s : settings) {
        made.push_back(std::make_unique<SymbolTransform>(s));
    }
    return made;
}

// Every transform on piece s against its plain walk: the width and symbol transforms built for
// the options beside them, case and kana both ways.
void expectPlainWalks(const std::string& s, std::span<const WidthOptions> widthOptions,
                      const std::vector<std::unique_ptr<WidthTransform>>& widths,
                      std::span<const std::array<int, 7>> symbolSettings,
                      const std::vector<std::unique_ptr<SymbolTransform>>& symbols) {
    // A failing ASSERT returns from this function alone, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their own loops too. It also obliges the function to return
    // void.
    for (std::size_t k = 0; k < widthOptions.size(); ++k) {
        const WidthOptions& o = widthOptions[k];
        ASSERT_EQ(toHex(applyPiece(*widths[k], s)), toHex(referenceWidth(s, o)))
            << o.hiragana << o.katakana << o.letters << o.digits << o.other;
    }
    for (std::size_t k = 0; k < symbolSettings.size(); ++k) {
        ASSERT_EQ(toHex(applyPiece(*symbols[k], s)), toHex(referenceSymbol(s, symbolSettings[k])));
    }
    // Mode 0 is checked against mbctoupper and 1 against mbctolower; for kana, 0 goes with
    // mbctohira and 1 with mbctokata.
    CaseTransform upper(0), lower(1);
    ASSERT_EQ(toHex(applyPiece(upper, s)), toHex(referenceByCharacter(s, mbc::mbctoupper)));
    ASSERT_EQ(toHex(applyPiece(lower, s)), toHex(referenceByCharacter(s, mbc::mbctolower)));
    KanaTransform toHira(0), toKata(1);
    ASSERT_EQ(toHex(applyPiece(toHira, s)), toHex(referenceByCharacter(s, mbc::mbctohira)));
    ASSERT_EQ(toHex(applyPiece(toKata, s)), toHex(referenceByCharacter(s, mbc::mbctokata)));
}

TEST(Reference, TransformsAgreeWithPlainWalks) {
    test::forEachTestedTarget([&](const std::string& target) {
        SCOPED_TRACE(target);
        // Seeded inside the callback, so each target gets the same strings and a failure under one
        // can be compared with the others.
        std::mt19937 rng(20260101);
        // The fields are hiragana, katakana, letters, digits and other. The mixed rows turn on
        // opposite directions together, so {2, 3, 1, 2, 1} widens letters while it narrows digits,
        // and a converted character can stand next to one going the other way.
        const WidthOptions widthOptions[] = {
            {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {2, 3, 1, 2, 1}, {1, 2, 2, 1, 2}, {0, 1, 0, 0, 2}};
        const std::array<int, 7> symbolSettings[] = {{1, 1, 1, 1, 1, 1, 1},
                                                     {2, 2, 2, 2, 2, 2, 2},
                                                     {1, 2, 1, 2, 1, 2, 1},
                                                     {2, 1, 2, 1, 2, 1, 2}};
        // Built inside the callback too, so that the construction of the tables runs under the
        // target being tested.
        const auto widths = widthTransforms(widthOptions);
        const auto symbols = symbolTransforms(symbolSettings);
        for (int round = 0; round < 3000; ++round) {
            // Lengths run from 1 to 40 bytes, less than one 64-byte block; the long texts have
            // their own test below.
            std::string s = randomText(rng, 1 + rng() % 40);
            SCOPED_TRACE(toHex(s));
            ASSERT_NO_FATAL_FAILURE(
                expectPlainWalks(s, widthOptions, widths, symbolSettings, symbols));
        }
    });
}

// Random text of runs, each of one kind of bytes and 1 to 80 bytes long: lead-range bytes only,
// katakana, hiragana or full-width letters as characters, ASCII letters, half-width kana with
// voicing marks, or any bytes. Pieces start anywhere in the runs.
std::string runText(std::mt19937& rng, std::size_t n) {
    static const unsigned char kLeadRange[] = {0x81, 0x82, 0x83, 0x88, 0x9F, 0xE0, 0xFC};
    std::string s;
    auto pick = [&](std::uint32_t below) { return static_cast<std::uint32_t>(rng() % below); };
    while (s.size() < n) {
        const std::uint32_t kind = pick(6);
        const std::size_t len = 1 + pick(80);
        // len counts characters, not bytes, so a run of double-byte characters can be 160 bytes
        // long. A run of an odd number of lead bytes, read from its own start, takes the first
        // byte of the next run as a trail byte and shifts the pairing after it.
        for (std::size_t k = 0; k < len; ++k) {
            unsigned char a = 0;
            unsigned char b = 0;
            switch (kind) {
                case 0:
                    a = kLeadRange[pick(std::size(kLeadRange))];
                    break;
                case 1:  // katakana, 0x837F and ヴ ヵ ヶ among them
                    a = 0x83;
                    // Trail bytes 0x40 to 0x96. This goes past 0x8393, where the katakana range of
                    // the width rules ends, so codes just outside it are tried as well.
                    b = static_cast<unsigned char>(0x40 + pick(0x57));
                    break;
                case 2:  // hiragana and full-width letters and digits
                    a = 0x82;
                    b = static_cast<unsigned char>(0x4F + pick(0xF1 - 0x4F + 1));
                    break;
                case 3:
                    a = static_cast<unsigned char>((pick(2) != 0 ? 'a' : 'A') + pick(26));
                    break;
                case 4:
                    // One time in three a voicing mark, 0xDE or 0xDF, otherwise a byte from 0xA1
                    // to 0xDD, so marks follow letters, other marks and the start of a run.
                    a = static_cast<unsigned char>(pick(3) == 0 ? 0xDE + pick(2)
                                                                : 0xA1 + pick(0x3D));
                    break;
                default:
                    a = static_cast<unsigned char>(pick(256));
                    break;
            }
            s += static_cast<char>(a);
            // Zero stands for no second byte. That is unambiguous because the two kinds that set b
            // start at 0x40 and 0x4F; a NUL of the last kind is in a and has been added already.
            if (b != 0) {
                s += static_cast<char>(b);
            }
        }
    }
    // The loop checks the size between runs and overshoots, so the text is cut back to n bytes.
    // The cut may leave a lead byte alone at the end, which is a case worth having.
    s.resize(n);
    return s;
}

TEST(Reference, CharacterStartsAgreeWithTheCharacterWalk) {
    std::mt19937 rng(64);
    std::vector<std::string> texts;
    // The texts are made once, before the targets, so all of them see the same input. The first
    // 100 have the lengths 1 to 100 in turn, which takes in each position around the first 64-byte
    // border.
    for (int round = 0; round < 2000; ++round) {
        texts.push_back(
            runText(rng, round < 100 ? 1 + static_cast<std::size_t>(round) : 1 + rng() % 400));
    }
    test::forEachTestedTarget([&](const std::string& target) {
        SCOPED_TRACE(target);
        for (const std::string& s : texts) {
            // One bit per byte of text, rounded up to whole words: 64 bytes need one word, 65 need
            // two.
            std::vector<std::uint64_t> starts((s.size() + 63) / 64);
            test::characterStarts(reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                                  starts.data());
            std::size_t next = 0;  // where the walk's next character starts
            for (std::size_t i = 0; i < s.size(); ++i) {
                const bool isStart = i == next;
                if (isStart) {
                    // A lead byte at the very end moves next beyond the text, which is harmless,
                    // as the loop stops before reaching it.
                    next += isLeadByte(static_cast<unsigned char>(s[i])) ? 2u : 1u;
                }
                // Bit i % 64 of word i / 64, lowest bit first: byte 70 is bit 6 of word 1. The
                // shift binds looser than % and tighter than &, so the expression needs no more
                // brackets.
                ASSERT_EQ((starts[i / 64] >> i % 64 & 1) != 0, isStart) << toHex(s) << " at " << i;
            }
            // Bits beyond the text must be zero: for 70 bytes the last word shifted by 6 has to be
            // 0. With a multiple of 64 there are no spare bits, and a shift by 0 would test the
            // real ones.
            if (s.size() % 64 != 0) {
                ASSERT_EQ(starts.back() >> s.size() % 64, 0u) << toHex(s);
            }
        }
    });
}

TEST(Reference, LongTextsAgreeWithPlainWalks) {
    test::forEachTestedTarget([&](const std::string& target) {
        SCOPED_TRACE(target);
        std::mt19937 rng(20261220);
        // Besides the full and mixed rows there are rows with few settings on, such as katakana 1
        // alone, so long stretches must also pass unchanged between conversions.
        const WidthOptions widthOptions[] = {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {2, 3, 1, 2, 1},
                                             {1, 2, 2, 1, 2}, {0, 1, 0, 0, 0}, {0, 0, 2, 2, 0}};
        const std::array<int, 7> symbolSettings[] = {{1, 1, 1, 1, 1, 1, 1},
                                                     {2, 2, 2, 2, 2, 2, 2},
                                                     {1, 2, 1, 2, 1, 2, 1},
                                                     {0, 0, 0, 0, 0, 1, 0}};
        // One below, at and one above one and two 64-byte blocks, then the piece limit of the line
        // stage and one more. The first 80 rounds go through the eight lengths ten times; later
        // rounds take random lengths up to 700.
        const std::size_t kLengths[] = {63, 64, 65, 127, 128, 129, 318, 319};
        const auto widths = widthTransforms(widthOptions);
        const auto symbols = symbolTransforms(symbolSettings);
        for (int round = 0; round < 600; ++round) {
            const std::size_t n =
                round < 80 ? kLengths[static_cast<std::size_t>(round) % std::size(kLengths)]
                           : 1 + static_cast<std::size_t>(rng() % 700);
            const std::string s = runText(rng, n);
            SCOPED_TRACE(toHex(s));
            ASSERT_NO_FATAL_FAILURE(
                expectPlainWalks(s, widthOptions, widths, symbolSettings, symbols));
        }
    });
}

TEST(Reference, TabColumnsAgreeAcrossRandomPieces) {
    test::forEachTestedTarget([&](const std::string& target) {
        SCOPED_TRACE(target);
        std::mt19937 rng(7);
        for (std::int32_t width : {1, 3, 4, 8, 13}) {
            // Transform and column both live through the 2000 pieces, so an error in the column
            // carried over shows up at a later tab. ASSERT_EQ evaluates its arguments once, which
            // matters here because both calls advance their state.
            TabExpandTransform t(width);
            std::int64_t column = 0;
            for (int round = 0; round < 2000; ++round) {
                std::string s = randomText(rng, 1 + rng() % 30);
                SCOPED_TRACE(toHex(s));
                ASSERT_EQ(toHex(applyPiece(t, s)), toHex(referenceTabs(s, width, column))) << width;
            }
        }
    });
}

TEST(Reference, TabColumnsAgreeAcrossLongPieces) {
    test::forEachTestedTarget([&](const std::string& target) {
        SCOPED_TRACE(target);
        std::mt19937 rng(8);
        // The tab is listed twice to make it twice as likely. 0x82 and 0xA0 are drawn separately
        // and so often stand without a partner; the column counts them as one byte each.
        const char kBytes[] = {'\t', '\t', '\n', 'a', 'b', ' ', '\r', '\x82', '\xA0'};
        // Width 1000 is more than the longest piece of 700 bytes, so the distance to a stop often
        // depends on columns gathered in earlier pieces.
        for (std::int32_t width : {1, 3, 4, 8, 13, 1000}) {
            TabExpandTransform t(width);
            std::int64_t column = 0;
            for (int round = 0; round < 150; ++round) {
                std::string s(1 + rng() % 700, 'x');
                for (char& c : s) {
                    c = rng() % 3 == 0 ? kBytes[rng() % std::size(kBytes)] : c;
                }
                SCOPED_TRACE(toHex(s));
                ASSERT_EQ(toHex(applyPiece(t, s)), toHex(referenceTabs(s, width, column))) << width;
            }
        }
    });
}

}  // namespace
}  // namespace quelfin::test
