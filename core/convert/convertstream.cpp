/*
 * Picks one chain on the calling thread or the chunked conversion, by the plan and then the
 * source.
 */
#include "convert/convertstream.h"

namespace quelfin {

std::int32_t convertStream(const std::vector<Step>& steps, File& source, Sink& output,
                           const Parallelism& parallelism, const ReadProgress& progress) {
    const ChunkPlan plan = planChunks(steps, parallelism);
    if (plan.threads > 1) {
        const FileIdentity input = source.identity();
        // The size counts only for a regular file: a pipe goes in chunks however short.
        if (!input.regular || input.size >= parallelism.smallInput) {
            return convertChunks(steps, source, output, plan, progress);
        }
    }
    ConvertChain chain(steps, output);
    pump(source, chain.input(), progress);
    return chain.firstLinePieces();
}

}  // namespace quelfin
