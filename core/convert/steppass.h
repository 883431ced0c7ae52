#pragma once
// A conversion command's pass through the engine quelfin-convert runs: the chain of one step,
// in chunks on several threads for a large work file.

#include "convert/convertstream.h"
#include "workspace/shell.h"

namespace quelfin {

// Runs step from the current work file into the other one as runPass does (passes.h). With
// recountConv, g_nLineCountConv becomes the pieces the step's line stage cut.
bool runStepPass(Shell& shell, const Step& step, bool recountConv = false);

}  // namespace quelfin
