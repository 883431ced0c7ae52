// The rewrite in place: the record written after the new content, the names pointing at the
// recovery file, then the copy over the file.
#include "platform/recovery.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/digest.h"
#include "platform/faultinject.h"
#include "platform/newfile.h"
#include "platform/recoveryattribute.h"
#include "platform/recoverycopy.h"
#include "platform/recoverydrop.h"
#include "platform/recoveryindex.h"
#include "platform/recoveryrecord.h"
#include "platform/stream.h"

namespace quelfin {

using namespace recovery;

namespace {

using fault::injected;

void recordAndCopy(File& target, NewFile& content, const RewritePlace& place,
                   const struct stat& targetStatus);

}  // namespace

void rewriteInPlace(File& target, NewFile& content, const RewritePlace& place) {
    const struct stat targetStatus = target.status();
    try {
        recordAndCopy(target, content, place, targetStatus);
    } catch (const FileError& e) {
        if (e.recoveryPath().empty()) {
            // Failed before the copy: the bytes are as they were, and so is the modification
            // time that reserving space or setting the attribute moved.
            const struct timespec times[2] = {{0, UTIME_OMIT}, targetStatus.st_mtim};
            ::futimens(target.descriptor(), times);
        }
        throw;
    }
}

namespace {

void recordAndCopy(File& target, NewFile& content, const RewritePlace& place,
                   const struct stat& targetStatus) {
    File& out = content.file();
    RewriteRecord r;
    r.targetDevice = targetStatus.st_dev;
    r.targetInode = targetStatus.st_ino;
    r.targetBirth = birthTime(target.descriptor());
    r.folderDevice = place.folder.device;
    r.folderInode = place.folder.inode;
    r.target = place.target;
    r.oldSize = static_cast<std::uint64_t>(targetStatus.st_size);
    r.newSize = static_cast<std::uint64_t>(out.status().st_size);

    // Space for every block of the new content, before the first byte is overwritten: needed
    // where the file grows or has holes.
    const bool sparse = static_cast<std::uint64_t>(targetStatus.st_blocks) * 512 < r.oldSize;
    if ((r.newSize > r.oldSize || sparse) && !target.reserve(r.newSize) && r.newSize > r.oldSize) {
        // A file system that cannot reserve: at least the growth must fit in what is free.
        struct statvfs fs;
        if (::fstatvfs(target.descriptor(), &fs) == 0 &&
            static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize <
                r.newSize - r.oldSize + kBlock) {
            throw FileError(FileOp::Write, place.shownName, ENOSPC);
        }
    }

    // The record after the content: the text, the digests of every block, the footer.
    const std::uint64_t lastNew = r.newSize / kBlock * kBlock;
    std::vector<unsigned char> block(kBlock);
    if (r.newSize % kBlock != 0 && r.oldSize > r.newSize) {
        const std::uint64_t end = std::min(lastNew + kBlock, r.oldSize);
        const auto n = static_cast<std::size_t>(end - r.newSize);
        if (target.readAt(block.data(), n, r.newSize) != n) {
            throw FileError(FileOp::Read, place.shownName, FileProblem::Changed);
        }
        r.oldTail = digestOf(block.data(), n);
    } else {
        r.oldTail = digestOf(block.data(), 0);
    }
    const std::string text = formatText(r);
    std::uint64_t at = r.newSize;
    out.writeAt(text.data(), text.size(), at);
    at += text.size();
    const std::uint64_t blocks = (std::max(r.oldSize, r.newSize) + kBlock - 1) / kBlock;
    std::vector<unsigned char> table;
    table.reserve(kTableChunk);
    std::uint64_t chain = 0;
    auto flush = [&] {
        if (!table.empty()) {
            chain = chainDigest(chain, table.data(), table.size());
            out.writeAt(table.data(), table.size(), at);
            at += table.size();
            table.clear();
        }
    };
    // The digests taken while the bytes went by, else both files read in runs of whole blocks,
    // each block digested on its own.
    static_assert(BlockDigests::kBlock == kBlock);
    const bool oldKnown = place.oldDigests != nullptr && place.oldDigests->complete(r.oldSize);
    const bool newKnown = place.newDigests != nullptr && place.newDigests->complete(r.newSize);
    const std::uint64_t run = std::max<std::uint64_t>(1, ioBufferSize() / kBlock) * kBlock;
    std::vector<unsigned char> olds(oldKnown ? 0 : static_cast<std::size_t>(run));
    std::vector<unsigned char> news(newKnown ? 0 : static_cast<std::size_t>(run));
    for (std::uint64_t from = 0; from < blocks * kBlock; from += run) {
        const std::uint64_t end = std::min(from + run, blocks * kBlock);
        const std::size_t haveOld =
            from < r.oldSize ? static_cast<std::size_t>(std::min(end, r.oldSize) - from) : 0;
        const std::size_t haveNew =
            from < r.newSize ? static_cast<std::size_t>(std::min(end, r.newSize) - from) : 0;
        if ((!oldKnown && haveOld > 0 && target.readAt(olds.data(), haveOld, from) != haveOld) ||
            (!newKnown && haveNew > 0 && out.readAt(news.data(), haveNew, from) != haveNew)) {
            throw FileError(FileOp::Read, place.shownName, FileProblem::Changed);
        }
        for (std::uint64_t off = from; off < end; off += kBlock) {
            const auto in = static_cast<std::size_t>(off - from);
            const std::size_t lenOld =
                in < haveOld ? std::min<std::size_t>(kBlock, haveOld - in) : 0;
            const std::size_t lenNew =
                in < haveNew ? std::min<std::size_t>(kBlock, haveNew - in) : 0;
            const auto k = static_cast<std::size_t>(off / kBlock);
            unsigned char entry[16];
            put64(entry, lenOld == 0 ? 0
                         : oldKnown  ? place.oldDigests->digest(k)
                                     : digestOf(olds.data() + in, lenOld));
            put64(entry + 8, lenNew == 0 ? 0
                             : newKnown  ? place.newDigests->digest(k)
                                         : digestOf(news.data() + in, lenNew));
            table.insert(table.end(), entry, entry + 16);
            if (table.size() >= kTableChunk) {
                flush();
            }
        }
    }
    flush();
    unsigned char footer[kFooterSize];
    std::memcpy(footer, kFooterMagic, 8);
    put64(footer + 8, r.newSize);
    put64(footer + 16, text.size());
    put64(footer + 24, digestOf(text.data(), text.size()));
    put64(footer + 32, blocks * 16);
    put64(footer + 40, chain);
    out.writeAt(footer, kFooterSize, at);
    out.sync();
    r.tableOffset = r.newSize + text.size();
    r.tableLength = blocks * 16;
    r.tableDigest = chain;
    const struct stat contentStatus = out.status();
    r.device = contentStatus.st_dev;
    r.inode = contentStatus.st_ino;

    // From the first mark of the rewrite to the end of its copy a signal that would end the run
    // waits: the run ends with no record or with the file whole.
    HoldSignals hold;
    // Its name, unpredictable to others, and what points at it: the target's attribute and the
    // state folder's index, both before the name exists, so that a recovery file is never
    // without them (an attribute or index entry without its file is only passed over).
    const char* prefix = place.contentInStateDirectory ? kStatePrefix : kBesidePrefix;
    bool attributed = false;
    for (int attempt = 0;; ++attempt) {
        const std::string name = prefix + randomLetters(16);
        r.path = place.contentDirectoryPath + name;
        if (!attributesEmulatedAway()) {
            int error = injected(fault::Call::Write);
            const std::string value = attributeValue(r);
            if (error == 0 &&
                ::fsetxattr(target.descriptor(), kAttribute, value.data(), value.size(), 0) != 0) {
                error = errno;
            }
            if (error != 0 && !noAttributes(error)) {
                throw FileError(FileOp::Write, place.shownName, error);
            }
            attributed = error == 0;
        }
        if (!place.contentInStateDirectory) {
            addToIndex(r);
        }
        try {
            content.name(name, false);
            break;
        } catch (const FileError& e) {
            ::unlink((stateDirectory() + '/' + indexName(r.device, r.inode)).c_str());
            if (e.error() != EEXIST || attempt == 8) {
                if (attributed) {
                    removeAttribute(target.descriptor(), r);
                }
                throw FileError(e.op(), place.shownName, e.error());
            }
        }
    }
    if (injected(fault::Call::Sync) == 0) {
        ::fsync(place.contentDirectory->descriptor());
    }

    try {
        // The content was digested from these very bytes a moment ago: not again.
        copyBlocks(r, out, target, 0, place.shownName, false);
    } catch (FileError& e) {
        // The target is part old, part new; the whole new content waits for --recover.
        throw FileError(e.op(), place.shownName, e.error()).withRecovery(r.path);
    }
    removeRecord(r, &target);
}

}  // namespace

}  // namespace quelfin
