/*
 * Keeps one small text file per recovery file in the state folder, so that records can be found
 * without knowing where their targets are. addToIndex writes an entry named after the recovery
 * file's device and inode, and readIndexEntry follows the path inside and accepts the result only
 * if that identity still fits the name. listRewrites joins these with the recovery files lying in
 * the state folder itself, while dropStaleIndexEntries clears entries whose recovery file has
 * vanished. The folder's location is worked out anew from the environment on each call of
 * stateDirectory.
 */
#include "platform/recoveryindex.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/faultinject.h"
#include "platform/newfile.h"
#include "platform/recoveryrecord.h"

namespace quelfin {

namespace recovery {

namespace {

using fault::injected;

// Both readers compare this line exactly. An entry with another header yields no record, and
// dropStaleIndexEntries leaves it alone.
constexpr char kIndexHeader[] = "quelfin-rewrite-index 1";

// Device 2049 and inode 300 give "801-12c". Two 64-bit values need at most 16 digits each, so 34
// bytes with the dash and the terminator.
std::string hexPair(std::uint64_t a, std::uint64_t b) {
    char text[48];
    std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

}  // namespace

std::string indexName(dev_t device, ino_t inode) {
    return kIndexPrefix + hexPair(device, inode);
}

void syncDirectory(const std::string& dir) {
    const int fd = openLongPath(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        if (injected(fault::Call::Sync) == 0) {
            ::fsync(fd);
        }
        ::close(fd);
    }
}

void addToIndex(const RewriteRecord& r) {
    try {
        const std::string dir = stateDirectory();
        const std::string name = indexName(r.device, r.inode);
        // The name is the identity, so an existing entry is kept as it is and repeated calls write
        // nothing.
        if (::access((dir + '/' + name).c_str(), F_OK) == 0) {
            return;
        }
        makeDirectories(dir, 0700);
        File dirFile = File::openDirectory(dir);
        NewFile entry = NewFile::create(dirFile, 0600, dir + '/' + name);
        // Escaping keeps the path on one line, which lets the final line feed serve as the mark of
        // a complete entry.
        const std::string text = std::string(kIndexHeader) + "\nrecovery " + escape(r.path) + '\n';
        entry.file().write(text.data(), text.size());
        // The text is synced before the entry is given its name and the folder after it, so that a
        // crash should not leave the name on half-written text.
        entry.file().sync();
        entry.name(name, true);
        dirFile.sync();
    } catch (const FileError&) {
    }
}

std::optional<RewriteRecord> readIndexEntry(const std::string& dir, const std::string& name) {
    const std::string path = dir + '/' + name;
    // O_NOFOLLOW refuses a symbolic link under the entry's name, and O_NONBLOCK keeps a FIFO there
    // from stalling the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char buffer[8192];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) {
        return std::nullopt;
    }
    const std::string text(buffer, static_cast<std::size_t>(got));
    const std::string head = std::string(kIndexHeader) + "\nrecovery ";
    if (text.rfind(head, 0) != 0 || text.back() != '\n') {
        return std::nullopt;
    }
    const std::string recovery = unescape(text.substr(head.size(), text.size() - head.size() - 1));
    std::optional<RewriteRecord> r = readRecordAt(recovery);
    // A recovery file that exists but cannot be parsed is still reported, as damaged; -1 because
    // an entry does not tell which target it belongs to.
    if (!r) {
        r = damagedRecord(recovery, -1);
    }
    // If another file now has the recorded path, its device and inode produce a different name and
    // the entry counts as naming nothing.
    if (!r || indexName(r->device, r->inode) != name) {
        return std::nullopt;
    }
    return r;
}

std::vector<std::string> namesIn(const std::string& dir, const char* prefix) {
    std::vector<std::string> names;
    const int fd = openLongPath(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return names;
    }
    // On success the stream owns fd and closedir closes it; only when fdopendir fails must fd be
    // closed here.
    if (DIR* d = ::fdopendir(fd)) {
        while (const struct dirent* e = ::readdir(d)) {
            if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0) {
                names.emplace_back(e->d_name);
            }
        }
        ::closedir(d);
    } else {
        ::close(fd);
    }
    // readdir promises no order, so sorting is what makes the order of records repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace recovery

using namespace recovery;

// Relative values are passed over: with XDG_STATE_HOME unset and HOME "/home/u" the result is
// "/home/u/.local/state/quelfin", while a HOME of "u" leads to the password entry. The folder
// itself is not created here.
std::string stateDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/quelfin";
    }
    const char* home = std::getenv("HOME");
    std::string base;
    if (home != nullptr && home[0] == '/') {
        base = home;
    } else if (const struct passwd* pw = ::getpwuid(::geteuid()); pw != nullptr) {
        base = pw->pw_dir;
    }
    return base + "/.local/state/quelfin";
}

void dropStaleIndexEntries() {
    const std::string state = stateDirectory();
    for (const std::string& name : namesIn(state, kIndexPrefix)) {
        if (readIndexEntry(state, name)) {
            continue;
        }
        // Only an entry whose recovery file is surely not there: its folder is, the name not.
        const std::string path = state + '/' + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char buffer[8192];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        const std::string text = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
        const std::string head = std::string(kIndexHeader) + "\nrecovery ";
        // Text in another form names no path to check, so the entry stays.
        if (text.rfind(head, 0) != 0 || text.back() != '\n') {
            continue;
        }
        const std::string recovery =
            unescape(text.substr(head.size(), text.size() - head.size() - 1));
        struct stat st;
        // A folder that cannot be opened, for example on a drive not mounted now, proves nothing
        // about the recovery file, so its entry is kept.
        const int dir = openLongPath(directoryOf(recovery), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            if (::fstatat(dir, nameOf(recovery).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT) {
                ::unlink(path.c_str());
            }
            ::close(dir);
        }
    }
}

std::vector<RewriteRecord> listRewrites() {
    std::vector<RewriteRecord> records;
    std::set<std::pair<dev_t, ino_t>> seen;
    const std::string state = stateDirectory();
    // A recovery file in the state folder may also have an index entry; its device and inode let
    // it be listed once.
    auto add = [&](std::optional<RewriteRecord> r) {
        if (r && seen.insert({r->device, r->inode}).second) {
            records.push_back(std::move(*r));
        }
    };
    for (const std::string& name : namesIn(state, kIndexPrefix)) {
        add(readIndexEntry(state, name));
    }
    // This pass adds whole records that lack an entry. Damaged ones come from the index alone,
    // since readRecordAt returns nothing for them.
    for (const std::string& name : namesIn(state, kStatePrefix)) {
        add(readRecordAt(state + '/' + name));
    }
    return records;
}

}  // namespace quelfin
