#pragma once
// Rewrites in place that survive being interrupted, and never finish anything but what they left.
//
// Where a file cannot be replaced by a new one (several names, an owner or ACL a new file cannot
// be given, a folder that takes no new file, a bind-mounted file), its complete new content is
// first written to a recovery file, beside the file or else in the state folder, followed by the
// record of the rewrite: the file's identity (device, inode, birth time), its folder and path,
// its old and new sizes, and for every block of 4 KiB the digests of its old and its new bytes.
// Only once that file is synced and named is the content copied over the file, block by block
// from its start; then the file is cut to size, and the recovery file removed.
//
// The file carries an extended attribute naming its recovery file where the file system takes
// them; elsewhere the recovery files of its folder and of the state folder are matched by
// identity. The state folder keeps an index of every recovery file, so that
// `quelfin-convert --recover` finds them all. A record is finished only when the file is still
// exactly as the interruption left it: every block wholly new or wholly old, the new ones a
// prefix. A file that anyone changed since is never written; its record and copy stay, reported.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace quelfin {

class NewFile;

// What a record finds its file in.
enum class RewriteState {
    Untouched,    // as before the rewrite: the copy never began
    Torn,         // the copy was cut short: a new prefix, the rest old (or not yet cut to size)
    Finished,     // the whole new content: only the record was left behind
    Changed,      // neither: changed by someone since; never written
    Gone,         // its file system is mounted, and the recorded place holds no such file
    Unreachable,  // the recorded place cannot be reached (not mounted, not permitted)
    Damaged,      // the recovery file does not hold what its record says
};

// Short English words for the state ("torn", "changed since", ...).
const char* stateName(RewriteState state);

struct RewriteRecord {
    std::string path;  // the recovery file
    dev_t device = 0;  // its device and inode
    ino_t inode = 0;
    dev_t targetDevice = 0;  // the file rewritten
    ino_t targetInode = 0;
    std::uint64_t targetBirth = 0;  // birth time in nanoseconds, 0 where none is kept
    dev_t folderDevice = 0;         // its folder
    ino_t folderInode = 0;
    std::string target;  // its absolute path when the rewrite began
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::uint64_t oldTail = 0;      // digest of the old bytes after the new end in its last block
    std::uint64_t tableOffset = 0;  // the digests in the recovery file
    std::uint64_t tableLength = 0;
    std::uint64_t tableDigest = 0;
    bool damaged = false;  // the recovery file holds no whole record: only path and identities
};

// $XDG_STATE_HOME/quelfin (default ~/.local/state/quelfin).
std::string stateDirectory();

// The birth time of the open file in nanoseconds, 0 where the file system does not keep it.
std::uint64_t birthTime(int fd);

// The records of the open regular file, matched by identity; folderPath is the folder it was
// opened in ("" for the folder of its path).
std::vector<RewriteRecord> rewritesOf(const File& file, const std::string& folderPath = {});
// The state the record finds the open file in (reads all of it). Untouched, Torn, Finished,
// Changed or Damaged.
RewriteState stateOf(const RewriteRecord& record, File& target);
// True for the states a record can be finished from.
inline bool finishable(RewriteState state) {
    return state == RewriteState::Untouched || state == RewriteState::Torn ||
           state == RewriteState::Finished;
}
// True for the states in which the file is not to be read or written: a record that can be
// finished, or one whose recovery file is damaged (the file's state is unknown).
inline bool blocksUse(RewriteState state) {
    return finishable(state) || state == RewriteState::Damaged;
}
// The first record of the open file that can be finished, if any. A file with such a record has
// an interrupted rewrite: it is neither read nor written until the rewrite is finished. While it
// is checked the file is held with a shared lock (a rewrite going on right now makes it busy:
// FileError(Lock, EBUSY)), which stays for as long as the file is open.
std::optional<RewriteRecord> interruptedRewrite(File& file, const std::string& folderPath = {});
// For a reader: FileError(Open, Unfinished) naming the file as opened when it has one.
void refuseInterrupted(File& file, const std::string& folderPath = {});

// Where the rewrite of a target takes place.
struct RewritePlace {
    std::string shownName;                   // the target as the user named it, for errors
    std::string target;                      // its absolute path
    FileIdentity folder;                     // its folder
    const File* contentDirectory = nullptr;  // where the recovery file gets its name
    std::string contentDirectoryPath;        // that folder's path, with its separator
    bool contentInStateDirectory = false;
    // The digests of the old bytes as they were read and of the new ones as they were written,
    // where they were taken whole (else the files are read for them).
    const BlockDigests* oldDigests = nullptr;
    const BlockDigests* newDigests = nullptr;
};

// Rewrites target (open for reading and writing, locked, still as it was locked) in place with
// the complete new content of content (synced), through a recovery file as above. A failure
// before the copy leaves target untouched and no recovery file; a failure during it leaves the
// recovery file, named in the FileError's recoveryPath(). SIGTERM, SIGHUP and SIGINT wait until
// the copy is done.
void rewriteInPlace(File& target, NewFile& content, const RewritePlace& place);

// Finishes the rewrite of record into target (its file, open for reading and writing, locked):
// FileError(Write, Stale) naming target, with the recovery file, where the file changed since or
// the recovery file is damaged; nothing is then written.
void finishRewrite(const RewriteRecord& record, File& target);

// What --recover did with one record.
struct RecoverResult {
    RewriteState state;  // the state it found (Finished after finishing an unfinished one: the
                         // state before)
    std::string kept;    // Gone: where the new content is now kept, under a visible name
};
// Finds the record's file by its recorded path and finishes the rewrite where it can; a file that
// is gone has its new content kept under a visible name (the record goes); any other state is
// left as it is. Throws FileError when a call fails.
RecoverResult recover(const RewriteRecord& record);
// The record's state without changing anything (for --recover --list).
RewriteState lookAt(const RewriteRecord& record);
// Every record of the state folder's index, and the records the state folder holds itself.
std::vector<RewriteRecord> listRewrites();
// Removes the index entries whose recovery file is gone (a run killed before naming it).
void dropStaleIndexEntries();
// Removes the recovery file, its index entry and the file's attribute naming it.
void dropRewrite(const RewriteRecord& record);

}  // namespace quelfin
