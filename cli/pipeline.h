#pragma once
// quelfin-convert's own part of a conversion: the steps settled from the command line and the
// profile, and the files converted to a target or in place (the chain itself is
// engine/chain.h, its run over a whole source convert/convertstream.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/convertstream.h"
#include "options.h"
#include "platform/file.h"

namespace quelfin::cli {

// Settles the values of the steps: given ones as they are, missing ones (and the tab width when
// not given) from the profile, which is read only when something is taken from it.
std::vector<Step> resolveSteps(const Options& options);

// Converts source into the file target, which is replaced as a whole only when the result is
// complete (replacement.h); a FIFO or device is written into instead. On failure the target is as
// before and nothing is left behind; errors name target. A target that is the source under
// another name is not replaced when it changed while it was read.
void convertToFile(const std::vector<Step>& steps, File& source, const std::string& target,
                   const Parallelism& parallelism = {});

// Converts the file at path into its own new content: it is locked before it is read, and
// replaced only when nobody changed it meanwhile.
void convertInPlace(const std::vector<Step>& steps, const std::string& path,
                    const Parallelism& parallelism = {});

}  // namespace quelfin::cli
