/*
 * Wraps a single step in a one-element chain and has runPass drive convertStream over it, handing
 * back runPass's result.
 */
#include "convert/steppass.h"

#include "workspace/passes.h"

namespace quelfin {

bool runStepPass(Shell& shell, const Step& step, bool recountConv) {
    const std::vector<Step> steps = {step};
    return runPass(
        shell,
        [&](File& input, Sink& output, const ReadProgress& progress) {
            return convertStream(steps, input, output, Parallelism{}, progress);
        },
        recountConv);
}

}  // namespace quelfin
