#pragma once
// The state folder's index of recovery files: an entry for each one, named after its identity,
// that names it by its path, so that every recovery file is found from one place.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/recovery.h"

namespace quelfin::recovery {

constexpr char kIndexPrefix[] = "rewrite-";

// The index entry of a recovery file in the state folder.
std::string indexName(dev_t device, ino_t inode);
// Syncs the folder at dir; failures are ignored.
void syncDirectory(const std::string& dir);
// Notes the recovery file in the state folder's index (failures are ignored: the file itself
// still finds its record).
void addToIndex(const RewriteRecord& r);
// The recovery file an index entry names, if it is still that file.
std::optional<RewriteRecord> readIndexEntry(const std::string& dir, const std::string& name);
// The names in the folder dir that begin with prefix, sorted.
std::vector<std::string> namesIn(const std::string& dir, const char* prefix);

}  // namespace quelfin::recovery
