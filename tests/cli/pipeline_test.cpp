// The streamed chain against a naive model of the desktop program: the open copy, every pass
// from one work file into the other with the whole text in memory, and the save copy.

#include "pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "engine/sink.h"
#include "platform/faultinject.h"
#include "platform/processors.h"
#include "support/bytes.h"
#include "support/naivetext.h"
#include "support/targets.h"
#include "support/tempdir.h"
#include "text/charwalk.h"

namespace quelfin::cli {
namespace {

using test::toHex;

constexpr std::size_t kBlock = 1024;

using test::naive::pieces;
using test::naive::textRead;
using test::naive::textWrite;

void convert(PieceTransform& t, const std::string& piece, MemorySink& out) {
    t.convert(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), out);
}

// A line pass over a whole work file, each piece handed to the transform as the naive reference
// says (a lead byte that a full piece ends with goes in front of the next piece).
std::string linePass(const std::string& work, PieceTransform& t) {
    MemorySink out;
    for (const std::string& call : test::naive::transformCalls(textRead(work))) {
        convert(t, call, out);
    }
    return textWrite(test::toString(out.bytes));
}

std::string blockPass(std::string work, BlockTransform& t) {
    for (std::size_t i = 0; i < work.size(); i += kBlock) {
        t.convert(reinterpret_cast<unsigned char*>(work.data() + i),
                  std::min(kBlock, work.size() - i));
    }
    return work;
}

// What Save writes after opening source and running the steps.
std::string desktop(const std::string& source, const std::vector<Step>& steps) {
    std::string work;
    for (const std::string& p : pieces(textRead(source))) {
        work += textWrite(p);
    }
    for (const Step& s : steps) {
        const auto& v = s.values;
        std::unique_ptr<PieceTransform> line;
        switch (s.kind) {
            case StepKind::Width:
                line = std::make_unique<WidthTransform>(WidthOptions{v[0], v[1], v[2], v[3], v[4]});
                break;
            case StepKind::Symbol:
                line = std::make_unique<SymbolTransform>(
                    std::array<int, 7>{v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
                break;
            case StepKind::Case:
                line = std::make_unique<CaseTransform>(v[0]);
                break;
            case StepKind::Kana:
                line = std::make_unique<KanaTransform>(v[0]);
                break;
            case StepKind::TabsToSpaces:
                line = std::make_unique<TabExpandTransform>(v[0]);
                break;
            case StepKind::TabsToCommas: {
                ByteExchangeTransform t(0x09, 0x2C);
                work = blockPass(work, t);
                break;
            }
            case StepKind::CommasToTabs: {
                ByteExchangeTransform t(0x2C, 0x09);
                work = blockPass(work, t);
                break;
            }
        }
        if (line) {
            work = linePass(work, *line);
        }
    }
    return work;
}

// The whole stream on this thread.
Parallelism oneStream() {
    Parallelism p;
    p.threads = 1;
    return p;
}

// Chunks of chunkBytes over threads, whatever the size of the source.
Parallelism chunked(unsigned threads, std::size_t chunkBytes) {
    Parallelism p;
    p.threads = threads;
    p.chunkBytes = chunkBytes;
    p.smallInput = 0;
    return p;
}

std::string streamed(const test::TempDir& dir, const std::string& source,
                     const std::vector<Step>& steps, const Parallelism& parallelism = oneStream()) {
    File in = File::open(dir.write("in.txt", source), OpenMode::Read);
    MemorySink out;
    convertStream(steps, in, out, parallelism);
    EXPECT_TRUE(out.finished);
    return test::toString(out.bytes);
}

// What trips the passes up: CR and LF in every combination, tabs and commas, lead bytes (also
// cut and lone), half-width katakana with voicing marks, NUL and 0x1A.
const std::vector<std::string>& textTokens() {
    static const std::vector<std::string> tokens = {
        "a",
        "Z",
        "5",
        " ",
        "\t",
        ",",
        "\r",
        "\n",
        "\r\n",
        "\r\r\n",
        std::string(1, '\0'),
        "\x1A",
        "\x82\xA0",  // あ
        "\x82\xAA",  // が
        "\x83\x41",  // ア
        "\x83\x4B",  // ガ
        "\x82\x60",  // Ａ
        "\x82\x81",  // ａ
        "\x82\x4F",  // ０
        "\x81\x43",  // ，
        "\x81\x5B",  // ー
        "\x95\x5C",  // 表
        "\x83\x81",  // メ
        "\x88\x9F",  // 亜
        "\xB6\xDE",  // ｶﾞ
        "\xCA\xDF",  // ﾊﾟ
        "\xB3\xDE",  // ｳﾞ
        "\xA4",
        "\xDE",
        "\x81",
        "\xE0",
        "\xFC",
        "\x80",
        "\xFF",
        "!",
        "\"",
        "~",
        "\\",
    };
    return tokens;
}

// Text of the tokens, one of them favoured, with long lines.
std::string randomText(std::mt19937& rng) {
    const std::vector<std::string>& tokens = textTokens();
    std::string s;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 1400)(rng);
    const std::size_t favour =
        std::uniform_int_distribution<std::size_t>(0, tokens.size() - 1)(rng);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    while (s.size() < length) {
        s += tokens[coin(rng) == 0 ? favour : pick(rng)];
        if (coin(rng) == 0 && coin(rng) == 0) {
            // A run of one double-byte character, so that lines pass the piece limit.
            s += std::string(std::uniform_int_distribution<std::size_t>(150, 340)(rng),
                             coin(rng) == 0 ? 'x' : '\x88');
        }
    }
    return s;
}

// Text of many lines, most short, some longer than a chunk, some mostly tabs, ended by LF, CR LF,
// CR CR LF, a CR that ends nothing or, at the end of the text, by nothing.
std::string randomLines(std::mt19937& rng) {
    const std::vector<std::string>& textual = textTokens();
    static const std::vector<std::string> tabs = {"\t", "\t", "\t", "a", "\x82\xA0"};
    const bool tabbed = rng() % 4 == 0;
    const std::vector<std::string>& tokens = tabbed ? tabs : textual;
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> coin(0, 7);
    static const char* const ends[] = {"\n", "\r\n", "\r\r\n", "\r"};
    std::string s;
    const int lines = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < lines; ++i) {
        const std::size_t tokenCount =
            coin(rng) == 0 ? std::uniform_int_distribution<std::size_t>(40, 200)(rng)
                           : std::uniform_int_distribution<std::size_t>(0, 12)(rng);
        for (std::size_t k = 0; k < tokenCount; ++k) {
            s += tokens[pick(rng)];
        }
        if (i + 1 < lines || coin(rng) != 0) {
            s += ends[std::uniform_int_distribution<int>(0, 3)(rng)];
        }
    }
    return s;
}

std::vector<Step> randomSteps(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 6);
    std::uniform_int_distribution<int> value(-1, 4);
    const int tabWidths[] = {-1, 0, 1, 2, 3, 4, 8, 13};
    std::vector<Step> steps(std::uniform_int_distribution<std::size_t>(0, 5)(rng));
    for (Step& s : steps) {
        s.kind = static_cast<StepKind>(kind(rng));
        for (auto& v : s.values) {
            v = value(rng);
        }
        if (s.kind == StepKind::TabsToSpaces) {
            s.values[0] = tabWidths[std::uniform_int_distribution<int>(0, 7)(rng)];
        }
    }
    return steps;
}

class PipelineTest : public ::testing::Test {
protected:
    void TearDown() override { setIoBufferSize(256 * 1024); }
    test::TempDir dir;
};

TEST_F(PipelineTest, KnownCases) {
    const struct {
        const char* name;
        std::string source;
        std::vector<Step> steps;
        std::string want;
    } cases[] = {
        {"open copy only", "a\nb\r\nc\r\r\nd\re", {}, "a\r\nb\r\nc\r\r\nd\re"},
        {"empty", "", {{StepKind::TabsToCommas}, {StepKind::Case}}, ""},
        {"line, block, line",
         "a\tb\n",
         {{StepKind::Case, {0}}, {StepKind::TabsToCommas}, {StepKind::TabsToSpaces, {4}}},
         "A,B\r\n"},
        {"block then line",
         "x,y\n",
         {{StepKind::CommasToTabs}, {StepKind::TabsToSpaces, {4}}},
         "x   y\r\n"},
        {"block passes keep a lone CR", "a\r,\r\n", {{StepKind::CommasToTabs}}, "a\r\t\r\n"},
        // The tab column runs on over the piece limit: 320 letters, then a tab.
        {"tab after a long line",
         std::string(320, 'a') + "\t\n",
         {{StepKind::TabsToSpaces, {8}}},
         std::string(320, 'a') + std::string(8, ' ') + "\r\n"},
        // Chunks of 3 bytes whose output outgrows three times that.
        {"tabs outgrow a chunk's room",
         "\t\t\n\t\t\nab\t\n",
         {{StepKind::TabsToSpaces, {4}}},
         std::string(8, ' ') + "\r\n" + std::string(8, ' ') + "\r\nab  \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toHex(streamed(dir, c.source, c.steps)), toHex(c.want));
        EXPECT_EQ(toHex(desktop(c.source, c.steps)), toHex(c.want));
        EXPECT_EQ(toHex(streamed(dir, c.source, c.steps, chunked(2, 3))), toHex(c.want));
    }
}

// A double-byte character cut by the piece limit is converted whole: Ａ (82 60) made lower case
// where its lead byte is the 318th byte of the line.
TEST_F(PipelineTest, CharacterCutByThePieceLimitIsConvertedWhole) {
    const std::string source = std::string(317, 'a') + "\x82\x60\n";
    const std::string want = std::string(317, 'a') + "\x82\x81\r\n";
    EXPECT_EQ(toHex(streamed(dir, source, {{StepKind::Case, {1}}})), toHex(want));
    EXPECT_EQ(toHex(desktop(source, {{StepKind::Case, {1}}})), toHex(want));
}

TEST_F(PipelineTest, StreamEqualsTheWorkFilePassesOnRandomText) {
    std::mt19937 rng(20240229);
    std::mt19937 chunking(7);  // apart, so that the texts and steps stay those of rng
    int chunkedRuns = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string source = randomText(rng);
        const std::vector<Step> steps = randomSteps(rng);
        const std::string want = desktop(source, steps);
        std::string trace = "round " + std::to_string(round) + ", steps";
        for (const Step& s : steps) {
            trace += ' ';
            trace += std::to_string(static_cast<int>(s.kind));
        }
        SCOPED_TRACE(trace);
        for (std::size_t buffer :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{256 * 1024}}) {
            if (buffer < 4 && round % 4 != 0) {
                continue;  // the small buffers on every fourth round keep the test quick
            }
            SCOPED_TRACE(::testing::Message() << "buffer " << buffer);
            setIoBufferSize(buffer);
            const std::string got = streamed(dir, source, steps);
            ASSERT_EQ(got.size(), want.size());
            ASSERT_EQ(toHex(got), toHex(want));
        }
        setIoBufferSize(256 * 1024);
        // The same under every instruction set of the vector code.
        test::forEachTestedTarget([&](const std::string& target) {
            SCOPED_TRACE(target);
            ASSERT_EQ(toHex(streamed(dir, source, steps)), toHex(want));
        });
        // The same through chunks of 1 to 64 bytes over 2 to 4 threads: lines longer than a
        // chunk, CR LF and lone CRs next to the cuts, lead bytes and tabs right before them.
        for (int run = 0; run < 2; ++run) {
            Parallelism p = chunked(std::uniform_int_distribution<unsigned>(2, 4)(chunking),
                                    std::uniform_int_distribution<std::size_t>(1, 64)(chunking));
            // With no more processors than threads, the reading thread converts chunks too.
            p.processors = run == 0 ? p.threads : 64;
            SCOPED_TRACE(::testing::Message()
                         << p.threads << " threads on " << p.processors << " processors, chunks of "
                         << p.chunkBytes << " bytes");
            chunkedRuns += planChunks(chainRecipe(steps), p).threads > 1 ? 1 : 0;
            ASSERT_EQ(toHex(streamed(dir, source, steps, p)), toHex(want));
        }
    }
    // Most step lists hold a line step and convert in chunks; the others run as one stream.
    EXPECT_GT(chunkedRuns, 500);
}

// Chunks end right after an LF; text of many lines puts cuts in every place, and every chunk
// is converted through a worker's chain after the one before it.
TEST_F(PipelineTest, ChunksEqualTheWorkFilePassesOnRandomLines) {
    std::mt19937 rng(5151);
    int chunkedRuns = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string source = randomLines(rng);
        std::vector<Step> steps = randomSteps(rng);
        if (std::none_of(steps.begin(), steps.end(),
                         [](const Step& s) { return stepRow(s.kind).isLine(); })) {
            steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(rng() % (steps.size() + 1)),
                         Step{StepKind::Case, {static_cast<std::int32_t>(rng() % 2)}});
        }
        const std::string want = desktop(source, steps);
        std::string trace = "round " + std::to_string(round) + ", steps";
        for (const Step& s : steps) {
            trace += ' ';
            trace += std::to_string(static_cast<int>(s.kind));
        }
        SCOPED_TRACE(trace);
        // The chains' own buffers cut small on every fourth round.
        setIoBufferSize(round % 4 == 0 ? 1 + rng() % 7 : 256 * 1024);
        for (const auto& [least, most] : {std::pair<std::size_t, std::size_t>{1, 64}, {65, 700}}) {
            Parallelism p = chunked(2 + static_cast<unsigned>(rng() % 3),
                                    std::uniform_int_distribution<std::size_t>(least, most)(rng));
            p.processors = round % 2 == 0 ? p.threads : 64;
            SCOPED_TRACE(::testing::Message()
                         << p.threads << " threads on " << p.processors << " processors, chunks of "
                         << p.chunkBytes << " bytes");
            chunkedRuns += planChunks(chainRecipe(steps), p).threads > 1 ? 1 : 0;
            ASSERT_EQ(toHex(streamed(dir, source, steps, p)), toHex(want));
        }
    }
    EXPECT_GT(chunkedRuns, 550);
}

TEST(ChunkPlanTest, ChunksFitTheBudgetOrTheStreamIsOne) {
    const std::size_t budget = Parallelism{}.memoryBudget;
    const std::vector<Step> nineSteps = {
        {StepKind::Case, {0}},    {StepKind::TabsToCommas}, {StepKind::Kana, {0}},
        {StepKind::CommasToTabs}, {StepKind::Width},        {StepKind::TabsToCommas},
        {StepKind::Symbol},       {StepKind::CommasToTabs}, {StepKind::Case, {1}}};
    // A chain of one line step holds two buffers of 256 KiB: four of them and room for five
    // chunks of 16 KiB and their outputs, not for eight.
    const std::size_t fiveSmallChunks = 4 * (2 * 256 * 1024 + 16 * 1024) + 300000;
    const struct {
        const char* name;
        unsigned threads;
        std::vector<Step> steps;
        std::size_t budget;  // 0: the default
        std::uint64_t growth;
        unsigned wantThreads;  // 1: one stream
        std::size_t inFlight;
    } cases[] = {
        {"no step", 4, {}, 0, 2, 1, 0},
        {"block steps only", 4, {{StepKind::TabsToCommas}, {StepKind::CommasToTabs}}, 0, 2, 1, 0},
        {"one thread", 1, {{StepKind::Case, {0}}}, 0, 2, 1, 0},
        {"a line step", 4, {{StepKind::Case, {0}}}, 0, 2, 4, 8},
        {"three threads", 3, {{StepKind::Kana, {0}}, {StepKind::TabsToCommas}}, 0, 2, 3, 6},
        {"width and symbol", 4, {{StepKind::Width}, {StepKind::Symbol}}, 0, 8, 4, 8},
        {"tab width 8", 4, {{StepKind::TabsToSpaces, {8}}}, 0, 16, 4, 8},
        {"a tab width below 1 keeps the tabs", 4, {{StepKind::TabsToSpaces, {-3}}}, 0, 2, 4, 8},
        {"tab width 2^31 - 1, twice",
         4,
         {{StepKind::TabsToSpaces, {INT32_MAX}}, {StepKind::TabsToSpaces, {INT32_MAX}}},
         0,
         std::uint64_t{1} << 40,
         4,
         8},
        // Ten text-mode buffers a chain: four such chains leave no room for chunks.
        {"nine steps, four of them block steps: three threads", 4, nineSteps, 0, 8, 3, 6},
        {"room for fewer chunks", 4, {{StepKind::Case, {0}}}, fiveSmallChunks, 2, 4, 5},
        {"no room for two chains", 4, {{StepKind::Case, {0}}}, 1 << 20, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parallelism p;
        p.threads = c.threads;
        p.processors = 64;
        p.memoryBudget = c.budget != 0 ? c.budget : budget;
        const ChunkPlan plan = planChunks(chainRecipe(c.steps), p);
        // With no more processors than threads, one of them is the reading thread.
        p.processors = plan.threads;
        const ChunkPlan shared = planChunks(chainRecipe(c.steps), p);
        EXPECT_EQ(shared.threads, plan.threads);
        if (plan.threads > 1) {
            EXPECT_EQ(plan.workers(), plan.threads);
            EXPECT_EQ(shared.workers(), plan.threads - 1);
        }
        EXPECT_EQ(plan.growth, c.growth);
        EXPECT_EQ(plan.allowance, std::min<std::uint64_t>(c.growth, 3));
        EXPECT_EQ(plan.threads, c.wantThreads);
        EXPECT_EQ(plan.inFlight, c.inFlight);
        if (plan.threads == 1) {
            continue;
        }
        EXPECT_GE(plan.chunkBytes, 16u * 1024);
        EXPECT_LE(plan.chunkBytes, p.chunkBytes);
        EXPECT_LE(
            plan.threads * plan.chainBytes + plan.inFlight * plan.chunkBytes * (1 + plan.allowance),
            p.memoryBudget);
    }
    // Chunks asked for smaller than the least the budget would cut them to are taken as asked.
    Parallelism tiny;
    tiny.threads = 2;
    tiny.chunkBytes = 3;
    EXPECT_EQ(planChunks(chainRecipe({{StepKind::TabsToSpaces, {1000}}}), tiny).chunkBytes, 3u);
    EXPECT_EQ(Parallelism::defaultThreads(), std::clamp(usableProcessors(), 1u, 4u));
}

// Each file gets fresh transforms: the tab column of one file does not carry into the next.
TEST_F(PipelineTest, EachChainStartsAfresh) {
    const std::vector<Step> steps = {{StepKind::TabsToSpaces, {4}}};
    EXPECT_EQ(streamed(dir, "ab", steps), "ab");
    EXPECT_EQ(streamed(dir, "\t", steps), "    ");
}

// Every call of the file layer in turn fails while a file is converted into another one and into
// itself: the target then holds either its old content or the whole result, no temporary file is
// left, and a reported failure names the source or the target, never the temporary file.
TEST_F(PipelineTest, AnyFailureLeavesTheTargetWhole) {
    setIoBufferSize(700);
    const std::vector<Step> steps = {{StepKind::Case, {0}}, {StepKind::TabsToCommas}};
    const std::vector<Step> tabSteps = {{StepKind::TabsToSpaces, {8}}};
    // Through chunks: many lines, one longer than a chunk, and a last one without LF.
    std::string lines;
    std::string linesResult;
    for (int i = 0; i < 40; ++i) {
        lines += "abc\tdef\n";
        linesResult += "ABC,DEF\r\n";
        if (i == 20) {
            lines += std::string(300, 'x') + "\t\r\n";
            linesResult += std::string(300, 'X') + ",\r\n";
        }
    }
    lines += "tail";
    linesResult += "TAIL";
    // Chunks whose outputs outgrow their room, converted again by the reading thread.
    std::string tabLines;
    std::string tabResult;
    for (int i = 0; i < 60; ++i) {
        tabLines += "\t\t\tx\n";
        tabResult += std::string(24, ' ') + "x\r\n";
    }
    const struct {
        const char* name;
        Parallelism parallelism;
        const std::vector<Step>& steps;
        std::string source;
        std::string result;
    } runs[] = {
        {"one stream", oneStream(), steps, std::string(2000, 'a') + "\tb\n",
         std::string(2000, 'A') + ",B\r\n"},
        {"chunks", chunked(3, 100), steps, lines, linesResult},
        {"chunks converted again", chunked(2, 100), tabSteps, tabLines, tabResult},
    };
    for (const auto& r : runs) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << r.name << (inPlace ? ", in place" : ", into another file"));
            const std::string& source = r.source;
            const std::string in = dir.file("in.txt");
            const std::string target = inPlace ? in : dir.file("out.txt");
            auto attempt = [&] {
                dir.write("in.txt", source);
                if (!inPlace) {
                    dir.write("out.txt", "old");
                }
                File input = File::open(in, OpenMode::Read, OpenOptions{.lock = false});
                convertToFile(r.steps, input, target, r.parallelism);
            };
            fault::arm(fault::Plan{});
            attempt();
            const std::uint64_t calls = fault::callCount();
            fault::disarm();
            EXPECT_EQ(test::readFile(target), r.result);
            // Only this thread calls the file layer, in the same order on every run.
            fault::arm(fault::Plan{});
            attempt();
            EXPECT_EQ(fault::callCount(), calls);
            fault::disarm();
            const std::vector<std::string> files = dir.list();
            for (std::uint64_t n = 1; n <= calls; ++n) {
                SCOPED_TRACE("failing call " + std::to_string(n));
                fault::Plan plan;
                plan.failAt = n;
                plan.error = EIO;
                fault::arm(plan);
                bool failed = false;
                try {
                    attempt();
                } catch (const FileError& e) {
                    failed = true;
                    EXPECT_TRUE(e.path() == in || e.path() == target) << e.path();
                }
                fault::disarm();
                const std::string got = test::readFile(target);
                if (failed) {
                    EXPECT_EQ(got, inPlace ? source : "old");
                } else {
                    EXPECT_EQ(got, r.result);
                }
                EXPECT_EQ(dir.list(), files);
            }
        }
    }
}

// The desktop passes show their progress from the reads and take the piece count of the case pass
// from the chain: both the same in one stream and in chunks. A throw from the progress (the user
// cancelling) stops the work, workers and all, and comes out of convertStream.
TEST_F(PipelineTest, ProgressAndPieceCountAgreeInChunksAndAThrowStopsTheWork) {
    std::mt19937 rng(808);
    struct Stop {};
    for (int round = 0; round < 40; ++round) {
        const std::string source = randomLines(rng) + randomLines(rng) + "end";
        std::vector<Step> steps = randomSteps(rng);
        const std::size_t at = rng() % (steps.size() + 1);
        steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), Step{StepKind::Case, {0}});
        // The block steps that may come before it change no line end.
        const auto wantPieces = static_cast<std::int32_t>(pieces(textRead(source)).size());
        setIoBufferSize(1 + rng() % 97);
        for (const Parallelism& p : {oneStream(), chunked(3, 64), chunked(2, 200)}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", " << p.threads
                                              << " threads, chunks of " << p.chunkBytes);
            File in =
                File::open(dir.write("in.txt", source), OpenMode::Read, OpenOptions{.lock = false});
            MemorySink out;
            std::vector<std::uint64_t> seen;
            const std::int32_t got =
                convertStream(steps, in, out, p, [&](std::uint64_t done) { seen.push_back(done); });
            EXPECT_EQ(got, wantPieces);
            ASSERT_FALSE(seen.empty());
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
            EXPECT_EQ(seen.back(), source.size());

            const std::size_t stopAt = rng() % seen.size();
            File again = File::open(dir.file("in.txt"), OpenMode::Read, OpenOptions{.lock = false});
            MemorySink partial;
            std::size_t calls = 0;
            EXPECT_THROW(convertStream(steps, again, partial, p,
                                       [&](std::uint64_t) {
                                           if (calls++ == stopAt) {
                                               throw Stop{};
                                           }
                                       }),
                         Stop);
            EXPECT_FALSE(partial.finished);
        }
    }
}

}  // namespace
}  // namespace quelfin::cli
