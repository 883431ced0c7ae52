#pragma once
// The state a record finds its file in, told by the file's blocks against the record's digests.

#include <cstdint>

#include "platform/file.h"
#include "platform/recovery.h"

namespace quelfin::recovery {

// The target's blocks against the record: how many lead blocks are new (the copy's progress),
// or nothing when the file is not one the copy could have left.
struct Progress {
    RewriteState state;
    std::uint64_t newBlocks = 0;
};

// The state of target (its identity, size and every block) against the record, its digests read
// from the open recovery file.
Progress progressOf(const RewriteRecord& r, File& target, File& recovery);

}  // namespace quelfin::recovery
