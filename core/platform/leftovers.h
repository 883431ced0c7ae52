#pragma once
// Temporary files a killed run left behind. A temporary file of the file layer is locked for as
// long as the run that made it lives, so one whose lock can be taken is a leftover.

#include "platform/file.h"

namespace quelfin {

// Removes the caller's own leftover temporary files in the directory open as dir, once per
// directory and process: only files named as the file layer names them (newfile.h), carrying its
// mark where the file system takes extended attributes, with one name and no lock held. Files of
// other users, recovery files and everything else stay. Failures are ignored.
void sweepLeftovers(const File& dir);

}  // namespace quelfin
