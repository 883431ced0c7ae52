#include "convert/convertstream.h"

#include <sys/stat.h>

namespace quelfin {

std::int32_t convertStream(const std::vector<Step>& steps, File& source, Sink& output,
                           const Parallelism& parallelism, const ReadProgress& progress) {
    const ChunkPlan plan = planChunks(steps, parallelism);
    if (plan.threads > 1) {
        const struct stat st = source.status();
        if (!S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) >= parallelism.smallInput) {
            return convertChunks(steps, source, output, plan, progress);
        }
    }
    ConvertChain chain(steps, output);
    pump(source, chain.input(), progress);
    return chain.firstLinePieces();
}

}  // namespace quelfin
