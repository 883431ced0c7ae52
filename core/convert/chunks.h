#pragma once
// The conversion of a source in chunks that end right after an LF, converted on worker threads
// and written in order (see chain.h for why this gives the bytes of the whole stream).

#include <vector>

#include "convert/chain.h"
#include "engine/sink.h"
#include "platform/file.h"
#include "platform/processors.h"
#include "platform/stream.h"

namespace quelfin {

// How convertStream spreads the work over threads. The defaults are the program's; tests set
// small chunks and inputs so that every cut and edge is reached.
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

// What a conversion runs as: one stream (threads == 1), or chunks of at most chunkBytes raw bytes
// with up to inFlight of them read, converting or waiting to be written at a time. A chunk's
// output is held in memory up to allowance bytes per input byte; a chunk whose output outgrows
// that (tabs expanded into many spaces) is converted again on the calling thread, straight into
// the output.
struct ChunkPlan {
    unsigned threads = 1;  // the threads that convert
    unsigned workers = 0;  // of them the workers: threads - 1 when the calling thread converts too
    std::size_t chunkBytes = 0;
    std::size_t inFlight = 0;
    std::uint64_t growth = 0;      // the most output bytes one input byte can give, all steps
    std::uint64_t allowance = 0;   // the growth, at most 3
    std::uint64_t chainBytes = 0;  // what one chain of the steps holds in its buffers
};

// The plan for steps: the threads' chains, inFlight chunks and the room for their outputs within
// the memory budget, with fewer threads where their chains leave too little room; one stream when
// even small chunks would not fit, when one thread is asked for, or when no step is a line step
// (such a chain is cheaper than the reading and writing, which stay on one thread anyway).
ChunkPlan planChunks(const std::vector<Step>& steps, const Parallelism& parallelism);

// Converts the rest of source into output under plan (plan.threads > 1; output.finish()
// included). Only the calling thread reads source and writes output, so the file calls come in
// the same order on every run of the same input. A failure anywhere, reading, converting or
// writing, is thrown here once the workers have stopped.
// progress hears of every read; the pieces of the first line stage are returned as
// convertStream returns them.
std::int32_t convertChunks(const std::vector<Step>& steps, File& source, Sink& output,
                           const ChunkPlan& plan, const ReadProgress& progress = {});

}  // namespace quelfin
