// Tab expansion and the tab/comma exchange.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/tabs.h"
#include "support/bytes.h"
#include "transformcase.h"

namespace quelfin::test {
namespace {

// One row per expansion. The pieces of a row go through the same transform, so the column reached
// at the end of one piece is where the next one starts.
struct TabCase {
    const char* name;
    std::int32_t width;
    std::vector<std::string> pieces;  // handed over in turn to one transform
    std::string want;
};

// A tab fills up to the next multiple of the width. "ab\tc" at width 4 stands in column 2 and gets
// two spaces, while a tab already on a stop gets a full four. A width of zero or less passes the
// text through. In the row with 318 letters, 318 % 4 is 2, so the tab in the second piece again
// becomes two spaces.
const TabCase kTabCases[] = {
    {"a tab at the start", 4, {"\t"}, "    "},
    {"after two letters", 4, {"ab\tc"}, "ab  c"},
    {"on a tab stop", 4, {"abcd\t"}, "abcd    "},
    {"two tabs", 4, {"\t\t"}, "        "},
    {"after a double-byte character", 4, {hex("82A0 09")}, hex("82A0 2020")},
    {"after a half-width katakana", 4, {hex("B1 09")}, hex("B1 202020")},
    {"width 8", 8, {"abc\t"}, "abc     "},
    {"before the newline", 4, {"a\t\n"}, "a   \n"},
    {"no tab", 4, {"abc\n"}, "abc\n"},
    {"a lone CR takes one column", 4, {"a\rb\t"}, "a\rb "},
    {"NUL takes one column", 4, {std::string("a\0\t", 3)}, std::string("a\0  ", 4)},
    {"width 1", 1, {"a\t\tb"}, "a  b"},
    {"width 0 leaves tabs", 0, {"a\tb\n"}, "a\tb\n"},
    {"a negative width leaves tabs", -8, {"a\tb\n"}, "a\tb\n"},
    {"the column runs on across the pieces of a line", 4, {"abc", "\tx", "y\t\n"}, "abc xy  \n"},
    {"the column restarts after LF", 4, {"abc\n", "\t"}, "abc\n    "},
    {"a long line cut by the piece limit",
     4,
     {std::string(318, 'a'), "\t\n"},
     std::string(318, 'a') + "  \n"},
    {"a line of many tabs", 10, {std::string(318, '\t')}, std::string(3180, ' ')},
};

TEST(TabExpand, Cases) {
    for (const TabCase& c : kTabCases) {
        SCOPED_TRACE(c.name);
        // A new transform for each row starts at column 0; sharing one would carry the column of
        // the previous row over.
        TabExpandTransform t(c.width);
        std::string out;
        for (const std::string& piece : c.pieces) {
            out += applyPiece(t, piece);
        }
        // Compared as hex so that a failure shows CR, NUL and spaces readably.
        EXPECT_EQ(toHex(out), toHex(c.want));
    }
}

// Counts what it receives: all bytes, the bytes other than spaces, the largest single write.
class CountingSink : public Sink {
public:
    CountingSink() { std::memset(spaces_, ' ', sizeof spaces_); }
    void write(const unsigned char* data, std::size_t n) override {
        total += n;
        largestWrite = std::max(largestWrite, n);
        // Billions of bytes pass through here, so whole blocks are compared with a block of
        // spaces, and bytes are counted one by one only where a block differs.
        for (std::size_t i = 0; i < n; i += sizeof spaces_) {
            std::size_t len = std::min(n - i, sizeof spaces_);
            if (std::memcmp(data + i, spaces_, len) != 0) {
                others += static_cast<std::uint64_t>(std::count_if(
                    data + i, data + i + len, [](unsigned char b) { return b != ' '; }));
            }
        }
    }
    void finish() override {}
    std::uint64_t total = 0, others = 0;
    std::size_t largestWrite = 0;

private:
    unsigned char spaces_[1 << 16];
};

TEST(TabExpand, TheLargestWidthStreams) {
    TabExpandTransform t(INT32_MAX);
    auto counting = std::make_unique<CountingSink>();
    CountingSink& sink = *counting;
    const unsigned char a = 'a', tab = '\t';
    t.convert(&tab, 1, sink);
    // From column 0 the tab writes the full width, 2147483647 spaces.
    EXPECT_EQ(sink.total, std::uint64_t{INT32_MAX});
    t.convert(&a, 1, sink);
    t.convert(&tab, 1, sink);  // column 1 after the first tab stop
    // The letter takes one column and the second tab the remaining 2147483646, which adds up to
    // exactly twice the width.
    EXPECT_EQ(sink.total, 2 * std::uint64_t{INT32_MAX});
    EXPECT_EQ(sink.others, 1u);
    EXPECT_LE(sink.largestWrite, std::size_t{1} << 24) << "spaces go out in chunks";
}

TEST(ByteExchange, OnlyTheOneByteChanges) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every.push_back(static_cast<char>(b));
    }
    for (auto [from, to] : {std::pair{'\t', ','}, std::pair{',', '\t'}}) {
        ByteExchangeTransform t(static_cast<unsigned char>(from), static_cast<unsigned char>(to));
        std::string want = every;
        // The exchange goes one way: the source byte is replaced, and the target byte that was
        // already in the block stays as it is.
        want[static_cast<unsigned char>(from)] = to;
        EXPECT_EQ(toHex(applyBlock(t, every)), toHex(want));
    }
    ByteExchangeTransform tabToComma('\t', ',');
    // The full-width comma 8143 and the half-width A4 are left alone, and 0x1A and NUL do not stop
    // the pass.
    EXPECT_EQ(toHex(applyBlock(tabToComma, hex("09 8143 A4 8141 0D0A 00 1A 2C 09"))),
              toHex(hex("2C 8143 A4 8141 0D0A 00 1A 2C 2C")));
    ByteExchangeTransform commaToTab(',', '\t');
    // Quotes have no meaning here, so the comma inside them becomes a tab as well.
    EXPECT_EQ(toHex(applyBlock(commaToTab, "\"a,b\"\t,")), toHex("\"a\tb\"\t\t"));
}

}  // namespace
}  // namespace quelfin::test
