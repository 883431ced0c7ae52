#pragma once
// The extended attribute by which a file names its recovery file, where the file system keeps
// them: "DEVICE INODE PATH" of the recovery file.

#include <optional>
#include <string>

#include "platform/recovery.h"

namespace quelfin::recovery {

constexpr char kAttribute[] = "user.quelfin.rewrite";

// True when the tests make the file systems keep no extended attributes.
bool attributesEmulatedAway();
// True for the errors that say the file system keeps no extended attributes.
bool noAttributes(int error);
// The extended attribute of the target naming its recovery file: "DEVICE INODE PATH".
std::string attributeValue(const RewriteRecord& r);
// What the attribute of the open file says: nothing (ENODATA), a recovery file, or that the file
// system takes none (ENOTSUP).
int readAttribute(int fd, std::optional<RewriteRecord>& found);
// Removes the open file's attribute unless it names another recovery file.
void removeAttribute(int fd, const RewriteRecord& r);

}  // namespace quelfin::recovery
