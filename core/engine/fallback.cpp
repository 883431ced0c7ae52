/*
 * Decides whether a source skips chunking, and converts single spans through a fresh Chain each,
 * adding its piece count to a running total.
 */
#include "engine/fallback.h"

#include "engine/scheduler.h"

namespace quelfin {

bool runsAsOneStream(const ChunkPlan& plan, const Parallelism& parallelism, File& source) {
    if (plan.threads <= 1) {
        return true;
    }
    // A source that is not a regular file gives false here, whatever its size.
    const FileIdentity input = source.identity();
    return input.regular && input.size < parallelism.smallInput;
}

OneStreamFallback::OneStreamFallback(const ChainRecipe& recipe, Sink& output)
    : recipe_(recipe), output_(&output) {}

void OneStreamFallback::convert(const unsigned char* data, std::size_t size) {
    Chain chain(recipe_, output_);
    chain.input().write(data, size);
    chain.input().finish();
    pieces_ += chain.firstLinePieces();
}

void OneStreamFallback::convertLongLine(unsigned char* buffer, std::size_t size,
                                        LineFeedChunker& chunker) {
    Chain chain(recipe_, output_);
    chain.input().write(buffer, size);
    // The same chain takes the rest, so stage state such as the tab column carries on mid-line.
    chunker.restOfLine(buffer, chain.input());
    chain.input().finish();
    pieces_ += chain.firstLinePieces();
}

}  // namespace quelfin
