#pragma once
// The file a record names, reached by its recorded path or by its identity in its recorded folder,
// and where it is not, whether it is gone or cannot be reached.

#include "platform/file.h"
#include "platform/recovery.h"

namespace quelfin::recovery {

// Gone or unreachable: whether the recorded folder is still there (so the file is gone from it)
// or the file system is mounted at all.
RewriteState placeState(const RewriteRecord& r);
// Opens the record's file by its path for reading and writing; not open when the path reaches
// no file of that identity.
File openTarget(const RewriteRecord& r);

}  // namespace quelfin::recovery
