// The scheduler over chains of the engine's own stages: chunks on workers give the bytes and the
// piece count of one stream, through lines longer than a chunk, outputs that outgrow their room,
// a reading thread that converts too; and a failure on a worker reaches the caller.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/scheduler.h"
#include "engine/sink.h"
#include "platform/file.h"
#include "support/bytes.h"
#include "support/tempdir.h"

namespace quelfin::test {
namespace {

// Writes every byte of a piece times times: outputs grow as the recipe says.
class Repeat final : public PieceTransform {
public:
    explicit Repeat(std::size_t times) : times_(times) {}
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        for (std::size_t i = 0; i < n; ++i) {
            out.fill(piece[i], times_);
        }
    }

private:
    std::size_t times_;
};

// Fails on a block that holds an 'X'.
class FailOnX final : public BlockTransform {
public:
    void convert(unsigned char* block, std::size_t n) override {
        if (std::memchr(block, 'X', n) != nullptr) {
            throw std::runtime_error("X");
        }
    }
};

ChainRecipe repeating(std::size_t times) {
    StageRecipe line;
    line.pieceTransform = [times] { return std::make_unique<Repeat>(times); };
    line.growth = times;
    return ChainRecipe{{line}};
}

struct Converted {
    std::string bytes;
    std::int32_t pieces = 0;
};

Converted convert(const TempDir& dir, const std::string& source, const ChainRecipe& recipe,
                  const Parallelism& parallelism) {
    File in = File::open(dir.write("in.txt", source), OpenMode::Read);
    MemorySink out;
    Converted c;
    c.pieces = convertStream(recipe, in, out, parallelism);
    EXPECT_TRUE(out.finished);
    c.bytes = toString(out.bytes);
    return c;
}

// Lines of 0 to most bytes, some with CR LF, the last without its LF.
std::string lines(std::mt19937& rng, std::size_t total, std::size_t most) {
    std::string text;
    while (text.size() < total) {
        text.append(rng() % (most + 1), static_cast<char>('a' + rng() % 26));
        text += rng() % 3 == 0 ? "\r\n" : "\n";
    }
    return text + "tail";
}

TEST(Scheduler, ChunksGiveTheBytesAndPiecesOfOneStream) {
    TempDir dir;
    std::mt19937 rng(17);
    const std::string shortLines = lines(rng, 600 * 1024, 90);
    std::string longLine = lines(rng, 100 * 1024, 300);
    longLine += std::string(300 * 1024, 'L') + "\n" + lines(rng, 100 * 1024, 300);
    const struct {
        const char* name;
        const std::string& source;
        std::size_t times;  // the growth of the line stage
        unsigned threads;
        std::size_t chunkBytes;  // as the plan takes it
        unsigned processors;     // no more than the threads: the reading thread converts too
    } cases[] = {
        {"short lines", shortLines, 1, 3, 64 * 1024, 64},
        {"short lines, the reading thread converting too", shortLines, 1, 3, 64 * 1024, 3},
        {"a line longer than a chunk", longLine, 1, 3, 64 * 1024, 64},
        {"outputs outgrow their room in their first part", shortLines, 5, 3, 4 * 1024, 64},
        // A chunk is handed to its chain in parts of 256 KiB: the first part's output fits.
        {"outputs outgrow their room in a later part", shortLines, 5, 2, 500 * 1024, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChainRecipe recipe = repeating(c.times);
        Parallelism one;
        one.threads = 1;
        const Converted want = convert(dir, c.source, recipe, one);
        Parallelism p;
        p.threads = c.threads;
        p.processors = c.processors;
        p.chunkBytes = c.chunkBytes;
        p.smallInput = 0;
        const ChunkPlan plan = planChunks(recipe, p);
        ASSERT_EQ(plan.threads, c.threads);
        ASSERT_EQ(plan.chunkBytes, c.chunkBytes);
        const Converted got = convert(dir, c.source, recipe, p);
        EXPECT_EQ(got.pieces, want.pieces);
        ASSERT_EQ(got.bytes.size(), want.bytes.size());
        EXPECT_TRUE(got.bytes == want.bytes);
    }
}

TEST(Scheduler, AFailureOnAWorkerReachesTheCaller) {
    TempDir dir;
    std::mt19937 rng(23);
    std::string source = lines(rng, 400 * 1024, 90);
    source[300 * 1024] = 'X';
    StageRecipe line;
    line.pieceTransform = [] { return std::make_unique<Repeat>(1); };
    StageRecipe block;
    block.blockTransform = [] { return std::make_unique<FailOnX>(); };
    const ChainRecipe recipe{{line, block}};
    for (const unsigned processors : {2u, 64u}) {
        Parallelism p;
        p.threads = 2;
        p.processors = processors;
        p.chunkBytes = 16 * 1024;
        p.smallInput = 0;
        ASSERT_GT(planChunks(recipe, p).threads, 1u);
        EXPECT_THROW(convert(dir, source, recipe, p), std::runtime_error);
    }
}

}  // namespace
}  // namespace quelfin::test
