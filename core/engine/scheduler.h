#pragma once
// The scheduler: a chain run over a whole source, as one stream on the calling thread or in
// chunks that end right after an LF, converted on worker threads and written in order (chain.h
// says why both give the same bytes). Its parts: the line-feed chunker that reads
// (linefeedchunker.h), the bounded ordered work queue of the chunks (workqueue.h) and the
// fallback policy for what runs as one stream (fallback.h).

#include <cstddef>
#include <cstdint>

#include "engine/chain.h"
#include "engine/sink.h"
#include "platform/file.h"
#include "platform/processors.h"
#include "platform/stream.h"

namespace quelfin {

// What the machine offers a conversion. The defaults are the program's; tests set small chunks
// and inputs so that every cut and edge is reached.
struct Parallelism {
    unsigned threads = defaultThreads();  // 1: the whole stream on the calling thread
    // The processors there are for them: with no more than threads, the reading and writing
    // thread converts too, in place of one worker.
    unsigned processors = usableProcessors();
    std::size_t chunkBytes = 512 * 1024;  // the most raw bytes a chunk takes
    std::uint64_t smallInput = 4 << 20;   // a regular file shorter than this runs as one stream
    // The most bytes the workers' chains and the chunks in flight, in and out, may hold.
    std::size_t memoryBudget = 10 << 20;

    // The processors the process may use (its affinity mask and CPU quota), at most 4: one
    // stream on one processor.
    static unsigned defaultThreads();
};

// The plan a conversion runs under: one stream (threads == 1), or chunks of at most chunkBytes
// raw bytes converted on threads, up to inFlight of them read, converting or waiting to be
// written at a time. A chunk's output is held in memory up to allowance bytes per input byte; a
// chunk whose output outgrows that (tabs expanded into many spaces) is converted again on the
// reading thread, straight into the output.
struct ChunkPlan {
    unsigned threads = 1;  // the threads that convert
    std::size_t chunkBytes = 0;
    bool ioThreadConverts = false;  // the reading thread is one of them, in place of a worker
    std::size_t inFlight = 0;
    std::uint64_t growth = 0;      // the most output bytes one input byte can give, all stages
    std::uint64_t allowance = 0;   // the growth, at most 3
    std::uint64_t chainBytes = 0;  // what one chain of the recipe holds in its buffers

    // The worker threads: all converting threads but the reading one when it converts too.
    unsigned workers() const { return ioThreadConverts ? threads - 1 : threads; }
};

// Today's plan for a recipe: the threads' chains, inFlight chunks and the room for their outputs
// within the memory budget, with fewer threads where their chains leave too little room; one
// stream when even small chunks would not fit, when one thread is asked for, or when no stage is
// a line stage (such a chain is cheaper than the reading and writing, which stay on one thread
// anyway).
ChunkPlan planChunks(const ChainRecipe& recipe, const Parallelism& parallelism);

// Converts the rest of source into output under plan (output.finish() included): in chunks when
// plan.threads > 1, else as one stream. Only the calling thread reads source and writes output,
// so the file calls come in the same order on every run of the same input; a failure anywhere,
// reading, converting or writing, is thrown here once the workers have stopped. progress hears
// of every read. Returns the pieces the first line stage cut from its input, as a text-mode
// reading of the source cuts them (0 without a line stage), held at INT32_MAX.
std::int32_t convertWithPlan(const ChainRecipe& recipe, File& source, Sink& output,
                             const ChunkPlan& plan, const ReadProgress& progress = {});

// Converts the rest of source into output under the plan for parallelism, as one stream where
// the fallback policy says so (a plan of one thread, a small regular file).
std::int32_t convertStream(const ChainRecipe& recipe, File& source, Sink& output,
                           const Parallelism& parallelism = {}, const ReadProgress& progress = {});

}  // namespace quelfin
