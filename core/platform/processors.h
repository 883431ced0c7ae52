#pragma once
// The processors this process may use, as the system tells them.

namespace quelfin {

// The number of processors the process may run on: those of its affinity mask, fewer where the
// CPU quota of its control group (cgroup v2 cpu.max, of the group or any group above it) gives
// it less time than all of them, rounded up. At least 1. Read once, at the first call; the
// system files are read directly, not through the fault seam (they are none of the user's).
unsigned usableProcessors();

}  // namespace quelfin
