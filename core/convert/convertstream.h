#pragma once
// The conversion of a whole source by a chain of steps: one stream on the calling thread, or
// chunks on worker threads when the source is large (chain.h says why both give the same bytes).

#include <cstdint>
#include <vector>

#include "convert/chain.h"
#include "convert/chunks.h"
#include "engine/sink.h"
#include "platform/file.h"
#include "platform/stream.h"

namespace quelfin {

// Converts the rest of source into output (output.finish() included). Only the calling thread
// reads source and writes output; workers convert chunks in memory. A regular file shorter than
// parallelism.smallInput is converted as one stream, as is everything under a plan of one
// thread. A stretch of a line longer than a chunk is converted as one stream on the calling
// thread.
// progress hears of every read of source. Returns the pieces the first line stage of the steps
// cut from its input, as a text-mode reading of the source cuts them (0 without a line step),
// held at INT32_MAX.
std::int32_t convertStream(const std::vector<Step>& steps, File& source, Sink& output,
                           const Parallelism& parallelism = {}, const ReadProgress& progress = {});

}  // namespace quelfin
