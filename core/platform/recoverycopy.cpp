/*
 * Brings a target to its recorded new content by copying runs of whole blocks from the recovery
 * file to the same offsets. With verify on, the digest table is read in step with the blocks and a
 * run is written only after it passes. A mismatch throws, leaving the earlier runs in the target.
 */
#include "platform/recoverycopy.h"

#include <algorithm>
#include <vector>

#include "platform/digest.h"
#include "platform/recoveryrecord.h"
#include "platform/stream.h"

namespace quelfin::recovery {

void copyBlocks(const RewriteRecord& r, File& recovery, File& target, std::uint64_t first,
                const std::string& shownName, bool verify) {
    const std::uint64_t newBlocks = (r.newSize + kBlock - 1) / kBlock;
    // Whole blocks read and written together, up to the buffer size the file layer uses.
    const std::uint64_t run = std::max<std::uint64_t>(1, ioBufferSize() / kBlock) * kBlock;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(run));
    TableReader table(recovery, r);
    std::uint64_t oldDigest = 0, newDigest = 0;
    // The table can only be read in order, so the entries of skipped blocks are consumed to line
    // it up with block first.
    for (std::uint64_t k = 0; k < first; ++k) {
        if (!table.next(oldDigest, newDigest)) {
            throw FileError(FileOp::Read, shownName, FileProblem::Stale).withRecovery(r.path);
        }
    }
    for (std::uint64_t at = first * kBlock; at < r.newSize;) {
        const auto want = static_cast<std::size_t>(std::min(run, r.newSize - at));
        if (recovery.readAt(buffer.data(), want, at) != want) {
            throw FileError(FileOp::Read, shownName, FileProblem::Stale).withRecovery(r.path);
        }
        // Only the last block may be short: a run of 5000 bytes is checked as 4096 and 904.
        for (std::size_t off = 0; verify && off < want; off += kBlock) {
            const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, want - off));
            if (!table.next(oldDigest, newDigest) ||
                digestOf(buffer.data() + off, len) != newDigest) {
                throw FileError(FileOp::Read, shownName, FileProblem::Stale).withRecovery(r.path);
            }
        }
        target.writeAt(buffer.data(), want, at);
        at += want;
    }
    (void)newBlocks;
    // The new bytes reach the disk before an old, longer tail is cut off; the second sync makes
    // the size last before the caller drops the record.
    target.sync();
    target.truncate(r.newSize);
    target.sync();
}

}  // namespace quelfin::recovery
