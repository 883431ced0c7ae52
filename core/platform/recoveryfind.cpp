// Finding the records of a file: by the attribute naming its recovery file, else by its identity
// among the recovery files of its folder, of the state folder and of the state folder's index.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include "platform/faultinject.h"
#include "platform/recovery.h"
#include "platform/recoveryattribute.h"
#include "platform/recoveryindex.h"
#include "platform/recoveryrecord.h"

namespace quelfin {

using namespace recovery;

namespace {

std::string withSeparator(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

bool matches(const RewriteRecord& r, const struct stat& st, std::uint64_t birth) {
    return r.targetDevice == st.st_dev && r.targetInode == st.st_ino &&
           (r.targetBirth == 0 || birth == 0 || r.targetBirth == birth);
}

}  // namespace

std::uint64_t birthTime(int fd) {
    if (fault::emulated(fault::Quirk::NoBirthTimes)) {
        return 0;
    }
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) != 0 ||
        (stx.stx_mask & STATX_BTIME) == 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(stx.stx_btime.tv_sec) * 1000000000u + stx.stx_btime.tv_nsec;
}

std::vector<RewriteRecord> rewritesOf(const File& file, const std::string& folderPath) {
    std::vector<RewriteRecord> found;
    struct stat st;
    if (::fstat(file.descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return found;
    }
    std::optional<RewriteRecord> named;
    const int attribute = readAttribute(file.descriptor(), named);
    if (!noAttributes(attribute)) {
        // The file system keeps the attribute: it alone tells.
        if (named && matches(*named, st, birthTime(file.descriptor()))) {
            addToIndex(*named);
            found.push_back(std::move(*named));
        }
        return found;
    }
    const std::uint64_t birth = birthTime(file.descriptor());
    std::set<std::pair<dev_t, ino_t>> seen;
    auto consider = [&](std::optional<RewriteRecord> r) {
        if (r && matches(*r, st, birth) && seen.insert({r->device, r->inode}).second) {
            found.push_back(std::move(*r));
        }
    };
    const std::string folder =
        withSeparator(folderPath.empty() ? directoryOf(file.path()) : folderPath);
    for (const std::string& name : namesIn(folder, kBesidePrefix)) {
        consider(readRecordAt(folder + name));
    }
    const std::string state = stateDirectory();
    for (const std::string& name : namesIn(state, kStatePrefix)) {
        consider(readRecordAt(state + '/' + name));
    }
    for (const std::string& name : namesIn(state, kIndexPrefix)) {
        consider(readIndexEntry(state, name));
    }
    for (const RewriteRecord& r : found) {
        addToIndex(r);
    }
    return found;
}

std::optional<RewriteRecord> interruptedRewrite(File& file, const std::string& folderPath) {
    std::vector<RewriteRecord> records = rewritesOf(file, folderPath);
    if (records.empty()) {
        return std::nullopt;
    }
    // A rewrite going on right now holds its file locked; the shared lock keeps one from
    // starting while the file is read.
    if (::flock(file.descriptor(), LOCK_SH | LOCK_NB) != 0) {
        throw FileError(FileOp::Lock, file.path(), EBUSY);
    }
    for (RewriteRecord& r : records) {
        if (blocksUse(stateOf(r, file))) {
            file.rewind();
            return std::move(r);
        }
    }
    file.rewind();
    return std::nullopt;
}

void refuseInterrupted(File& file, const std::string& folderPath) {
    if (interruptedRewrite(file, folderPath)) {
        throw FileError(FileOp::Open, file.path(), FileProblem::Unfinished);
    }
}

}  // namespace quelfin
