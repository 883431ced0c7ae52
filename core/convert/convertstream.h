#pragma once
// The steps over a whole source: their chain run by the engine's scheduler, as one stream on the
// calling thread or in chunks on worker threads when the source is large.

#include <cstdint>
#include <vector>

#include "convert/steps.h"
#include "engine/scheduler.h"
#include "engine/sink.h"
#include "platform/file.h"
#include "platform/stream.h"

namespace quelfin {

// Converts the rest of source into output by the steps (output.finish() included), under the
// scheduler's plan for parallelism (engine/scheduler.h). Returns the pieces the first line step
// cut from its input (0 without a line step), held at INT32_MAX.
std::int32_t convertStream(const std::vector<Step>& steps, File& source, Sink& output,
                           const Parallelism& parallelism = {}, const ReadProgress& progress = {});

}  // namespace quelfin
