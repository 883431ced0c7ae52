#pragma once
// The scheduler's fallback policy: where converting in chunks on workers does not pay or cannot
// hold the output, the reading thread converts as one stream, straight into the output.
//  - A whole source runs as one stream under a plan of one thread, and when it is a regular
//    file shorter than Parallelism::smallInput (runsAsOneStream).
//  - The rest of a source that fits one chunk before any worker was started, a line longer than
//    a chunk (once the chunks before it are written), and a chunk whose output outgrew its room
//    are converted by OneStreamFallback, each through a chain of its own.

#include <cstddef>
#include <cstdint>

#include "engine/chain.h"
#include "engine/linefeedchunker.h"
#include "engine/sink.h"
#include "platform/file.h"

namespace quelfin {

struct ChunkPlan;
struct Parallelism;

// Whether source is converted as one stream rather than in chunks under plan.
bool runsAsOneStream(const ChunkPlan& plan, const Parallelism& parallelism, File& source);

class OneStreamFallback {
public:
    OneStreamFallback(const ChainRecipe& recipe, Sink& output);

    // Converts data[0..size), which ends after an LF or at the end of the source.
    void convert(const unsigned char* data, std::size_t size);
    // Converts a line longer than a chunk: buffer holds its first size bytes, and chunker reads
    // the rest of it through buffer.
    void convertLongLine(unsigned char* buffer, std::size_t size, LineFeedChunker& chunker);

    // The pieces the first line stage cut in everything converted here.
    std::int64_t pieces() const { return pieces_; }

private:
    const ChainRecipe& recipe_;
    Forward output_;  // keeps finish() from the output, which more chunks follow
    std::int64_t pieces_ = 0;
};

}  // namespace quelfin
