#pragma once
// Rewrites in place that survive being interrupted. Where a file cannot be replaced by a new one
// (it has several names, an owner or ACL the process may not give a new file, a folder that takes
// no new file), its complete new content is first written and synced to a content file, a record
// naming both is written to $XDG_STATE_HOME/quelfin/, and only then is the content copied over
// the file. A kill during the copy leaves the record: the next run that touches the file (the
// same device and inode) finishes the copy, and `quelfin-convert --recover` finishes them all.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace quelfin {

struct RewriteRecord {
    dev_t device = 0;  // the file being rewritten
    ino_t inode = 0;
    std::uint64_t birth = 0;  // its birth time in nanoseconds, 0 where the file system has none
    std::uint64_t size = 0;   // the length of the new content
    dev_t contentDevice = 0;  // the content file
    ino_t contentInode = 0;
    std::string content;  // path of the content file
    std::string target;   // path of the file being rewritten
};

// $XDG_STATE_HOME/quelfin (default ~/.local/state/quelfin).
std::string stateDirectory();
// The name of the content file of a rewrite of the file with status st (".quelfin-recovery-..."
// beside it, "content-..." in the state directory).
std::string contentFileName(const struct stat& st, bool inStateDirectory);
// True for a content file name beside a target.
bool isContentFileName(const std::string& name);
// True when a record exists for the content file name (beside a target) or name is not one.
bool contentFileInUse(const std::string& name);

// The birth time of the open file in nanoseconds, 0 where the file system does not keep it.
std::uint64_t birthTime(int fd);

// The record of an interrupted rewrite of the open file fd (status st), if there is one whose
// path still names that file.
std::optional<RewriteRecord> findRewrite(int fd, const struct stat& st);
// Writes the record durably; failures name errorName.
void saveRewrite(const RewriteRecord& record, const std::string& errorName);
// Removes the record, then the content file, once the copy is complete. Failures are ignored: a
// record left behind only makes a later run copy the same content again.
void dropRewrite(const RewriteRecord& record);
// Every record of the caller, in name order.
std::vector<RewriteRecord> listRewrites();

// Copies size bytes of from, from its start, over to from its start, syncs to, cuts it to size
// and syncs it again.
void copyOver(File& from, File& to, std::uint64_t size);
// Finishes the rewrite of record into target (open for writing and locked, the record's file):
// the copy, then the record and the content file are removed. Content that is missing or not
// the one recorded drops the record and raises FileError naming target.
void finishRewrite(const RewriteRecord& record, File& target);

// Finishes an interrupted rewrite of the file the caller opened for reading (by its path);
// returns true when there was one (and it is now complete).
bool recoverBeforeReading(const File& opened);
// Opens record.target, checks it is the recorded file (ESTALE when the name now stands for
// another one), locks it and finishes the rewrite; nothing when it was finished meanwhile.
void recover(const RewriteRecord& record);

}  // namespace quelfin
