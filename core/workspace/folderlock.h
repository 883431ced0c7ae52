#pragma once
// The lock a workspace holds on its source folder, so that two running programs never share
// the fixed work-file names.

#include "platform/file.h"

namespace quelfin {

// The lock of the folder the open source lies in (not held before the first open).
DirectoryLock& workspaceFolderLock();

}  // namespace quelfin
