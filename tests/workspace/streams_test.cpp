// The open copy at every I/O buffer size and under every instruction set of the vector code,
// against the naive text-mode reference; and exclusive use across opens of one file.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "engine/sink.h"
#include "platform/faultinject.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "support/bytes.h"
#include "support/naivetext.h"
#include "support/targets.h"
#include "support/tempdir.h"
#include "workspace/opencopy.h"

namespace quelfin::test {
namespace {

// Each test at one I/O buffer size and under one instruction set of the vector code.
class StreamsTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::int64_t>> {
protected:
    // The choice of instruction set outlives the test object, so TearDown puts it back to 0 for
    // the tests that follow.
    void SetUp() override { useTarget(std::get<1>(GetParam())); }
    void TearDown() override { useTarget(0); }
    static std::size_t bufferSize() { return std::get<0>(GetParam()); }
    TempDir dir;
};

// The bare LF gains a CR, the CR LF is not doubled, and "three" counts as a piece although no line
// end follows it; none is added.
TEST_P(StreamsTest, OpenCopyCountsPiecesAndWritesCrLf) {
    setIoBufferSize(bufferSize());
    File in = File::open(dir.write("s.txt", "one\ntwo\r\nthree"), OpenMode::Read);
    MemorySink sink;
    EXPECT_EQ(openCopy(in, sink), 3);
    // The fixture does not restore the buffer size, so each test does it right after the copy.
    setIoBufferSize(256 * 1024);
    EXPECT_EQ(toString(sink.bytes), "one\r\ntwo\r\nthree");
}

TEST_P(StreamsTest, OpenCopyEqualsTheNaiveTextModeCopy) {
    // A fixed seed makes a failure repeatable. It depends on the buffer size only, so every
    // instruction set gets the same texts at a given size.
    std::mt19937 rng(7u + static_cast<unsigned>(bufferSize()));
    const char alphabet[] = {'\r', '\n', 'a', '\x82'};
    for (int round = 0; round < 30; ++round) {
        std::string raw;
        // Lengths run from 0 to 1999, so the empty file can come up too.
        std::size_t len = rng() % 2000;
        for (std::size_t i = 0; i < len; ++i) {
            // About one byte in three is drawn from the alphabet, which makes CR and LF frequent
            // enough to meet in every order, with runs of 'x' between them.
            raw += (rng() % 3 == 0) ? alphabet[rng() % sizeof alphabet] : 'x';
        }
        setIoBufferSize(bufferSize());
        File in = File::open(dir.write("copy.txt", raw), OpenMode::Read);
        MemorySink sink;
        std::int32_t pieces = openCopy(in, sink);
        setIoBufferSize(256 * 1024);
        // The reference reads in text mode first; both the piece count and the expected output are
        // then derived from that text.
        const std::string text = naive::textRead(raw);
        EXPECT_EQ(pieces, static_cast<std::int32_t>(naive::pieces(text).size()));
        EXPECT_EQ(toString(sink.bytes), naive::textWrite(text));
        EXPECT_TRUE(sink.finished);
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, StreamsTest,
                         ::testing::Combine(::testing::Values(1, 2, 3, 317, 1024, 256 * 1024),
                                            ::testing::ValuesIn(allTargets())),
                         [](const ::testing::TestParamInfo<StreamsTest::ParamType>& info) {
                             // Joins size and target, as in "317_" followed by the target's name,
                             // because each instance needs a name of its own made of letters,
                             // digits and underscores.
                             return std::to_string(std::get<0>(info.param)) + "_" +
                                    targetName(std::get<1>(info.param));
                         });

TEST(FileLayer, ExclusiveUseAcrossOpensOfOneFile) {
    TempDir dir;
    std::string path = dir.write("x.txt", "x");
    // Must stay open until the end of the test, since its hold on the file is what the second open
    // runs into.
    File first = File::open(path, OpenMode::Read);
    try {
        // Spells the path differently, with "./", so the refusal cannot come from comparing path
        // strings.
        FileReplacement second(dir.path() + "./x.txt");
        FAIL() << "second open succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.op(), FileOp::Lock);
    }
    EXPECT_EQ(readFile(path), "x") << "a refused open must not empty the file";
}

}  // namespace
}  // namespace quelfin::test
