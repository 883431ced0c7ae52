// Throughput of the file layer, the pass stages and every transform on a realistic Shift_JIS
// corpus (tools/gen-corpus). The in-memory benchmarks feed the corpus in chunks of the file
// layer's buffer size, as pump() does; the file benchmarks read and write real files.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "engine/stages.h"
#include "engine/textmode.h"
#include "gen-corpus/corpus.h"
#include "pipeline.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "platform/stream.h"
#include "scramble/scramble.h"
#include "support/identitytransform.h"
#include "workspace/opencopy.h"

namespace {

using namespace quelfin;

constexpr std::size_t kCorpusSize = 16 << 20;

// The corpus as it lies on disk (CR LF line ends, some LF and lone CR).
const std::vector<unsigned char>& rawCorpus() {
    static const std::vector<unsigned char> corpus = corpus::make(1, kCorpusSize);
    return corpus;
}

// The corpus as text-mode reading delivers it (CR LF as LF): what a line stage takes.
const std::vector<unsigned char>& textCorpus() {
    static const std::vector<unsigned char> text = [] {
        MemorySink sink;
        TextDecoder decoder(sink, LineEnds::CrLf);
        decoder.write(rawCorpus().data(), rawCorpus().size());
        decoder.finish();
        return sink.bytes;
    }();
    return text;
}

// Counts what it receives and keeps nothing.
class NullSink final : public Sink {
public:
    void write(const unsigned char* data, std::size_t n) override {
        benchmark::DoNotOptimize(data);
        bytes += n;
    }
    void finish() override {}
    std::size_t bytes = 0;
};

class IdentityBlockTransform final : public BlockTransform {
public:
    void convert(unsigned char*, std::size_t) override {}
};

void feed(const std::vector<unsigned char>& data, Sink& sink) {
    const std::size_t chunk = ioBufferSize();
    for (std::size_t pos = 0; pos < data.size(); pos += chunk) {
        sink.write(data.data() + pos, std::min(chunk, data.size() - pos));
    }
    sink.finish();
}

void setBytes(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(perIteration));
}

// A temporary directory for the file benchmarks, removed at the end of the run.
struct TempFiles {
    TempFiles() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/quelfin-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            std::abort();
        }
        dir = name.data();
        source = dir + "/source.txt";
        target = dir + "/target.txt";
        FileReplacement f(source, ReplaceOptions{.kind = ReplaceKind::WorkFile});
        f.output().write(rawCorpus().data(), rawCorpus().size());
        f.commit();
    }
    ~TempFiles() {
        removeFile(source, true);
        removeFile(target, true);
        rmdir(dir.c_str());
    }
    std::string dir, source, target;
};

TempFiles& tempFiles() {
    static TempFiles files;
    return files;
}

// A new, empty target, made as the desktop program makes a work file (never emptying one that
// was just written, which makes the file system flush it first, as cp never meets).
std::unique_ptr<FileReplacement> freshTarget(const std::string& path) {
    return std::make_unique<FileReplacement>(path, ReplaceOptions{.kind = ReplaceKind::WorkFile});
}

// --- Streams and stages ---------------------------------------------------------------------

void BM_TextDecoder(benchmark::State& state) {
    for (auto _ : state) {
        NullSink out;
        TextDecoder decoder(out, LineEnds::CrLf);
        feed(rawCorpus(), decoder);
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_TextDecoder);

void BM_TextEncoder(benchmark::State& state) {
    for (auto _ : state) {
        NullSink out;
        TextEncoder encoder(out, LineEnds::CrLf);
        feed(textCorpus(), encoder);
    }
    setBytes(state, textCorpus().size());
}
BENCHMARK(BM_TextEncoder);

// Piece reading with text-mode translation: raw bytes, CR LF to LF, pieces of at most 318 bytes
// handed to the identity transform.
void BM_PieceReading(benchmark::State& state) {
    for (auto _ : state) {
        NullSink out;
        test::IdentityPieceTransform identity;
        LineStage stage(identity, out);
        TextDecoder decoder(stage, LineEnds::CrLf);
        feed(rawCorpus(), decoder);
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_PieceReading);

// A whole line pass in memory: decode, pieces, identity, encode.
void BM_LinePassIdentity(benchmark::State& state) {
    for (auto _ : state) {
        NullSink out;
        TextEncoder encoder(out, LineEnds::CrLf);
        test::IdentityPieceTransform identity;
        LineStage stage(identity, encoder);
        TextDecoder decoder(stage, LineEnds::CrLf);
        feed(rawCorpus(), decoder);
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_LinePassIdentity);

void BM_BlockCopy(benchmark::State& state) {
    for (auto _ : state) {
        NullSink out;
        IdentityBlockTransform identity;
        BlockStage stage(identity, out);
        feed(rawCorpus(), stage);
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_BlockCopy);

// --- Files (page cache) ---------------------------------------------------------------------

// The open copy from one file into another, as the desktop program opens a source.
void BM_OpenCopyFile(benchmark::State& state) {
    TempFiles& files = tempFiles();
    for (auto _ : state) {
        File in = File::open(files.source, OpenMode::Read);
        auto out = freshTarget(files.target);
        FileSink sink(out->output());
        benchmark::DoNotOptimize(openCopy(in, sink));
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_OpenCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The block copy from file to file: what a block pass costs besides its transform.
void BM_BlockCopyFile(benchmark::State& state) {
    TempFiles& files = tempFiles();
    for (auto _ : state) {
        File in = File::open(files.source, OpenMode::Read);
        auto out = freshTarget(files.target);
        FileSink sink(out->output());
        IdentityBlockTransform identity;
        BlockStage stage(identity, sink);
        pump(in, stage);
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_BlockCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for both: the file layer's raw copy.
void BM_RawCopyFile(benchmark::State& state) {
    TempFiles& files = tempFiles();
    for (auto _ : state) {
        File in = File::open(files.source, OpenMode::Read);
        auto out = freshTarget(files.target);
        FileSink sink(out->output());
        pump(in, sink);
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_RawCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Transforms -------------------------------------------------------------------------------

// A piece transform behind a line stage on the decoded text, as the line pass runs it.
template <typename Make>
void runPieceTransform(benchmark::State& state, Make make) {
    for (auto _ : state) {
        std::unique_ptr<PieceTransform> transform = make();
        NullSink out;
        LineStage stage(*transform, out);
        feed(textCorpus(), stage);
    }
    setBytes(state, textCorpus().size());
}

template <typename Make>
void runBlockTransform(benchmark::State& state, Make make) {
    std::unique_ptr<BlockTransform> transform = make();
    for (auto _ : state) {
        NullSink out;
        BlockStage stage(*transform, out);
        feed(rawCorpus(), stage);
    }
    setBytes(state, rawCorpus().size());
}

void BM_Identity(benchmark::State& state) {
    runPieceTransform(state, [] { return std::make_unique<test::IdentityPieceTransform>(); });
}
BENCHMARK(BM_Identity);

void BM_Width(benchmark::State& state, WidthOptions o) {
    runPieceTransform(state, [o] { return std::make_unique<WidthTransform>(o); });
}
// nkf -x -Z0: full-width letters and digits to half width.
BENCHMARK_CAPTURE(BM_Width, letters_digits_to_half, WidthOptions{0, 0, 2, 2, 0});
// nkf's default: half-width katakana to full width.
BENCHMARK_CAPTURE(BM_Width, katakana_to_full, WidthOptions{0, 1, 0, 0, 0});
BENCHMARK_CAPTURE(BM_Width, all_to_full, WidthOptions{0, 1, 1, 1, 1});
BENCHMARK_CAPTURE(BM_Width, all_to_half_marks, WidthOptions{1, 2, 2, 2, 2});
BENCHMARK_CAPTURE(BM_Width, all_to_half_no_marks, WidthOptions{2, 3, 2, 2, 2});
BENCHMARK_CAPTURE(BM_Width, nothing, WidthOptions{0, 0, 0, 0, 0});

void BM_Symbol(benchmark::State& state, std::array<int, 7> settings) {
    runPieceTransform(state, [settings] { return std::make_unique<SymbolTransform>(settings); });
}
BENCHMARK_CAPTURE(BM_Symbol, to_double, std::array<int, 7>{1, 1, 1, 1, 1, 1, 1});
BENCHMARK_CAPTURE(BM_Symbol, to_single, std::array<int, 7>{2, 2, 2, 2, 2, 2, 2});

void BM_Case(benchmark::State& state, int upLow) {
    runPieceTransform(state, [upLow] { return std::make_unique<CaseTransform>(upLow); });
}
BENCHMARK_CAPTURE(BM_Case, upper, 0);
BENCHMARK_CAPTURE(BM_Case, lower, 1);

void BM_Kana(benchmark::State& state, int mode) {
    runPieceTransform(state, [mode] { return std::make_unique<KanaTransform>(mode); });
}
BENCHMARK_CAPTURE(BM_Kana, to_hiragana, 0);
BENCHMARK_CAPTURE(BM_Kana, to_katakana, 1);

void BM_TabExpand(benchmark::State& state) {
    runPieceTransform(state, [] { return std::make_unique<TabExpandTransform>(4); });
}
BENCHMARK(BM_TabExpand);

void BM_TabsToCommas(benchmark::State& state) {
    runBlockTransform(state, [] { return std::make_unique<ByteExchangeTransform>(0x09, 0x2C); });
}
BENCHMARK(BM_TabsToCommas);

void BM_Scramble(benchmark::State& state) {
    runBlockTransform(state, [] { return std::make_unique<ScrambleTransform>(1234, true); });
}
BENCHMARK(BM_Scramble);

// --- quelfin-convert's chain of one step, in memory (source bytes to saved bytes) ----------

void BM_Chain(benchmark::State& state, Step step) {
    std::vector<Step> steps{step};
    for (auto _ : state) {
        NullSink out;
        Chain chain(chainRecipe(steps), out);
        feed(rawCorpus(), chain.input());
    }
    setBytes(state, rawCorpus().size());
}
void BM_ChainOpenCopy(benchmark::State& state) {
    for (auto _ : state) {
        NullSink out;
        Chain chain(ChainRecipe{}, out);
        feed(rawCorpus(), chain.input());
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK(BM_ChainOpenCopy);
BENCHMARK_CAPTURE(BM_Chain, tabs_to_spaces, Step{StepKind::TabsToSpaces, {4}});
BENCHMARK_CAPTURE(BM_Chain, tabs_to_commas, Step{StepKind::TabsToCommas, {}});
BENCHMARK_CAPTURE(BM_Chain, width_0_0_2_2_0, Step{StepKind::Width, {0, 0, 2, 2, 0}});
BENCHMARK_CAPTURE(BM_Chain, width_0_1_0_0_0, Step{StepKind::Width, {0, 1, 0, 0, 0}});
BENCHMARK_CAPTURE(BM_Chain, kana_to_hiragana, Step{StepKind::Kana, {0}});

// --- What threads would give: the chain on line-aligned chunks ----------------------------------
//
// Every step keeps the line structure (no transform makes or removes an LF, and the tab column,
// the held lead byte and the voicing marks never reach across an LF), so chunks of the source that
// end right after an LF convert independently: each gets a chain of its own, and the outputs put
// together in order are the output of one chain over the whole source. This measures that with
// chunks of 1 MiB spread over threads (no file I/O), after checking the claim on the corpus.

std::vector<std::pair<std::size_t, std::size_t>> lineChunks(const std::vector<unsigned char>& raw,
                                                            std::size_t size) {
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = std::min(raw.size(), start + size);
        if (end < raw.size()) {
            while (end > start && raw[end - 1] != '\n') {
                --end;
            }
            if (end == start) {
                end = std::min(raw.size(), start + size);  // no LF: the benchmark corpus has none
            }
        }
        chunks.emplace_back(start, end);
        start = end;
    }
    return chunks;
}

std::vector<MemorySink> convertChunks(const std::vector<Step>& steps, unsigned threads) {
    const std::vector<unsigned char>& raw = rawCorpus();
    const ChainRecipe recipe = chainRecipe(steps);
    auto chunks = lineChunks(raw, 1 << 20);
    std::vector<MemorySink> outputs(chunks.size());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::size_t i = t; i < chunks.size(); i += threads) {
                outputs[i].bytes.reserve(2 * (chunks[i].second - chunks[i].first));
                Chain chain(recipe, outputs[i]);
                chain.input().write(raw.data() + chunks[i].first,
                                    chunks[i].second - chunks[i].first);
                chain.input().finish();
            }
        });
    }
    for (std::thread& th : pool) {
        th.join();
    }
    return outputs;
}

void BM_ChainThreads(benchmark::State& state, Step step) {
    const std::vector<Step> steps{step};
    const auto threads = static_cast<unsigned>(state.range(0));
    {
        MemorySink whole;
        Chain chain(chainRecipe(steps), whole);
        feed(rawCorpus(), chain.input());
        std::vector<unsigned char> joined;
        for (const MemorySink& part : convertChunks(steps, threads)) {
            joined.insert(joined.end(), part.bytes.begin(), part.bytes.end());
        }
        if (joined != whole.bytes) {
            state.SkipWithError("chunked output differs from the whole-file output");
            return;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertChunks(steps, threads));
    }
    setBytes(state, rawCorpus().size());
}
BENCHMARK_CAPTURE(BM_ChainThreads, width_0_0_2_2_0, Step{StepKind::Width, {0, 0, 2, 2, 0}})
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainThreads, kana_to_hiragana, Step{StepKind::Kana, {0}})
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainThreads, tabs_to_spaces, Step{StepKind::TabsToSpaces, {4}})
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Made before the first benchmark, so that no benchmark's time includes the corpus.
    rawCorpus();
    textCorpus();
    benchmark::AddCustomContext("corpus", std::to_string(kCorpusSize) + " bytes, seed 1");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
