// Text-mode reading and writing, and the cutting of pieces and blocks, at every buffer size.

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/faultinject.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "platform/stream.h"
#include "support/bytes.h"
#include "support/targets.h"
#include "support/tempdir.h"
#include "workspace/opencopy.h"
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

// Each test at one I/O buffer size and under one instruction set of the vector code.
class StreamsTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::int64_t>> {
protected:
    void SetUp() override { useTarget(std::get<1>(GetParam())); }
    void TearDown() override { useTarget(0); }
    static std::size_t bufferSize() { return std::get<0>(GetParam()); }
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
        Cut cut = cutThroughFile(dir, c.raw, bufferSize());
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
        EXPECT_EQ(joined, naiveDecode(raw));
        EXPECT_EQ(cut.count, static_cast<std::int32_t>(naivePieces(naiveDecode(raw)).size()));
        EXPECT_EQ(cut.output, naiveEncode(naiveDecode(raw)));
    }
}

// The pieces the line stage must hand over, from a walk over the characters of the whole text:
// a piece ends after an LF or after 318 bytes of its own; where it ends without an LF in the
// lead byte of a character, that lead byte starts the next piece instead (which may then take
// 319 bytes); a lead byte left over at the end of the text comes alone, and is not counted.
std::vector<std::string> wantedPieces(const std::string& text, std::int32_t& count) {
    std::vector<std::string> pieces;
    count = 0;
    std::string piece;
    std::size_t own = 0;     // bytes of the piece that are not a held-back lead byte
    std::size_t next = 0;    // where the next character starts in the text
    bool leadStart = false;  // the last byte appended is a lead byte starting a character
    auto end = [&](bool atLimit) {
        if (atLimit && leadStart) {
            const char lead = piece.back();
            piece.pop_back();
            pieces.push_back(piece);
            piece.assign(1, lead);
        } else {
            pieces.push_back(piece);
            piece.clear();
        }
        own = 0;
        ++count;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        leadStart = i == next && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
        if (i == next) {
            next += leadStart ? 2 : 1;
        }
        piece += text[i];
        ++own;
        if (text[i] == '\n') {
            end(false);
        } else if (own == 318) {
            end(true);
        }
    }
    if (own > 0) {
        end(piece.size() >= 318);
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

TEST_P(StreamsTest, PiecesAreExactOnLongLinesOfLeadBytes) {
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
        std::int32_t count = 0;
        const std::vector<std::string> want = wantedPieces(naiveDecode(raw), count);
        ASSERT_EQ(cut.pieces.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(toHex(cut.pieces[i]), toHex(want[i])) << "piece " << i;
        }
        EXPECT_EQ(cut.count, count);
        EXPECT_EQ(cut.output, naiveEncode(naiveDecode(raw)));
    }
}

TEST_P(StreamsTest, LeadByteCutByThePieceLimitIsHandedOverWhole) {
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

TEST_P(StreamsTest, OpenCopyCountsPiecesAndWritesCrLf) {
    setIoBufferSize(bufferSize());
    File in = File::open(dir.write("s.txt", "one\ntwo\r\nthree"), OpenMode::Read);
    MemorySink sink;
    EXPECT_EQ(openCopy(in, sink), 3);
    setIoBufferSize(256 * 1024);
    EXPECT_EQ(toString(sink.bytes), "one\r\ntwo\r\nthree");
}

TEST_P(StreamsTest, OpenCopyEqualsAnIdentityLinePass) {
    std::mt19937 rng(7u + static_cast<unsigned>(bufferSize()));
    const char alphabet[] = {'\r', '\n', 'a', '\x82'};
    for (int round = 0; round < 30; ++round) {
        std::string raw;
        std::size_t len = rng() % 2000;
        for (std::size_t i = 0; i < len; ++i) {
            raw += (rng() % 3 == 0) ? alphabet[rng() % sizeof alphabet] : 'x';
        }
        Cut cut = cutThroughFile(dir, raw, bufferSize());
        setIoBufferSize(bufferSize());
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
                         ::testing::Combine(::testing::Values(1, 2, 3, 317, 1024, 256 * 1024),
                                            ::testing::ValuesIn(allTargets())),
                         [](const ::testing::TestParamInfo<StreamsTest::ParamType>& info) {
                             return std::to_string(std::get<0>(info.param)) + "_" +
                                    targetName(std::get<1>(info.param));
                         });

// Hands a text on in writes of random sizes, as borrowed bytes or as bytes given up.
void writeInParts(Sink& sink, const std::string& text, std::mt19937& rng, bool owned) {
    std::string copy = text;
    auto* bytes = reinterpret_cast<unsigned char*>(copy.data());
    for (std::size_t pos = 0; pos < copy.size();) {
        const std::size_t n = std::min(copy.size() - pos, std::size_t{1} + rng() % 700);
        if (owned) {
            sink.writeOwned(bytes + pos, n);
        } else {
            sink.write(bytes + pos, n);
        }
        pos += n;
    }
    sink.finish();
}

// Text-mode reading, writing, and both in one (the raw head of quelfin-convert), against the
// naive loops: lines ends from none to one every byte, CR LF pairs and lone CRs across the
// writes, under every instruction set of the vector code.
TEST(TextMode, TranslationAgreesWithTheNaiveLoops) {
    test::forEachTestedTarget([](const std::string& target) {
        SCOPED_TRACE(target);
        std::mt19937 rng(404);
        for (int round = 0; round < 300; ++round) {
            const std::size_t density = 1 + rng() % 64;  // one line end in about so many bytes
            std::string raw(rng() % 3000, 'a');
            for (char& c : raw) {
                const auto r = static_cast<std::uint32_t>(rng());
                c = r % density != 0 ? "a\x82\t"[r / density % 3] : "\r\n\n"[r / density % 3];
            }
            SCOPED_TRACE(toHex(raw));
            const bool owned = round % 2 == 1;
            MemorySink decoded;
            TextDecoder decoder(decoded);
            writeInParts(decoder, raw, rng, owned);
            ASSERT_EQ(toHex(toString(decoded.bytes)), toHex(naiveDecode(raw)));
            MemorySink encoded;
            TextEncoder encoder(encoded);
            writeInParts(encoder, raw, rng, owned);
            ASSERT_EQ(toHex(toString(encoded.bytes)), toHex(naiveEncode(raw)));
            MemorySink both;
            CrLfNormalizer normalizer(both);
            writeInParts(normalizer, raw, rng, owned);
            ASSERT_EQ(toHex(toString(both.bytes)), toHex(naiveEncode(naiveDecode(raw))));
            EXPECT_TRUE(decoded.finished && encoded.finished && both.finished);
        }
    });
}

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
