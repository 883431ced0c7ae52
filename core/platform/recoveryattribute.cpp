/*
 * Builds, reads and removes the attribute that leads from a target file to its recovery file.
 * readAttribute splits the value, loads the record at its path and hands it over only while the
 * identity still matches. removeAttribute relies on that lookup to decide whether the attribute
 * may go.
 */
#include "platform/recoveryattribute.h"

#include <sys/xattr.h>

#include <cerrno>
#include <utility>

#include "platform/faultinject.h"
#include "platform/recoveryrecord.h"

namespace quelfin::recovery {

bool attributesEmulatedAway() {
    return fault::emulated(fault::Quirk::NoExtendedAttributes);
}

// ENODATA is not among them: a file that merely lacks the attribute must not make rewritesOf fall
// back to searching the folders.
bool noAttributes(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

std::string attributeValue(const RewriteRecord& r) {
    return std::to_string(r.device) + ' ' + std::to_string(r.inode) + ' ' + r.path;
}

int readAttribute(int fd, std::optional<RewriteRecord>& found) {
    if (attributesEmulatedAway()) {
        return ENOTSUP;
    }
    std::string value(8192, '\0');
    ssize_t n = ::fgetxattr(fd, kAttribute, value.data(), value.size());
    if (n < 0 && errno == ERANGE) {
        value.resize(65536);
        n = ::fgetxattr(fd, kAttribute, value.data(), value.size());
    }
    if (n < 0) {
        return errno;
    }
    value.resize(static_cast<std::size_t>(n));
    // Only the first two spaces split, so a path may hold more: "2049 77 /a b" gives a = 4, b = 7
    // and the path "/a b".
    const std::size_t a = value.find(' ');
    const std::size_t b = a == std::string::npos ? a : value.find(' ', a + 1);
    if (b == std::string::npos) {
        return 0;
    }
    const std::string path = value.substr(b + 1);
    std::optional<RewriteRecord> r = readRecordAt(path);
    if (!r) {
        // A recovery file of ours that holds no whole record any more: damaged, and its file's
        // state unknown.
        r = damagedRecord(path, fd);
    }
    // When another file has taken that path, found is left as it was and the result is still 0.
    if (r && std::to_string(r->device) == value.substr(0, a) &&
        std::to_string(r->inode) == value.substr(a + 1, b - a - 1)) {
        found = std::move(r);
    }
    return 0;
}

void removeAttribute(int fd, const RewriteRecord& r) {
    std::optional<RewriteRecord> named;
    if (readAttribute(fd, named) == 0 &&
        (!named || (named->device == r.device && named->inode == r.inode))) {
        ::fremovexattr(fd, kAttribute);
    }
}

}  // namespace quelfin::recovery
