/*
 * Takes a record out of use in a fixed order: the recovery file, then its index entry, then the
 * target's attribute. removeRecord goes on to the last two only once the recovery file is known to
 * be gone. dropRewrite supplies the target where it can be opened and otherwise leaves the
 * attribute in place.
 */
#include "platform/recoverydrop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/faultinject.h"
#include "platform/recoveryattribute.h"
#include "platform/recoveryindex.h"
#include "platform/recoverytarget.h"

namespace quelfin {

namespace recovery {

namespace {

using fault::injected;

}  // namespace

void removeRecord(const RewriteRecord& r, File* target) {
    bool removed = false;
    const int fd = openLongPath(directoryOf(r.path), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        struct stat st;
        const std::string name = nameOf(r.path);
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A name already gone counts as removed, so a drop cut short earlier can be repeated
            // to clear the rest.
            removed = errno == ENOENT;
        } else if (st.st_dev == r.device && st.st_ino == r.inode &&
                   injected(fault::Call::Remove) == 0) {
            removed = ::unlinkat(fd, name.c_str(), 0) == 0;
        }
        // Synced before the index entry goes, so that a crash does not bring back a recovery file
        // that nothing names.
        if (injected(fault::Call::Sync) == 0) {
            ::fsync(fd);
        }
        ::close(fd);
    }
    if (!removed) {
        return;
    }
    const std::string state = stateDirectory();
    ::unlink((state + '/' + indexName(r.device, r.inode)).c_str());
    syncDirectory(state);
    if (target != nullptr && !attributesEmulatedAway()) {
        removeAttribute(target->descriptor(), r);
    }
}

}  // namespace recovery

using namespace recovery;

// A damaged record skips openTarget, and a failure to open the target does not stop the drop.
void dropRewrite(const RewriteRecord& record) {
    File target;
    try {
        if (!record.damaged) {
            target = openTarget(record);
        }
    } catch (const FileError&) {
    }
    removeRecord(record, target.isOpen() ? &target : nullptr);
}

}  // namespace quelfin
