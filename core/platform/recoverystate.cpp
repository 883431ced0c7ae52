/*
 * Judges how far an interrupted in-place copy got by comparing the target's bytes with the digests
 * kept in the recovery file. stateOf answers for a damaged record at once, else opens the recovery
 * file and hands both files to progressOf. That walks the target and the digest table in step: a
 * run of new blocks from the start, then old blocks up to the end. Anything else is a file the
 * copy could not have left.
 */
#include "platform/recoverystate.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "platform/digest.h"
#include "platform/recoveryrecord.h"

namespace quelfin {

namespace recovery {

Progress progressOf(const RewriteRecord& r, File& target, File& recovery) {
    const struct stat st = target.status();
    // Birth times are compared when both are known; they tell apart a later file that got the same
    // inode number.
    if (st.st_dev != r.targetDevice || st.st_ino != r.targetInode ||
        (r.targetBirth != 0 && birthTime(target.descriptor()) != 0 &&
         birthTime(target.descriptor()) != r.targetBirth)) {
        return {RewriteState::Changed};
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A table entry is a pair of 64-bit digests, old and new, so 16 bytes.
    const std::uint64_t blocks = r.tableLength / 16;
    const std::uint64_t newBlocks = (r.newSize + kBlock - 1) / kBlock;
    // Past this check the loop below covers every byte of the target, since it reads one block per
    // table entry.
    if (size > blocks * kBlock) {
        return {RewriteState::Changed};
    }
    TableReader table(recovery, r);
    std::vector<unsigned char> block(kBlock);
    std::uint64_t j = 0;
    bool inNew = true;
    for (std::uint64_t k = 0; k < blocks; ++k) {
        std::uint64_t oldDigest = 0, newDigest = 0;
        if (!table.next(oldDigest, newDigest)) {
            return {RewriteState::Damaged};
        }
        const std::uint64_t at = k * kBlock;
        const std::size_t have =
            at < size ? target.readAt(block.data(), std::min<std::uint64_t>(kBlock, size - at), at)
                      : 0;
        // With 4096-byte blocks, newSize 5000 and oldSize 7000, block 1 has lenNew 904; if the
        // file still ends at 7000, have is 2904 and the remaining 2000 bytes must match oldTail.
        if (inNew && k < newBlocks) {
            const auto lenNew = static_cast<std::size_t>(std::min(kBlock, r.newSize - at));
            bool isNew = have >= lenNew && digestOf(block.data(), lenNew) == newDigest;
            if (isNew && have > lenNew) {
                // The old bytes after the new end, not yet cut away.
                const std::uint64_t oldEnd = std::min(at + kBlock, r.oldSize);
                isNew = oldEnd == at + have &&
                        digestOf(block.data() + lenNew, have - lenNew) == r.oldTail;
            }
            if (isNew) {
                j = k + 1;
                continue;
            }
        }
        // From the first block that is not new, the rest must be old. A block alike in both
        // contents counts as new while the run lasts, so j can run ahead of what was really
        // copied.
        inNew = false;
        const std::size_t lenOld =
            at < r.oldSize ? static_cast<std::size_t>(std::min(kBlock, r.oldSize - at)) : 0;
        if (have != lenOld || (lenOld > 0 && digestOf(block.data(), lenOld) != oldDigest)) {
            return {RewriteState::Changed};
        }
    }
    std::uint64_t oldDigest = 0, newDigest = 0;
    // The table must end exactly here and be whole before its digests can back a verdict.
    if (table.next(oldDigest, newDigest) || !table.whole()) {
        return {RewriteState::Damaged};
    }
    // Both parts matter: with all new blocks written but the longer old file not yet cut, this is
    // still Torn.
    if (j == newBlocks && size == r.newSize) {
        return {RewriteState::Finished, j};
    }
    return {j == 0 && size == r.oldSize ? RewriteState::Untouched : RewriteState::Torn, j};
}

}  // namespace recovery

using namespace recovery;

const char* stateName(RewriteState state) {
    switch (state) {
        case RewriteState::Untouched:
            return "interrupted before its copy began";
        case RewriteState::Torn:
            return "interrupted during its copy";
        case RewriteState::Finished:
            return "copied, record left";
        case RewriteState::Changed:
            return "changed since";
        case RewriteState::Gone:
            return "gone";
        case RewriteState::Unreachable:
            return "cannot be reached";
        case RewriteState::Damaged:
            return "recovery file damaged";
    }
    return "unknown";
}

RewriteState stateOf(const RewriteRecord& record, File& target) {
    if (record.damaged) {
        return RewriteState::Damaged;
    }
    try {
        File recovery = openRecovery(record, O_RDONLY);
        return progressOf(record, target, recovery).state;
    } catch (const FileError& e) {
        // The path in the error tells whose failure it was: the recovery file's means damage,
        // while one on the target goes on to the caller.
        if (e.path() == record.path) {
            return RewriteState::Damaged;
        }
        throw;
    }
}

}  // namespace quelfin
