#pragma once
// Temporary files a killed run left behind. A temporary file of the file layer is locked for as
// long as the run that made it lives, so one whose lock can be taken is a leftover.

#include "platform/file.h"

namespace quelfin {

// Removes the caller's own leftover temporary files in the directory open as dir (and content
// files of rewrites that never got their record); once per directory and process. Files of
// other users, files still locked and anything not named as a temporary file stay. Failures are
// ignored.
void sweepLeftovers(const File& dir);

}  // namespace quelfin
