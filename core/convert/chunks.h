#pragma once
// The conversion of a source in chunks that end right after an LF, converted on worker threads
// and written in order (see chain.h for why this gives the bytes of the whole stream).

#include <vector>

#include "convert/chain.h"
#include "platform/file.h"
#include "platform/stream.h"

namespace quelfin {

// Converts the rest of source into output under plan (plan.threads > 1; output.finish()
// included). Only the calling thread reads source and writes output, so the file calls come in
// the same order on every run of the same input. A failure anywhere, reading, converting or
// writing, is thrown here once the workers have stopped.
// progress hears of every read; the pieces of the first line stage are returned as
// convertStream returns them.
std::int32_t convertChunks(const std::vector<Step>& steps, File& source, Sink& output,
                           const ChunkPlan& plan, const ReadProgress& progress = {});

}  // namespace quelfin
