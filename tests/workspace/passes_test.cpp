// The line pass and the block pass over the work files, and what a failing pass leaves behind.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/faultinject.h"
#include "support/bytes.h"
#include "support/singlepass.h"
#include "workspacefixture.h"

namespace quelfin::test {
namespace {

// Upper-cases ASCII letters, one piece at a time.
class UpperTransform : public PieceTransform {
public:
    // Works on a copy because the piece is const. The output has as many bytes as the piece, and
    // bytes outside a-z, line ends and values from 0x80 up included, go through unchanged.
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        std::string s(reinterpret_cast<const char*>(piece), n);
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
        }
        out.write(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
};

// Turns tabs into commas in place; commas already there stay. One byte replaces one byte, so the
// block keeps its length, and no state is carried over, so it does not matter where the text is
// cut into blocks.
class SwapTabComma : public BlockTransform {
public:
    void convert(unsigned char* block, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) {
            if (block[i] == '\t') {
                block[i] = ',';
            }
        }
    }
};

using PassesTest = WorkspaceTest;

TEST_F(PassesTest, PassesAlternateBetweenTheTwoWorkFiles) {
    openSource("src.txt", "ab\ncd");
    // The counter is set to zero after the open, so that the single invalidation expected below
    // can only come from the line pass.
    shell.invalidations = 0;
    EXPECT_EQ(readFile(dir.file("___WORK1.TMP")), "ab\r\ncd");
    UpperTransform upper;
    ASSERT_TRUE(runLinePass(shell, upper));
    EXPECT_EQ(g_strCurWorkFile, dir.file("___WORK2.TMP"));
    EXPECT_EQ(g_strOtherWorkFile, dir.file("___WORK1.TMP"));
    EXPECT_EQ(readFile(dir.file("___WORK2.TMP")), "AB\r\nCD");
    EXPECT_EQ(g_bConverted, 1);
    EXPECT_EQ(g_bSaved, 0);
    EXPECT_EQ(shell.invalidations, 1);
    EXPECT_EQ(shell.waitDepth, 0);

    // The text holds no tab, so this pass changes no byte. What it shows is the way back: the
    // output goes to ___WORK1.TMP, replacing the lower-case text there, and that file becomes
    // current again.
    SwapTabComma swap;
    ASSERT_TRUE(runBlockPass(shell, swap));
    EXPECT_EQ(g_strCurWorkFile, dir.file("___WORK1.TMP"));
    EXPECT_EQ(readFile(dir.file("___WORK1.TMP")), "AB\r\nCD");
    EXPECT_EQ(readFile(dir.file("src.txt")), "ab\ncd") << "a pass never touches the source";
}

// With no bytes there are no pieces, so the recount gives 0, yet the pass still succeeds and marks
// the text as converted.
TEST_F(PassesTest, EmptySourceStillConverts) {
    openSource("empty.txt", "");
    UpperTransform upper;
    ASSERT_TRUE(runLinePass(shell, upper, true));
    EXPECT_EQ(readFile(g_strCurWorkFile), "");
    EXPECT_EQ(g_bConverted, 1);
    EXPECT_EQ(g_nLineCountConv, 0);
}

TEST_F(PassesTest, BlockPassKeepsEveryByte) {
    // The lengths are given because the second part starts with a NUL, which would end a plain C
    // string. The 9 + 3 source bytes become 13: the open puts a CR before the one bare LF, while
    // the lone CR, the NUL and 0x1A stay as they are.
    std::string bytes = std::string("a\tb\r\nc\rd\n", 9) + std::string("\0\x1A\t", 3);
    openSource("bin.txt", bytes);
    SwapTabComma swap;
    ASSERT_TRUE(runBlockPass(shell, swap));
    EXPECT_EQ(readFile(g_strCurWorkFile), std::string("a,b\r\nc\rd\r\n\0\x1A,", 13));
}

TEST_F(PassesTest, RecountCountsThePiecesRead) {
    // Two lines give a count of 3: the 400 characters are too long for one piece and are read as
    // two, "short" is the third, and the final line end adds none.
    openSource("long.txt", std::string(400, 'x') + "\nshort\n");
    EXPECT_EQ(g_nLineCountConv, 3);
    // 99 is a count this text cannot give, so a pass that wrote the count would show.
    g_nLineCountConv = 99;
    UpperTransform upper;
    ASSERT_TRUE(runLinePass(shell, upper, false));
    EXPECT_EQ(g_nLineCountConv, 99) << "only a recounting pass changes the count";
    ASSERT_TRUE(runLinePass(shell, upper, true));
    EXPECT_EQ(g_nLineCountConv, 3);
}

TEST_F(PassesTest, FailedPassLeavesTheNewestTextCurrent) {
    openSource("src.txt", "one\ntwo\n");
    UpperTransform upper;
    ASSERT_TRUE(runLinePass(shell, upper));

    // Each of the pass's file calls failing in turn (count them first).
    fault::arm(fault::Plan{});
    // Recounts just as the passes in the loop do, so that the number of calls counted here fits
    // them.
    ASSERT_TRUE(runLinePass(shell, upper, true));
    std::uint64_t calls = fault::callCount();
    fault::disarm();
    // Guards the loop below: if the calls were not being counted, it would run few rounds or none
    // and prove nothing.
    ASSERT_GT(calls, 3u);
    // The counting run was a pass of its own; the newest text is where it left it.
    const std::string current = g_strCurWorkFile;
    const std::string currentBytes = readFile(current);
    // Both values are ones a successful pass would overwrite: it would clear g_bSaved and set the
    // count to 2 for these two lines. Finding 1 and 7 afterwards shows that the failed pass left
    // them alone.
    g_bSaved = 1;
    g_nLineCountConv = 7;
    // The earlier passes left a file under this name. With it gone, a file found there after a
    // failed pass can only be that pass's own output.
    removeFile(g_strOtherWorkFile);

    for (std::uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        shell.clearLog();
        shell.fileErrors.clear();
        // This counter is not reset between rounds, so it is compared with its value just before
        // the pass.
        int invalidations = shell.invalidations;
        fault::Plan plan;
        plan.failAt = n;
        plan.error = EIO;
        fault::arm(plan);
        bool ok = runLinePass(shell, upper, true);
        fault::disarm();
        if (ok) {
            // A failing close of the input after everything was written still fails the pass, so
            // success here means the fault hit no call of the pass.
            ADD_FAILURE() << "pass succeeded with a fault injected";
            continue;
        }
        EXPECT_EQ(g_strCurWorkFile, current);
        EXPECT_EQ(readFile(current), currentBytes);
        EXPECT_FALSE(fileExists(g_strOtherWorkFile)) << "the partial output is removed";
        EXPECT_EQ(g_bConverted, 1);
        EXPECT_EQ(g_bSaved, 1);
        EXPECT_EQ(g_nLineCountConv, 7);
        EXPECT_EQ(shell.fileErrors.size(), 1u);
        EXPECT_EQ(shell.invalidations, invalidations) << "no repaint after a failed pass";
        EXPECT_EQ(shell.waitDepth, 0);
    }
    // And the workspace carries on.
    ASSERT_TRUE(runLinePass(shell, upper));
    EXPECT_EQ(readFile(g_strCurWorkFile), "ONE\r\nTWO\r\n");
}

TEST_F(PassesTest, PassesAtTinyBufferSizesGiveTheSameBytes) {
    std::string text = std::string(317, 'a') + "\r\n" + std::string(318, 'b') + "\n\r\r\nz\r";
    openSource("src.txt", text);
    UpperTransform upper;
    ASSERT_TRUE(runLinePass(shell, upper));
    // The result at the fixture's default buffer size is the reference for the tiny sizes.
    const std::string expected = readFile(g_strCurWorkFile);
    // At 1 to 3 bytes a read, CR LF pairs and long lines are split across buffers. Each pass reads
    // the output of the one before; upper-casing it again changes nothing, so the same expected
    // bytes hold for all three.
    for (std::size_t size : {1u, 2u, 3u}) {
        SCOPED_TRACE(size);
        setIoBufferSize(size);
        ASSERT_TRUE(runLinePass(shell, upper));
        EXPECT_EQ(readFile(g_strCurWorkFile), expected);
    }
}

}  // namespace
}  // namespace quelfin::test
