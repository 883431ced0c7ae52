// Text-mode reading and writing, and the cutting of pieces and blocks, at every buffer size.

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/tempdir.h"
#include "workspace/opencopy.h"
#include "workspace/platform/file.h"
#include "workspace/platform/replacement.h"
#include "workspace/platform/stream.h"
#include "workspace/stages.h"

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

// Text-mode reading as a naive byte loop: CR LF becomes LF, every other byte stays.
std::string naiveDecode(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        out += raw[i];
    }
    return out;
}

std::string naiveEncode(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Pieces as a naive reader cuts them: up to and including LF, at most 318 bytes.
std::vector<std::string> naivePieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        piece += c;
        if (c == '\n' || piece.size() == 318) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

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
    TextEncoder encoder(sink);
    LineStage stage(recorder, encoder);
    TextDecoder decoder(stage);
    pump(in, decoder);
    setIoBufferSize(256 * 1024);
    EXPECT_TRUE(sink.finished);
    return Cut{recorder.pieces, toString(sink.bytes), stage.pieceCount()};
}

class StreamsTest : public ::testing::TestWithParam<std::size_t> {
protected:
    TempDir dir;
};

TEST_P(StreamsTest, PiecesFollowTheTextModeRules) {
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
        Cut cut = cutThroughFile(dir, c.raw, GetParam());
        std::vector<std::size_t> sizes;
        for (const std::string& p : cut.pieces) {
            sizes.push_back(p.size());
        }
        EXPECT_EQ(sizes, c.pieceSizes);
        EXPECT_EQ(cut.count, static_cast<std::int32_t>(c.pieceSizes.size()));
        EXPECT_EQ(cut.output, naiveEncode(naiveDecode(c.raw)));
    }
}

TEST_P(StreamsTest, RandomTextMatchesTheNaiveReader) {
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    const char alphabet[] = {'\r', '\n', 'a', '\t', '\0', '\x1A', '\x82', '\xA0', '\x5C'};
    for (int round = 0; round < 20; ++round) {
        std::string raw;
        std::size_t len = rng() % 1500;
        for (std::size_t i = 0; i < len; ++i) {
            // Mostly letters, so that long lines occur.
            raw += (rng() % 4 == 0) ? alphabet[rng() % sizeof alphabet] : 'x';
        }
        Cut cut = cutThroughFile(dir, raw, GetParam());
        std::string joined;
        for (const std::string& p : cut.pieces) {
            joined += p;
        }
        // No lead byte is ever cut off by the piece limit, so the pieces may differ from the naive
        // ones only where a lead byte was held back; the bytes and the count do not.
        EXPECT_EQ(joined, naiveDecode(raw));
        EXPECT_EQ(cut.count, static_cast<std::int32_t>(naivePieces(naiveDecode(raw)).size()));
        EXPECT_EQ(cut.output, naiveEncode(naiveDecode(raw)));
    }
}

TEST_P(StreamsTest, LeadByteCutByThePieceLimitIsHandedOverWhole) {
    // 317 letters, then 表 (95 5C): the limit falls between its two bytes.
    std::string raw = std::string(317, 'a') + hex("95 5C") + "z\n";
    Cut cut = cutThroughFile(dir, raw, GetParam());
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[0], std::string(317, 'a'));
    EXPECT_EQ(cut.pieces[1], hex("95 5C") + "z\n");
    EXPECT_EQ(cut.count, 2);

    // A trail byte that looks like a lead byte (メ = 83 81) at the limit is not held back.
    std::string meme = std::string(316, 'a') + hex("83 81") + "\n";
    cut = cutThroughFile(dir, meme, GetParam());
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[0].size(), 318u);

    // A lead byte that ends the input stands alone.
    std::string tail = std::string(317, 'a') + hex("82");
    cut = cutThroughFile(dir, tail, GetParam());
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[1], hex("82"));
    EXPECT_EQ(cut.output, tail);
}

TEST_P(StreamsTest, BlocksAreFullButTheLast) {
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
        setIoBufferSize(GetParam());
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

TEST_P(StreamsTest, OpenCopyCountsPiecesAndWritesCrLf) {
    setIoBufferSize(GetParam());
    File in = File::open(dir.write("s.txt", "one\ntwo\r\nthree"), OpenMode::Read);
    MemorySink sink;
    EXPECT_EQ(openCopy(in, sink), 3);
    setIoBufferSize(256 * 1024);
    EXPECT_EQ(toString(sink.bytes), "one\r\ntwo\r\nthree");
}

TEST_P(StreamsTest, OpenCopyEqualsAnIdentityLinePass) {
    std::mt19937 rng(7u + static_cast<unsigned>(GetParam()));
    const char alphabet[] = {'\r', '\n', 'a', '\x82'};
    for (int round = 0; round < 30; ++round) {
        std::string raw;
        std::size_t len = rng() % 2000;
        for (std::size_t i = 0; i < len; ++i) {
            raw += (rng() % 3 == 0) ? alphabet[rng() % sizeof alphabet] : 'x';
        }
        Cut cut = cutThroughFile(dir, raw, GetParam());
        setIoBufferSize(GetParam());
        File in = File::open(dir.write("copy.txt", raw), OpenMode::Read);
        MemorySink sink;
        std::int32_t pieces = openCopy(in, sink);
        setIoBufferSize(256 * 1024);
        EXPECT_EQ(pieces, cut.count);
        EXPECT_EQ(toString(sink.bytes), cut.output);
        EXPECT_TRUE(sink.finished);
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, StreamsTest,
                         ::testing::Values(1, 2, 3, 317, 1024, 256 * 1024));

TEST(FileLayer, ExclusiveUseAcrossOpensOfOneFile) {
    TempDir dir;
    std::string path = dir.write("x.txt", "x");
    File first = File::open(path, OpenMode::Read);
    try {
        FileReplacement second(dir.path() + "./x.txt");
        FAIL() << "second open succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.op(), FileOp::Lock);
    }
    EXPECT_EQ(readFile(path), "x") << "a refused open must not empty the file";
}

}  // namespace
}  // namespace quelfin::test
