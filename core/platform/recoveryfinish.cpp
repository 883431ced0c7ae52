// Finishing a record: the copy of its new content completed where its file is still as the
// interruption left it, or its content kept under a visible name where its file is gone.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/recovery.h"
#include "platform/recoverycopy.h"
#include "platform/recoverydrop.h"
#include "platform/recoveryindex.h"
#include "platform/recoveryrecord.h"
#include "platform/recoverystate.h"
#include "platform/recoverytarget.h"

namespace quelfin {

using namespace recovery;

namespace {

// Gives the content of a record whose file is gone a visible name in its folder and cuts the
// record off it; returns the new name.
std::string keepVisible(const RewriteRecord& r) {
    File recovery = openRecovery(r, O_RDWR);
    recovery.lock();
    const std::string dir = directoryOf(r.path);
    File dirFile = File::openDirectory(dir);
    const std::string base = "quelfin-recovered-" + nameOf(r.target);
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + '-' + std::to_string(n);
        if (::renameat2(dirFile.descriptor(), nameOf(r.path).c_str(), dirFile.descriptor(),
                        name.c_str(), RENAME_NOREPLACE) == 0 ||
            (errno != EEXIST &&
             ::linkat(dirFile.descriptor(), nameOf(r.path).c_str(), dirFile.descriptor(),
                      name.c_str(), 0) == 0 &&
             ::unlinkat(dirFile.descriptor(), nameOf(r.path).c_str(), 0) == 0)) {
            recovery.truncate(r.newSize);
            recovery.sync();
            dirFile.sync();
            ::unlink((stateDirectory() + '/' + indexName(r.device, r.inode)).c_str());
            return dir + name;
        }
        if (errno != EEXIST) {
            throw FileError(FileOp::Rename, r.path, errno);
        }
    }
    throw FileError(FileOp::Rename, r.path, EEXIST);
}

}  // namespace

void finishRewrite(const RewriteRecord& record, File& target) {
    File recovery = openRecovery(record, O_RDONLY);
    const Progress p = progressOf(record, target, recovery);
    if (!finishable(p.state)) {
        throw FileError(FileOp::Write, target.path(), FileProblem::Stale).withRecovery(record.path);
    }
    HoldSignals hold;
    if (p.state != RewriteState::Finished) {
        copyBlocks(record, recovery, target, p.newBlocks, target.path());
    }
    removeRecord(record, &target);
}

RewriteState lookAt(const RewriteRecord& record) {
    if (record.damaged) {
        return RewriteState::Damaged;
    }
    try {
        File target = openTarget(record);
        if (!target.isOpen()) {
            return placeState(record);
        }
        return stateOf(record, target);
    } catch (const FileError&) {
        return RewriteState::Unreachable;
    }
}

RecoverResult recover(const RewriteRecord& record) {
    if (record.damaged) {
        return {RewriteState::Damaged, {}};
    }
    File target = openTarget(record);
    if (!target.isOpen()) {
        const RewriteState place = placeState(record);
        if (place == RewriteState::Gone) {
            return {place, keepVisible(record)};
        }
        return {place, {}};
    }
    target.lock();
    const RewriteState state = stateOf(record, target);
    if (finishable(state)) {
        finishRewrite(record, target);
        target.close();
    }
    return {state, {}};
}

}  // namespace quelfin
