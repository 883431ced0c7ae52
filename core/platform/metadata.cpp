#include "platform/metadata.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/faultinject.h"

namespace quelfin {

namespace {

using fault::injected;

// The inode flags that describe how a file is to be kept, which its owner may set: no dump, no
// access times, synchronous writes, compression, no copy-on-write.
constexpr int kCarriedFlags =
    FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL | FS_NOCOW_FL;

bool carryOwner(const struct stat& from, int to) {
    struct stat now;
    if (::fstat(to, &now) != 0) {
        return false;
    }
    if (now.st_uid == from.st_uid && now.st_gid == from.st_gid) {
        return true;
    }
    if (injected(fault::Call::Write) != 0) {
        return false;
    }
    return ::fchown(to, from.st_uid, from.st_gid) == 0;
}

bool carryMode(const struct stat& from, int to) {
    if (injected(fault::Call::Write) != 0) {
        return false;
    }
    return ::fchmod(to, carriedMode(from.st_mode)) == 0;
}

// The old file's ACL, where it or the new file (from a default ACL of the folder) has one
// beyond the permission bits.
bool carryAcl(int from, int to) {
    if (fault::emulated(fault::Quirk::NoExtendedAttributes)) {
        return true;  // no ACLs where there are no attributes
    }
    acl_t acl = ::acl_get_fd(from);
    if (acl == nullptr) {
        // No ACLs on this file system: the permission bits are all there is.
        return errno == ENOTSUP || errno == ENOSYS;
    }
    bool extended = ::acl_equiv_mode(acl, nullptr) != 0;
    if (!extended) {
        acl_t inherited = ::acl_get_fd(to);
        extended = inherited != nullptr && ::acl_equiv_mode(inherited, nullptr) != 0;
        if (inherited != nullptr) {
            ::acl_free(inherited);
        }
    }
    bool ok = true;
    if (extended) {
        ok = injected(fault::Call::Write) == 0 && ::acl_set_fd(to, acl) == 0;
    }
    ::acl_free(acl);
    return ok;
}

// Which extended attributes travel: not the ACL (carried above) nor what the system's
// xattr.conf marks as not to be copied, and never the file capabilities.
int copyAttribute(const char* name, struct error_context* context) {
    if (std::strcmp(name, "security.capability") == 0 ||
        std::strncmp(name, "user.quelfin.", 13) == 0) {
        // Nor the file layer's own marks: a new file has no interrupted rewrite.
        return 0;
    }
    return ::attr_copy_check_permissions(name, context);
}

bool carryAttributes(int from, int to) {
    if (injected(fault::Call::Write) != 0) {
        return false;
    }
    if (fault::emulated(fault::Quirk::NoExtendedAttributes)) {
        return true;
    }
    return ::attr_copy_fd(nullptr, from, nullptr, to, copyAttribute, nullptr) == 0;
}

bool carryFlags(int from, int to) {
    int flags = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &flags) != 0 || (flags & kCarriedFlags) == 0) {
        return true;  // none to carry, or a file system without them
    }
    int now = 0;
    if (injected(fault::Call::Write) != 0 || ::ioctl(to, FS_IOC_GETFLAGS, &now) != 0) {
        return false;
    }
    now |= flags & kCarriedFlags;
    return ::ioctl(to, FS_IOC_SETFLAGS, &now) == 0;
}

}  // namespace

bool carryMetadata(int from, const struct stat& fromStatus, int to) {
    // The owner first: a change of owner clears the special bits, which are then set right.
    return carryOwner(fromStatus, to) && carryFlags(from, to) && carryMode(fromStatus, to) &&
           carryAcl(from, to) && carryAttributes(from, to);
}

}  // namespace quelfin
