#pragma once
// The skeleton every conversion of the desktop program runs in, from the newest work file into
// the other one.

#include <cstdint>
#include <functional>

#include "engine/sink.h"
#include "platform/file.h"
#include "platform/stream.h"
#include "workspace/shell.h"

namespace quelfin {

// Converts input into output (output.finish() included), telling progress of every read of
// input, and returns the pieces its line stage cut from input (0 for a block pass).
using PassBody =
    std::function<std::int32_t(File& input, Sink& output, const ReadProgress& progress)>;

// A pass: body reads the current work file and writes the other one, which is replaced only by
// the complete output; then the names are exchanged, the workspace is marked converted and not
// saved and the view repainted. With recountConv, g_nLineCountConv becomes the pieces body
// returned. The shell hears of the progress of the reading and may cancel the pass. On a file
// failure or a cancel nothing changes: the work files, the names, flags and counters keep their
// values, a failure is reported (a cancel is not) and nothing is repainted. Returns true on
// success.
bool runPass(Shell& shell, const PassBody& body, bool recountConv);

}  // namespace quelfin
