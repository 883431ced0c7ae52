// The line and block stages behind text-mode reading and writing, at every I/O buffer size and
// under every instruction set of the vector code: the pieces and blocks they cut and hand over,
// against the naive reference.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/stages.h"
#include "engine/textmode.h"
#include "platform/faultinject.h"
#include "platform/file.h"
#include "support/bytes.h"
#include "support/naivetext.h"
#include "support/targets.h"
#include "support/tempdir.h"

namespace quelfin::test {
namespace {

// Records each piece the line stage hands over and copies it on.
class RecordingTransform : public PieceTransform {
public:
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        pieces.emplace_back(reinterpret_cast<const char*>(piece), n);
        out.write(piece, n);
    }
    std::vector<std::string> pieces;
};

struct Cut {
    std::vector<std::string> pieces;
    std::string output;
    std::int32_t count = 0;
};

// Runs raw through a file, text-mode reading, the line stage and text-mode writing.
Cut cutThroughFile(const TempDir& dir, const std::string& raw, std::size_t bufferSize) {
    setIoBufferSize(bufferSize);
    std::string path = dir.write("in.txt", raw);
    File in = File::open(path, OpenMode::Read);
    MemorySink sink;
    RecordingTransform recorder;
    TextEncoder encoder(sink, LineEnds::CrLf);
    LineStage stage(recorder, encoder);
    TextDecoder decoder(stage, LineEnds::CrLf);
    pump(in, decoder);
    setIoBufferSize(256 * 1024);
    EXPECT_TRUE(sink.finished);
    return Cut{recorder.pieces, toString(sink.bytes), stage.pieceCount()};
}

// Each test at one I/O buffer size and under one instruction set of the vector code.
class StagesTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::int64_t>> {
protected:
    void SetUp() override { useTarget(std::get<1>(GetParam())); }
    void TearDown() override { useTarget(0); }
    static std::size_t bufferSize() { return std::get<0>(GetParam()); }
    TempDir dir;
};

TEST_P(StagesTest, PiecesFollowTheTextModeRules) {
    struct Case {
        const char* name;
        std::string raw;
        std::vector<std::size_t> pieceSizes;
    };
    const std::string line317(317, 'a');
    const Case cases[] = {
        {"empty source", "", {}},
        {"317 bytes and CR LF is one piece", line317 + "\r\n", {318}},
        {"318 bytes and LF is two pieces", std::string(318, 'b') + "\n", {318, 1}},
        {"700 bytes and LF", std::string(700, 'c') + "\n", {318, 318, 65}},
        {"1000 bytes and CR LF", std::string(1000, 'd') + "\r\n", {318, 318, 318, 47}},
        {"last line without line feed", "ab\r\ncd", {3, 2}},
        {"lone CR stays", "a\rb\n", {4}},
        {"CR CR LF", "a\r\r\nb", {3, 1}},
        {"CR at the very end", "ab\r", {3}},
        {"NUL and 0x1A are ordinary",
         std::string("a\0b\x1A"
                     "c\n",
                     6) +
             "x",
         {6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cut cut = cutThroughFile(dir, c.raw, bufferSize());
        std::vector<std::size_t> sizes;
        for (const std::string& p : cut.pieces) {
            sizes.push_back(p.size());
        }
        EXPECT_EQ(sizes, c.pieceSizes);
        EXPECT_EQ(cut.count, static_cast<std::int32_t>(c.pieceSizes.size()));
        EXPECT_EQ(cut.output, naive::textWrite(naive::textRead(c.raw)));
    }
}

TEST_P(StagesTest, RandomTextMatchesTheNaiveReader) {
    std::mt19937 rng(static_cast<unsigned>(bufferSize()));
    const char alphabet[] = {'\r', '\n', 'a', '\t', '\0', '\x1A', '\x82', '\xA0', '\x5C'};
    for (int round = 0; round < 20; ++round) {
        std::string raw;
        std::size_t len = rng() % 1500;
        for (std::size_t i = 0; i < len; ++i) {
            // Mostly letters, so that long lines occur.
            raw += (rng() % 4 == 0) ? alphabet[rng() % sizeof alphabet] : 'x';
        }
        Cut cut = cutThroughFile(dir, raw, bufferSize());
        std::string joined;
        for (const std::string& p : cut.pieces) {
            joined += p;
        }
        // No lead byte is ever cut off by the piece limit, so the pieces may differ from the naive
        // ones only where a lead byte was held back; the bytes and the count do not.
        EXPECT_EQ(joined, naive::textRead(raw));
        EXPECT_EQ(cut.count, static_cast<std::int32_t>(naive::pieces(naive::textRead(raw)).size()));
        EXPECT_EQ(cut.output, naive::textWrite(naive::textRead(raw)));
    }
}

TEST_P(StagesTest, PiecesAreExactOnLongLinesOfLeadBytes) {
    // Lines of every length around the piece limit and its multiples, of lead bytes in runs of
    // odd and even length, so that lead bytes are held back again and again, over several
    // pieces of one line and at the ends of the runs the line stage hands over.
    std::mt19937 rng(static_cast<unsigned>(bufferSize()) + 3);
    const char kinds[] = {'\x82', '\x95', 'a', '\x5C', '\xA0'};
    for (int round = 0; round < 12; ++round) {
        std::string raw;
        while (raw.size() < 40000) {
            const std::size_t length = rng() % 4 == 0 ? rng() % 40 : 300 + rng() % 700;
            for (std::size_t k = 0; k < length; ++k) {
                raw += rng() % 8 == 0 ? kinds[rng() % std::size(kinds)] : kinds[round % 2];
            }
            raw += rng() % 3 == 0 ? "\r\n" : "\n";
        }
        if (round % 3 == 0) {
            raw += "\x81";  // a lead byte ends the input
        }
        Cut cut = cutThroughFile(dir, raw, bufferSize());
        const std::string text = naive::textRead(raw);
        const std::vector<std::string> want = naive::transformCalls(text);
        const auto count = static_cast<std::int32_t>(naive::pieces(text).size());
        ASSERT_EQ(cut.pieces.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(toHex(cut.pieces[i]), toHex(want[i])) << "piece " << i;
        }
        EXPECT_EQ(cut.count, count);
        EXPECT_EQ(cut.output, naive::textWrite(naive::textRead(raw)));
    }
}

TEST_P(StagesTest, LeadByteCutByThePieceLimitIsHandedOverWhole) {
    // 317 letters, then 表 (95 5C): the limit falls between its two bytes.
    std::string raw = std::string(317, 'a') + hex("95 5C") + "z\n";
    Cut cut = cutThroughFile(dir, raw, bufferSize());
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[0], std::string(317, 'a'));
    EXPECT_EQ(cut.pieces[1], hex("95 5C") + "z\n");
    EXPECT_EQ(cut.count, 2);

    // A trail byte that looks like a lead byte (メ = 83 81) at the limit is not held back.
    std::string meme = std::string(316, 'a') + hex("83 81") + "\n";
    cut = cutThroughFile(dir, meme, bufferSize());
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[0].size(), 318u);

    // A lead byte that ends the input stands alone.
    std::string tail = std::string(317, 'a') + hex("82");
    cut = cutThroughFile(dir, tail, bufferSize());
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[1], hex("82"));
    EXPECT_EQ(cut.output, tail);
}

TEST_P(StagesTest, BlocksAreFullButTheLast) {
    class Sizes : public BlockTransform {
    public:
        void convert(unsigned char* block, std::size_t n) override {
            sizes.push_back(n);
            for (std::size_t i = 0; i < n; ++i) {
                block[i] = static_cast<unsigned char>(block[i] ^ 1);
            }
        }
        std::vector<std::size_t> sizes;
    };
    for (std::size_t length : {0u, 1023u, 1024u, 1025u, 2048u}) {
        SCOPED_TRACE(length);
        std::string raw(length, '\x40');
        setIoBufferSize(bufferSize());
        File in = File::open(dir.write("b.bin", raw), OpenMode::Read);
        MemorySink sink;
        Sizes sizes;
        BlockStage stage(sizes, sink);
        pump(in, stage);
        setIoBufferSize(256 * 1024);
        std::size_t total = 0;
        for (std::size_t i = 0; i < sizes.sizes.size(); ++i) {
            total += sizes.sizes[i];
            if (i + 1 < sizes.sizes.size()) {
                EXPECT_EQ(sizes.sizes[i], 1024u);
            }
        }
        EXPECT_EQ(total, length);
        EXPECT_EQ(toString(sink.bytes), std::string(length, '\x41'));
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, StagesTest,
                         ::testing::Combine(::testing::Values(1, 2, 3, 317, 1024, 256 * 1024),
                                            ::testing::ValuesIn(allTargets())),
                         [](const ::testing::TestParamInfo<StagesTest::ParamType>& info) {
                             return std::to_string(std::get<0>(info.param)) + "_" +
                                    targetName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quelfin::test
