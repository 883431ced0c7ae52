#pragma once
// Dropping a record: its recovery file, its entry in the state folder's index and the attribute of
// its file naming it.

#include "platform/file.h"
#include "platform/recovery.h"

namespace quelfin::recovery {

// Removes the recovery file, then what names it (a recovery file left by a failure here is still
// found, and finds its file finished). Failures are ignored.
void removeRecord(const RewriteRecord& r, File* target);

}  // namespace quelfin::recovery
