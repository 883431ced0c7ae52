#include "view/page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "engine/sink.h"
#include "platform/faultinject.h"
#include "platform/replacement.h"
#include "platform/stream.h"
#include "support/bytes.h"
#include "support/resetoptions.h"
#include "support/tempdir.h"
#include "workspace/pieceoffsets.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin {
namespace {

using test::hex;
using test::TempDir;

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWorkspace();
        test::resetOptions();
        g_nLinesPerPage = 0;
        g_nTabStopPixels = 0;
    }
    void TearDown() override {
        setIoBufferSize(256 * 1024);
        resetWorkspace();
    }
    TempDir dir;
};

TEST_F(PageTest, StatusTextsShowTheFullNumber) {
    EXPECT_EQ(bottomLineText(0), "Bottom Line=0");
    EXPECT_EQ(topLineText(3), "Top Line=3");
    EXPECT_EQ(bottomLineText(INT32_MAX), "Bottom Line=2147483647");
    EXPECT_EQ(topLineText(-12345678), "Top Line=-12345678");
}

TEST_F(PageTest, LinesPerPageAndTabStops) {
    EXPECT_EQ(linesPerPage(100), 6);
    EXPECT_EQ(linesPerPage(16), 1);
    EXPECT_EQ(linesPerPage(15), 0);
    EXPECT_EQ(linesPerPage(0), 0);
    EXPECT_EQ(linesPerPage(-40), 0);
    EXPECT_EQ(tabStopPixels(4), 32);
    EXPECT_EQ(tabStopPixels(0), 0);
    EXPECT_EQ(tabStopPixels(INT32_MAX), INT32_MAX);
    EXPECT_EQ(tabStopPixels(INT32_MIN), INT32_MIN);
}

TEST_F(PageTest, RowTextEndsAtNulAndDropsTheLineFeed) {
    EXPECT_EQ(rowText("abc\n"), "abc");
    EXPECT_EQ(rowText("abc"), "abc");
    EXPECT_EQ(rowText("\n"), "");
    EXPECT_EQ(rowText(std::string_view("ab\0cd\n", 6)), "ab");
    EXPECT_EQ(rowText("a\r"), "a\r");  // a lone CR is a byte of the row
}

TEST_F(PageTest, TabsGoToTheNextStopFromTheLeftEdge) {
    struct Case {
        const char* name;
        std::string row;
        std::int32_t tabStop;
        std::vector<RowRun> want;
    };
    const Case cases[] = {
        {"tab at column 0", "\tX", 32, {{32, 1, 2}}},
        {"after three", "abc\tX", 32, {{0, 0, 3}, {32, 4, 5}}},
        {"after four, a whole stop", "abcd\tX", 32, {{0, 0, 4}, {64, 5, 6}}},
        // ｱ あ: one half-width and one double-byte character, three cells.
        {"half and full width", hex("B1 82 A0 09 58"), 32, {{0, 0, 3}, {32, 4, 5}}},
        {"two tabs", "\t\tX", 16, {{32, 2, 3}}},
        {"width 0: one blank cell", "ab\tX", 0, {{0, 0, 2}, {24, 3, 4}}},
        {"negative width", "\tX", -24, {{8, 1, 2}}},
        {"tab at the end", "ab\t", 32, {{0, 0, 2}}},
        {"huge stops do not overflow",
         "a\tb\tc",
         INT32_MAX,
         {{0, 0, 1}, {INT32_MAX, 2, 3}, {std::int64_t{INT32_MAX} * 2, 4, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layoutRow(c.row, c.tabStop), c.want);
    }
    // Runs beyond the right edge are left out.
    EXPECT_EQ(layoutRow("a\tb\tc", 100, 150), (std::vector<RowRun>{{0, 0, 1}, {100, 2, 3}}));
}

TEST_F(PageTest, PiecesAreCutAsTextModeReadingCutsThem) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> want;
    };
    const std::string l317(317, 'a'), l318(318, 'b');
    const Case cases[] = {
        {"three lines, the last without LF", "one\r\ntwo\nthree", {"one\n", "two\n", "three"}},
        {"317 bytes and CR LF: one piece", l317 + "\r\n", {l317 + "\n"}},
        {"318 bytes and CR LF: two pieces", l318 + "\r\n", {l318, "\n"}},
        {"1000 bytes",
         std::string(1000, 'c') + "\n",
         {std::string(318, 'c'), std::string(318, 'c'), std::string(318, 'c'),
          std::string(46, 'c') + "\n"}},
        {"lone CRs stay", "a\rb\r\r\nc\r", {"a\rb\r\n", "c\r"}},
        {"a CR that ends a full piece", l317 + "\rz\n", {l317 + "\r", "z\n"}},
        {"NUL and 0x1A are bytes", std::string("a\0b\x1a\n", 5), {std::string("a\0b\x1a\n", 5)}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("f.txt", c.file);
        EXPECT_EQ(readPiecesFromStart(path, 0, 100).pieces, c.want);
        PieceIndex index;
        PieceRead read = index.read(path, 0, 100);
        EXPECT_TRUE(read.complete);
        EXPECT_EQ(read.pieces, c.want);
    }
}

TEST_F(PageTest, AMissingFileGivesNoPieces) {
    PieceIndex index;
    PieceRead read = index.read(dir.file("gone.txt"), 0, 10);
    EXPECT_FALSE(read.complete);
    EXPECT_TRUE(read.pieces.empty());
    EXPECT_FALSE(readPiecesFromStart(dir.file("gone.txt"), 0, 10).complete);
}

// Text with every awkward case: CR LF pairs and lone CRs next to the piece limit, long lines,
// empty lines, double-byte characters, NUL bytes.
std::string awkwardText(unsigned seed, std::size_t lines) {
    std::mt19937 rng(seed);
    const std::size_t lengths[] = {0, 1, 2, 316, 317, 318, 319, 320, 635, 636, 637, 1000};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        std::size_t n = rng() % 3 == 0 ? lengths[rng() % std::size(lengths)] : rng() % 80;
        for (std::size_t k = 0; k < n; ++k) {
            const auto r = static_cast<unsigned>(rng() % 40);
            text += r == 0   ? '\r'
                    : r == 1 ? '\0'
                    : r == 2 ? '\t'
                    : r < 8  ? '\x82'
                             : static_cast<char>('a' + r % 26);
        }
        unsigned end = rng() % 4;
        text += end == 0 ? "\n" : end == 1 ? "\r" : "\r\n";
    }
    return text;
}

// The reads of the file layer that body makes, counted through the fault seam, in buffers of
// 4 KiB: how much of a file it takes.
template <typename Body>
std::uint64_t readsMade(Body body) {
    const std::size_t buffer = ioBufferSize();
    setIoBufferSize(4096);
    fault::arm(fault::Plan{.onlyKind = true, .kind = fault::Call::Read});
    body();
    const std::uint64_t reads = fault::callCount();
    fault::disarm();
    setIoBufferSize(buffer);
    return reads;
}

// Compares the index's reads over the whole file, around its kept offsets and past its end with
// the pieces read from the start.
void expectSameAsFromStart(PieceIndex& index, const std::string& path) {
    const std::vector<std::string> all = readPiecesFromStart(path, 0, SIZE_MAX).pieces;
    const auto total = static_cast<std::int64_t>(all.size());
    const std::size_t counts[] = {1, 7, 40};
    for (std::int64_t first :
         {std::int64_t{0}, std::int64_t{1}, PieceIndex::kStride - 1, PieceIndex::kStride,
          3 * PieceIndex::kStride + 5, total / 2, total - 3, total, total + 2, std::int64_t{1}}) {
        for (std::size_t count : counts) {
            SCOPED_TRACE("first " + std::to_string(first) + " count " + std::to_string(count));
            std::int64_t from = std::min(first, total);
            std::int64_t to = std::min(first + static_cast<std::int64_t>(count), total);
            std::vector<std::string> want(all.begin() + from, all.begin() + to);
            PieceRead got = index.read(path, first, count);
            ASSERT_EQ(got.pieces, want);
            EXPECT_TRUE(got.complete);
        }
    }
}

TEST_F(PageTest, IndexGivesThePiecesReadingFromTheStartGives) {
    for (std::size_t buffer : {std::size_t{256 * 1024}, std::size_t{1}}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        setIoBufferSize(buffer);
        std::string text = awkwardText(7, 4000);
        std::string path = dir.write("big.txt", text);
        std::int64_t total =
            static_cast<std::int64_t>(readPiecesFromStart(path, 0, SIZE_MAX).pieces.size());
        ASSERT_GT(total, 5 * PieceIndex::kStride);
        PieceIndex index(std::chrono::nanoseconds(0));
        expectSameAsFromStart(index, path);
        // Started near the end, from a kept offset.
        EXPECT_LT(4 * readsMade([&] { index.read(path, total - 10, 5); }),
                  readsMade([&] { readPiecesFromStart(path, total - 10, 5); }));
    }
}

TEST_F(PageTest, IndexFollowsAFileThatChanged) {
    PieceIndex index(std::chrono::nanoseconds(0));
    std::string path = dir.write("f.txt", awkwardText(1, 3000));
    expectSameAsFromStart(index, path);

    // Rewritten in place with the same size but other lines: only the time stamps differ.
    std::string other = awkwardText(2, 3000);
    other.resize(test::readFile(path).size(), 'x');
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    dir.write("f.txt", other);
    expectSameAsFromStart(index, path);

    // Cut short, then replaced by another file under the same name.
    dir.write("f.txt", awkwardText(3, 100));
    expectSameAsFromStart(index, path);
    dir.write("g.txt", awkwardText(4, 5000));
    ASSERT_EQ(std::rename(dir.file("g.txt").c_str(), path.c_str()), 0);
    expectSameAsFromStart(index, path);
}

TEST_F(PageTest, AFileJustWrittenIsNotTrustedToKeepItsStamp) {
    // Two writes within one tick of the file system's clock can leave the same time stamps; a
    // fresh file's offsets are therefore not kept, and the second write shows at once.
    PieceIndex index;
    std::string a = awkwardText(5, 3000), b = awkwardText(6, 3000);
    b.resize(a.size(), 'y');
    std::string path = dir.write("f.txt", a);
    index.read(path, 2000, 5);
    dir.write("f.txt", b);
    PieceRead again;
    const std::uint64_t reads = readsMade([&] { again = index.read(path, 2000, 5); });
    EXPECT_EQ(again.pieces, readPiecesFromStart(path, 2000, 5).pieces);
    PieceIndex fresh;  // reads from the first byte
    EXPECT_EQ(reads, readsMade([&] { fresh.read(path, 2000, 5); }));
}

// The program notes the pieces' offsets of what it writes while the bytes go by, in writes of any
// size (a CR LF pair split between two): the page then finds a page near the end of the fresh
// file at once, with the pieces reading from the start gives, and forgets the offsets once the
// file is written again.
TEST_F(PageTest, OffsetsNotedWhileWritingFindTheEndOfAFreshFile) {
    std::mt19937 rng(99);
    for (unsigned round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string text = round == 0 ? std::string() : awkwardText(20 + round, 3000);
        const std::string path = dir.file("fresh.txt");
        {
            FileReplacement out(path);
            FileSink sink(out.output());
            PieceOffsets offsets(&sink);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + rng() % 700);
                offsets.write(reinterpret_cast<const unsigned char*>(text.data() + at), n);
                at += n;
            }
            offsets.finish();
            out.commit();
            rememberOffsets(path, out.committedIdentity(), offsets.offsets());
            EXPECT_EQ(offsets.pieces(), readPiecesFromStart(path, 0, SIZE_MAX).pieces.size());
        }
        PieceIndex index;  // the file is too fresh for the index's own offsets
        const auto total =
            static_cast<std::int64_t>(readPiecesFromStart(path, 0, SIZE_MAX).pieces.size());
        if (text.empty()) {
            const PieceRead read = index.read(path, 0, 5);
            EXPECT_TRUE(read.complete && read.pieces.empty());
            continue;
        }
        EXPECT_LT(4 * readsMade([&] { index.read(path, total - 10, 5); }),
                  readsMade([&] { readPiecesFromStart(path, total - 10, 5); }));
        expectSameAsFromStart(index, path);

        dir.write("fresh.txt", awkwardText(40 + round, 3000));
        PieceIndex later;  // the offsets noted for the old text are gone
        EXPECT_EQ(later.read(path, 2000, 5).pieces, readPiecesFromStart(path, 2000, 5).pieces);
        expectSameAsFromStart(later, path);
    }
}

TEST_F(PageTest, PaintShowsTheShownFileFromItsTopPiece) {
    g_nTabWidth = 4;
    PieceIndex index;
    // Before the first open: nothing drawn, the panes show the pair's zeros.
    PagePaint paint = preparePaint(100, index);
    EXPECT_FALSE(paint.draw);
    EXPECT_EQ(paint.bottomText, "Bottom Line=0");
    EXPECT_EQ(paint.topText, "Top Line=0");
    EXPECT_EQ(g_nTabStopPixels, 32);
    EXPECT_EQ(g_nLinesPerPage, 0);

    std::string lines;
    for (int i = 0; i < 20; ++i) {
        lines += "line " + std::to_string(i) + "\r\n";
    }
    g_bFileOpen = 1;
    g_strSourcePath = dir.write("src.txt", "one\ntwo\nthree\n");
    g_strCurWorkFile = dir.write("___WORK1.TMP", lines);
    g_nLineCountSrc = 3;
    g_nLineCountConv = 20;
    g_nTopLineConv = 5;

    paint = preparePaint(100, index);  // 6 whole rows; rows 0 to 6 are drawn
    EXPECT_TRUE(paint.draw);
    EXPECT_EQ(g_nLinesPerPage, 6);
    EXPECT_EQ(paint.bottomText, "Bottom Line=20");
    EXPECT_EQ(paint.topText, "Top Line=5");
    ASSERT_EQ(paint.pieces.size(), 7u);
    EXPECT_EQ(paint.pieces.front(), "line 5\n");
    EXPECT_EQ(paint.pieces.back(), "line 11\n");

    g_bShowConverted = 0;
    paint = preparePaint(10, index);  // lower than one row: row 0 is still drawn
    EXPECT_EQ(g_nLinesPerPage, 0);
    EXPECT_EQ(paint.bottomText, "Bottom Line=3");
    EXPECT_EQ(paint.pieces, (std::vector<std::string>{"one\n"}));

    g_nTopLineSrc = 3;  // the top at the count: an empty page
    EXPECT_TRUE(preparePaint(100, index).pieces.empty());

    g_strSourcePath = dir.file("missing.txt");  // cannot be opened: silently nothing
    paint = preparePaint(100, index);
    EXPECT_TRUE(paint.draw);
    EXPECT_TRUE(paint.pieces.empty());
    EXPECT_EQ(paint.topText, "Top Line=3");
}

}  // namespace
}  // namespace quelfin
