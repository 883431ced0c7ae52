#pragma once
// Copying the new content of a recovery file over its file, block by block from a given one on,
// with the signals that would end the run held off meanwhile.

#include <csignal>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/recovery.h"

namespace quelfin::recovery {

// Holds off SIGTERM, SIGHUP and SIGINT while it lives: a copy once begun is finished.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        sigaddset(&set, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t old_;
};

// Copies the new blocks from block first on, checking each against its digest; cuts the file
// to size. FileError(Stale) when the recovery file does not hold the recorded content.
void copyBlocks(const RewriteRecord& r, File& recovery, File& target, std::uint64_t first,
                const std::string& shownName, bool verify = true);

}  // namespace quelfin::recovery
