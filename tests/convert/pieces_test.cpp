// Every transform through the real line stage: lines around the piece limit, a double-byte
// character cut by it, a voicing mark first in the next piece, and the text handed over in
// writes of any size, under every instruction set of the vector code.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "engine/stages.h"
#include "support/bytes.h"
#include "support/targets.h"
#include "text/charwalk.h"

namespace quelfin::test {
namespace {

using Factory = std::function<std::unique_ptr<PieceTransform>()>;

// Captures the arguments by value, so a factory outlives this call and can be run again and again,
// giving a fresh transform on each run. That matters for transforms that carry state between
// pieces, such as the tab column, and it puts construction inside the target callback of the
// tests, not where the case table is written.
template <typename T, typename... Args>
Factory make(Args... args) {
    return [=] { return std::make_unique<T>(args...); };
}

// The output of text pushed through a line stage in writes of chunk bytes.
std::string throughLineStage(const Factory& factory, const std::string& text, std::size_t chunk) {
    // The stage is declared last and so destroyed first, before the sink and the transform it was
    // given.
    auto transform = factory();
    MemorySink sink;
    LineStage stage(*transform, sink);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    // chunk must not be 0, or the loop would not advance. The last write is cut to what is left: 5
    // bytes in writes of 3 go out as 3 and 2. Empty text makes no write at all and goes straight
    // to finish.
    for (std::size_t i = 0; i < text.size(); i += chunk) {
        stage.write(data + i, std::min(chunk, text.size() - i));
    }
    // Has to come before the sink is read: text that ends without LF, such as the case ending in a
    // lone 0x82, is expected in the output too.
    stage.finish();
    return std::string(sink.bytes.begin(), sink.bytes.end());
}

// Writes of 1 byte split every double-byte character, 3 shifts the split from character to
// character, 317 to 319 lie around the piece limit of 318 bytes, and 1 << 20 hands over these
// texts in one write.
const std::size_t kChunks[] = {1, 2, 3, 317, 318, 319, 1 << 20};

std::string times(std::size_t n, const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Holds a factory and not a transform, because a case runs once per write size and must start
// without state from the run before. Both texts are raw bytes.
struct EdgeCase {
    const char* name;
    Factory transform;
    std::string in;
    std::string want;
};

// The cut cases work by what half a character would turn into. After 317 letters the 0x95 of 表 is
// byte 318 and its 0x5C would open the next piece; taken alone, 0x5C is a one-byte symbol that
// width other 1 would widen. Likewise the 0x43 of ， is the letter C, which lower case would turn
// into 0x63.
TEST(Pieces, EdgesOfThePieceLimit) {
    test::forEachTestedTarget([&](const std::string& target) {
        SCOPED_TRACE(target);
        // One byte short of the limit: the next byte appended is the last that fits, and the one
        // after it belongs to the next piece. So 317 letters and 0xB6 fill a piece and leave 0xDE
        // outside, while 316 letters keep both together and they join to 0x834B.
        const std::string a317(317, 'a');
        const EdgeCase cases[] = {
            {"317 letters and LF: one piece", make<WidthTransform>(WidthOptions{0, 0, 1, 0, 0}),
             a317 + "\n", times(317, hex("8281")) + "\n"},
            {"318 letters and LF: two pieces", make<WidthTransform>(WidthOptions{0, 0, 1, 0, 0}),
             a317 + "a\n", times(318, hex("8281")) + "\n"},
            {"319 letters and LF", make<WidthTransform>(WidthOptions{0, 0, 1, 0, 0}), a317 + "aa\n",
             times(319, hex("8281")) + "\n"},
            {"表 cut by the limit, width other 1",
             make<WidthTransform>(WidthOptions{0, 0, 0, 0, 1}),
             std::string(317, 'x') + hex("955C 0A"), std::string(317, 'x') + hex("955C 0A")},
            {"表 cut by the limit, width other 2",
             make<WidthTransform>(WidthOptions{0, 0, 0, 0, 2}),
             std::string(317, 'x') + hex("955C 0A"), std::string(317, 'x') + hex("955C 0A")},
            {"表 cut by the limit, symbol group 6",
             make<SymbolTransform>(std::array<int, 7>{0, 0, 0, 0, 0, 1, 0}),
             std::string(317, 'x') + hex("955C 0A"), std::string(317, 'x') + hex("955C 0A")},
            {"， cut by the limit, lower case", make<CaseTransform>(1),
             std::string(317, 'X') + hex("8143 0A"), std::string(317, 'x') + hex("8143 0A")},
            {"ア cut by the limit, to hiragana", make<KanaTransform>(0), a317 + hex("8341 0A"),
             a317 + hex("82A0 0A")},
            {"odd alignment over three pieces, to katakana", make<KanaTransform>(1),
             std::string("a").append(times(400, hex("82A0"))).append("\n"),
             std::string("a").append(times(400, hex("8341"))).append("\n")},
            {"ｶ ends a piece, ﾞ starts the next", make<WidthTransform>(WidthOptions{0, 1, 0, 0, 0}),
             a317 + hex("B6 DE 0A"), a317 + hex("834A DE 0A")},
            {"ｶﾞ inside one piece", make<WidthTransform>(WidthOptions{0, 1, 0, 0, 0}),
             std::string(316, 'a') + hex("B6 DE 0A"), std::string(316, 'a') + hex("834B 0A")},
            {"a lead byte ends the input", make<WidthTransform>(WidthOptions{0, 0, 1, 0, 0}),
             "ab" + hex("82"), hex("8281 8282 82")},
            {"a tab after 318 bytes of one line", make<TabExpandTransform>(4),
             std::string(318, 'a') + "\tb\n\t", std::string(318, 'a') + "  b\n    "},
            {"tab stops after double-byte characters over pieces", make<TabExpandTransform>(8),
             times(200, hex("82A0")) + "\t\n", times(200, hex("82A0")) + "        \n"},
            {"a comma first in the next piece converts",
             make<SymbolTransform>(std::array<int, 7>{1, 0, 0, 0, 0, 0, 0}),
             std::string(316, 'a') + hex("8381 2C 0A"),
             std::string(316, 'a') + hex("8381 8143 0A")},
        };
        // The expected text is the same for all write sizes, since piece borders must follow from
        // the line and not from how the bytes arrive. The tab after 318 letters shows the column
        // crossing a border: 318 % 4 is 2, so it becomes two spaces.
        for (const EdgeCase& c : cases) {
            for (std::size_t chunk : kChunks) {
                SCOPED_TRACE(testing::Message() << c.name << ", writes of " << chunk);
                EXPECT_EQ(toHex(throughLineStage(c.transform, c.in, chunk)), toHex(c.want));
            }
        }
    });
}

// A text of long and short lines mixing every kind of character (no voicing marks, which do
// not join across pieces, and no lead-range trail byte before a one-byte symbol).
std::string mixedText() {
    // None of the double-byte tokens has a trail byte in the lead range, so the byte-before test
    // of the symbol conversion gives the same answer on both sides of a cut. The NUL needs the
    // count constructor, because a literal would give an empty string.
    const std::string tokens[] = {
        "a",         "Z",         "5",         ",",         "\\",        "\t",
        " ",         hex("82A0"), hex("834B"), hex("955C"), hex("8143"), hex("8260"),
        hex("824F"), hex("815B"), hex("B6"),   hex("B0"),   hex("A4"),   std::string(1, '\0'),
        "\r",
    };
    std::string text;
    // A fixed seed keeps the text the same from run to run. The unsigned arithmetic wraps at 32
    // bits by definition, and the shifts below skip the low bits, which repeat with a short period
    // in such a generator.
    std::uint32_t seed = 12345;
    for (int line = 0; line < 40; ++line) {
        seed = seed * 1103515245 + 12345;
        std::size_t length = (seed >> 8) % 900;
        std::string row;
        // A double-byte token can overshoot the length by one byte, so rows reach 900 bytes at
        // most and the longest span several pieces. A length of 0 gives an empty line.
        while (row.size() < length) {
            seed = seed * 1103515245 + 12345;
            row += tokens[(seed >> 16) % std::size(tokens)];
        }
        text += row + "\n";
    }
    return text + "end without LF";
}

TEST(Pieces, PiecewiseEqualsWhole) {
    test::forEachTestedTarget([&](const std::string& target) {
        SCOPED_TRACE(target);
        // For transforms that look at nothing beyond a character, cutting the text into pieces
        // changes nothing: the result equals the transform of the whole text at once. The tab
        // column runs on across the pieces of a line, so tab expansion belongs here too.
        const std::pair<const char*, Factory> transforms[] = {
            {"width all 1 but katakana", make<WidthTransform>(WidthOptions{1, 0, 1, 1, 1})},
            {"width all 2", make<WidthTransform>(WidthOptions{2, 2, 2, 2, 2})},
            {"width hiragana 1, katakana 3", make<WidthTransform>(WidthOptions{1, 3, 0, 0, 0})},
            {"symbol all 2", make<SymbolTransform>(std::array<int, 7>{2, 2, 2, 2, 2, 2, 2})},
            {"upper", make<CaseTransform>(0)},
            {"lower", make<CaseTransform>(1)},
            {"to hiragana", make<KanaTransform>(0)},
            {"to katakana", make<KanaTransform>(1)},
            {"tabs 4", make<TabExpandTransform>(4)},
            {"tabs 7", make<TabExpandTransform>(7)},
        };
        const std::string text = mixedText();
        for (const auto& [name, factory] : transforms) {
            // A separate transform makes the expected text, so its tab column cannot leak into the
            // staged runs, which build their own.
            auto whole = factory();
            MemorySink sink;
            whole->convert(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sink);
            std::string want(sink.bytes.begin(), sink.bytes.end());
            for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
                SCOPED_TRACE(testing::Message() << name << ", writes of " << chunk);
                EXPECT_EQ(throughLineStage(factory, text, chunk), want);
            }
        }
    });
}

}  // namespace
}  // namespace quelfin::test
