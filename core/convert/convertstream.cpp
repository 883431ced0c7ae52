#include "convert/convertstream.h"

namespace quelfin {

std::int32_t convertStream(const std::vector<Step>& steps, File& source, Sink& output,
                           const Parallelism& parallelism, const ReadProgress& progress) {
    return convertStream(chainRecipe(steps), source, output, parallelism, progress);
}

}  // namespace quelfin
