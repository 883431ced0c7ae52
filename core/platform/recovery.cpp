#include "platform/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/digest.h"
#include "platform/faultinject.h"
#include "platform/newfile.h"
#include "platform/stream.h"

namespace quelfin {

namespace {

using fault::injected;

// The copy's blocks: one page, so that a write the kernel cuts short (a kill arriving during it)
// still ends at a block's edge.
constexpr std::uint64_t kBlock = 4096;
constexpr char kHeader[] = "quelfin-rewrite 2";
constexpr char kFooterMagic[8] = {'Q', 'L', 'F', 'N', 'R', 'W', '0', '2'};
constexpr std::size_t kFooterSize = 48;
constexpr std::size_t kTextLimit = 1 << 20;
constexpr char kIndexHeader[] = "quelfin-rewrite-index 1";
constexpr char kAttribute[] = "user.quelfin.rewrite";
constexpr char kBesidePrefix[] = ".quelfin-recovery-";
constexpr char kStatePrefix[] = "recovery-";
constexpr char kIndexPrefix[] = "rewrite-";
constexpr std::size_t kTableChunk = 64 * 1024;

std::string escape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

void put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

std::uint64_t get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

std::string hexPair(std::uint64_t a, std::uint64_t b) {
    char text[48];
    std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

bool attributesEmulatedAway() {
    return fault::emulated(fault::Quirk::NoExtendedAttributes);
}

bool noAttributes(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// The digests of a block's old and new bytes, chained over the table in chunks.
std::uint64_t chainDigest(std::uint64_t previous, const unsigned char* data, std::size_t n) {
    return digestOf(data, n, previous);
}

std::string formatText(const RewriteRecord& r) {
    auto number = [](const char* key, std::uint64_t v) {
        return std::string(key) + ' ' + std::to_string(v) + '\n';
    };
    return std::string(kHeader) + '\n' + number("target-device", r.targetDevice) +
           number("target-inode", r.targetInode) + number("target-birth", r.targetBirth) +
           number("folder-device", r.folderDevice) + number("folder-inode", r.folderInode) +
           number("old-size", r.oldSize) + number("new-size", r.newSize) + number("block", kBlock) +
           number("old-tail", r.oldTail) + "target " + escape(r.target) + '\n';
}

bool parseText(const std::string& text, RewriteRecord& r) {
    std::size_t start = 0;
    bool header = false;
    int fields = 0;
    std::uint64_t block = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!header) {
            if (line != kHeader) {
                return false;
            }
            header = true;
            continue;
        }
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) {
            return false;
        }
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        auto number = [&](auto& field) {
            char* endp = nullptr;
            errno = 0;
            const unsigned long long v = std::strtoull(value.c_str(), &endp, 10);
            if (value.empty() || *endp != '\0' || errno != 0) {
                return false;
            }
            field = static_cast<std::remove_reference_t<decltype(field)>>(v);
            return true;
        };
        bool ok = true;
        if (key == "target-device") {
            ok = number(r.targetDevice);
        } else if (key == "target-inode") {
            ok = number(r.targetInode);
        } else if (key == "target-birth") {
            ok = number(r.targetBirth);
        } else if (key == "folder-device") {
            ok = number(r.folderDevice);
        } else if (key == "folder-inode") {
            ok = number(r.folderInode);
        } else if (key == "old-size") {
            ok = number(r.oldSize);
        } else if (key == "new-size") {
            ok = number(r.newSize);
        } else if (key == "block") {
            ok = number(block);
        } else if (key == "old-tail") {
            ok = number(r.oldTail);
        } else if (key == "target") {
            r.target = unescape(value);
        } else {
            continue;  // a field of a later version
        }
        if (!ok) {
            return false;
        }
        ++fields;
    }
    return fields >= 10 && block == kBlock && !r.target.empty();
}

// The record at the end of the open recovery file fd (named path); nothing when it is none of
// ours or not whole.
std::optional<RewriteRecord> readRecordOf(int fd, const std::string& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<std::uint64_t>(st.st_size) < kFooterSize) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char footer[kFooterSize];
    if (::pread(fd, footer, kFooterSize, static_cast<off_t>(size - kFooterSize)) !=
            static_cast<ssize_t>(kFooterSize) ||
        std::memcmp(footer, kFooterMagic, 8) != 0) {
        return std::nullopt;
    }
    RewriteRecord r;
    const std::uint64_t textAt = get64(footer + 8);
    const std::uint64_t textLength = get64(footer + 16);
    const std::uint64_t textDigest = get64(footer + 24);
    r.tableLength = get64(footer + 32);
    r.tableDigest = get64(footer + 40);
    if (textLength > kTextLimit || textAt > size || r.tableLength > size ||
        textAt + textLength + r.tableLength + kFooterSize != size) {
        return std::nullopt;
    }
    std::string text(textLength, '\0');
    if (::pread(fd, text.data(), textLength, static_cast<off_t>(textAt)) !=
            static_cast<ssize_t>(textLength) ||
        digestOf(text.data(), text.size()) != textDigest || !parseText(text, r)) {
        return std::nullopt;
    }
    const std::uint64_t blocks = (std::max(r.oldSize, r.newSize) + kBlock - 1) / kBlock;
    if (textAt != r.newSize || r.tableLength != blocks * 16) {
        return std::nullopt;
    }
    r.tableOffset = textAt + textLength;
    r.path = path;
    r.device = st.st_dev;
    r.inode = st.st_ino;
    return r;
}

std::optional<RewriteRecord> readRecordAt(const std::string& path) {
    const int fd = openLongPath(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<RewriteRecord> r = readRecordOf(fd, path);
    ::close(fd);
    return r;
}

// The record of a recovery file at path that is ours but holds no whole record, for the file
// open as target (-1: unknown).
std::optional<RewriteRecord> damagedRecord(const std::string& path, int target) {
    const int fd = openLongPath(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st, ts{};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    ::close(fd);
    if (!ours || (target >= 0 && ::fstat(target, &ts) != 0)) {
        return std::nullopt;
    }
    RewriteRecord r;
    r.damaged = true;
    r.path = path;
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.targetDevice = ts.st_dev;
    r.targetInode = ts.st_ino;
    return r;
}

// The index entry of a recovery file in the state folder.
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

// Notes the recovery file in the state folder's index (failures are ignored: the file itself
// still finds its record).
void addToIndex(const RewriteRecord& r) {
    try {
        const std::string dir = stateDirectory();
        const std::string name = indexName(r.device, r.inode);
        if (::access((dir + '/' + name).c_str(), F_OK) == 0) {
            return;
        }
        makeDirectories(dir, 0700);
        File dirFile = File::openDirectory(dir);
        NewFile entry = NewFile::create(dirFile, 0600, dir + '/' + name);
        const std::string text = std::string(kIndexHeader) + "\nrecovery " + escape(r.path) + '\n';
        entry.file().write(text.data(), text.size());
        entry.file().sync();
        entry.name(name, true);
        dirFile.sync();
    } catch (const FileError&) {
    }
}

// The recovery file an index entry names, if it is still that file.
std::optional<RewriteRecord> readIndexEntry(const std::string& dir, const std::string& name) {
    const std::string path = dir + '/' + name;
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
    if (!r) {
        r = damagedRecord(recovery, -1);
    }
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
    std::sort(names.begin(), names.end());
    return names;
}

std::string withSeparator(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// The extended attribute of the target naming its recovery file: "DEVICE INODE PATH".
std::string attributeValue(const RewriteRecord& r) {
    return std::to_string(r.device) + ' ' + std::to_string(r.inode) + ' ' + r.path;
}

// What the attribute of the open file says: nothing (ENODATA), a recovery file, or that the file
// system takes none (ENOTSUP).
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
    if (r && std::to_string(r->device) == value.substr(0, a) &&
        std::to_string(r->inode) == value.substr(a + 1, b - a - 1)) {
        found = std::move(r);
    }
    return 0;
}

bool matches(const RewriteRecord& r, const struct stat& st, std::uint64_t birth) {
    return r.targetDevice == st.st_dev && r.targetInode == st.st_ino &&
           (r.targetBirth == 0 || birth == 0 || r.targetBirth == birth);
}

void removeAttribute(int fd, const RewriteRecord& r) {
    std::optional<RewriteRecord> named;
    if (readAttribute(fd, named) == 0 &&
        (!named || (named->device == r.device && named->inode == r.inode))) {
        ::fremovexattr(fd, kAttribute);
    }
}

// Holds off SIGTERM, SIGHUP and SIGINT while it lives: a copy once begun is finished.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        sigaddset(&set, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t old_;
};

// Reads the digest table of a record in chunks, checking it as a whole at its end.
class TableReader {
public:
    TableReader(File& recovery, const RewriteRecord& r) : file_(recovery), r_(r) {}
    // The digests of block k (in order); false when the table is damaged.
    bool next(std::uint64_t& oldDigest, std::uint64_t& newDigest) {
        if (pos_ == len_) {
            const std::uint64_t left = r_.tableLength - read_;
            if (left == 0) {
                return false;
            }
            buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kTableChunk)));
            len_ = file_.readAt(buffer_.data(), buffer_.size(), r_.tableOffset + read_);
            if (len_ != buffer_.size()) {
                return false;
            }
            chain_ = chainDigest(chain_, buffer_.data(), len_);
            read_ += len_;
            pos_ = 0;
        }
        oldDigest = get64(buffer_.data() + pos_);
        newDigest = get64(buffer_.data() + pos_ + 8);
        pos_ += 16;
        return true;
    }
    // True once every digest was read and the table is the one written.
    bool whole() const { return read_ == r_.tableLength && chain_ == r_.tableDigest; }

private:
    File& file_;
    const RewriteRecord& r_;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t read_ = 0;
    std::uint64_t chain_ = 0;
};

File openRecovery(const RewriteRecord& r, int flags) {
    const int fd = openLongPath(r.path, flags | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        throw FileError(FileOp::Open, r.path, errno);
    }
    File file = File::adopt(fd, r.path);
    const struct stat st = file.status();
    if (st.st_dev != r.device || st.st_ino != r.inode) {
        throw FileError(FileOp::Open, r.path, ESTALE);
    }
    return file;
}

// The target's blocks against the record: how many lead blocks are new (the copy's progress),
// or nothing when the file is not one the copy could have left.
struct Progress {
    RewriteState state;
    std::uint64_t newBlocks = 0;
};

Progress progressOf(const RewriteRecord& r, File& target, File& recovery) {
    const struct stat st = target.status();
    if (st.st_dev != r.targetDevice || st.st_ino != r.targetInode ||
        (r.targetBirth != 0 && birthTime(target.descriptor()) != 0 &&
         birthTime(target.descriptor()) != r.targetBirth)) {
        return {RewriteState::Changed};
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t blocks = r.tableLength / 16;
    const std::uint64_t newBlocks = (r.newSize + kBlock - 1) / kBlock;
    if (size > blocks * kBlock) {
        return {RewriteState::Changed};
    }
    TableReader table(recovery, r);
    std::vector<unsigned char> block(kBlock);
    std::uint64_t j = 0;
    bool inNew = true;
    for (std::uint64_t k = 0; k < blocks; ++k) {
        std::uint64_t oldDigest = 0, newDigest = 0;
        if (!table.next(oldDigest, newDigest)) {
            return {RewriteState::Damaged};
        }
        const std::uint64_t at = k * kBlock;
        const std::size_t have =
            at < size ? target.readAt(block.data(), std::min<std::uint64_t>(kBlock, size - at), at)
                      : 0;
        if (inNew && k < newBlocks) {
            const auto lenNew = static_cast<std::size_t>(std::min(kBlock, r.newSize - at));
            bool isNew = have >= lenNew && digestOf(block.data(), lenNew) == newDigest;
            if (isNew && have > lenNew) {
                // The old bytes after the new end, not yet cut away.
                const std::uint64_t oldEnd = std::min(at + kBlock, r.oldSize);
                isNew = oldEnd == at + have &&
                        digestOf(block.data() + lenNew, have - lenNew) == r.oldTail;
            }
            if (isNew) {
                j = k + 1;
                continue;
            }
        }
        inNew = false;
        const std::size_t lenOld =
            at < r.oldSize ? static_cast<std::size_t>(std::min(kBlock, r.oldSize - at)) : 0;
        if (have != lenOld || (lenOld > 0 && digestOf(block.data(), lenOld) != oldDigest)) {
            return {RewriteState::Changed};
        }
    }
    std::uint64_t oldDigest = 0, newDigest = 0;
    if (table.next(oldDigest, newDigest) || !table.whole()) {
        return {RewriteState::Damaged};
    }
    if (j == newBlocks && size == r.newSize) {
        return {RewriteState::Finished, j};
    }
    return {j == 0 && size == r.oldSize ? RewriteState::Untouched : RewriteState::Torn, j};
}

// Copies the new blocks from block first on, checking each against its digest; cuts the file
// to size. FileError(Stale) when the recovery file does not hold the recorded content.
void copyBlocks(const RewriteRecord& r, File& recovery, File& target, std::uint64_t first,
                const std::string& shownName, bool verify = true) {
    const std::uint64_t newBlocks = (r.newSize + kBlock - 1) / kBlock;
    // Whole blocks read and written together, up to the buffer size the file layer uses.
    const std::uint64_t run = std::max<std::uint64_t>(1, ioBufferSize() / kBlock) * kBlock;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(run));
    TableReader table(recovery, r);
    std::uint64_t oldDigest = 0, newDigest = 0;
    for (std::uint64_t k = 0; k < first; ++k) {
        if (!table.next(oldDigest, newDigest)) {
            throw FileError(FileOp::Read, shownName, FileProblem::Stale).withRecovery(r.path);
        }
    }
    for (std::uint64_t at = first * kBlock; at < r.newSize;) {
        const auto want = static_cast<std::size_t>(std::min(run, r.newSize - at));
        if (recovery.readAt(buffer.data(), want, at) != want) {
            throw FileError(FileOp::Read, shownName, FileProblem::Stale).withRecovery(r.path);
        }
        for (std::size_t off = 0; verify && off < want; off += kBlock) {
            const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, want - off));
            if (!table.next(oldDigest, newDigest) ||
                digestOf(buffer.data() + off, len) != newDigest) {
                throw FileError(FileOp::Read, shownName, FileProblem::Stale).withRecovery(r.path);
            }
        }
        target.writeAt(buffer.data(), want, at);
        at += want;
    }
    (void)newBlocks;
    target.sync();
    target.truncate(r.newSize);
    target.sync();
}

// Removes the recovery file, then what names it (a recovery file left by a failure here is still
// found, and finds its file finished). Failures are ignored.
void removeRecord(const RewriteRecord& r, File* target) {
    bool removed = false;
    const int fd = openLongPath(directoryOf(r.path), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        struct stat st;
        const std::string name = nameOf(r.path);
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = errno == ENOENT;
        } else if (st.st_dev == r.device && st.st_ino == r.inode &&
                   injected(fault::Call::Remove) == 0) {
            removed = ::unlinkat(fd, name.c_str(), 0) == 0;
        }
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

// True when the device is mounted somewhere (its number appears in the mount table).
bool mounted(dev_t device) {
    std::ifstream table("/proc/self/mountinfo");
    const std::string want = std::to_string(major(device)) + ':' + std::to_string(minor(device));
    for (std::string line; std::getline(table, line);) {
        std::size_t a = line.find(' ');
        a = a == std::string::npos ? a : line.find(' ', a + 1);
        if (a != std::string::npos && line.compare(a + 1, want.size() + 1, want + ' ') == 0) {
            return true;
        }
    }
    return false;
}

// Gone or unreachable: whether the recorded folder is still there (so the file is gone from it)
// or the file system is mounted at all.
RewriteState placeState(const RewriteRecord& r) {
    const int fd = openLongPath(directoryOf(r.target), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        struct stat st;
        const bool same =
            ::fstat(fd, &st) == 0 && st.st_dev == r.folderDevice && st.st_ino == r.folderInode;
        ::close(fd);
        if (same) {
            return RewriteState::Gone;
        }
    } else if (errno == EACCES || errno == EPERM) {
        return RewriteState::Unreachable;
    }
    return mounted(r.targetDevice) ? RewriteState::Gone : RewriteState::Unreachable;
}

// Opens the record's file by its path for reading and writing; not open when the path reaches
// no file of that identity.
File openTarget(const RewriteRecord& r) {
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        fd = openLongPath(r.target, O_RDWR | O_NONBLOCK | O_NOCTTY);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0 && error != ENOENT && error != ENOTDIR && error != ENXIO && error != ELOOP) {
        throw FileError(FileOp::Open, r.target, error);
    }
    File target = fd >= 0 ? File::adopt(fd, r.target) : File();
    struct stat st {};
    if (!target.isOpen() || !S_ISREG((st = target.status()).st_mode) ||
        st.st_dev != r.targetDevice || st.st_ino != r.targetInode) {
        // Renamed, or another of its names: looked for by identity in the recorded folder.
        target = File();
        const std::string folder = directoryOf(r.target);
        const int dir = openLongPath(folder, O_RDONLY | O_DIRECTORY);
        if (dir < 0) {
            return File();
        }
        File dirFile = File::adopt(dir, folder);
        struct stat ds;
        if (::fstat(dir, &ds) != 0 || ds.st_dev != r.folderDevice || ds.st_ino != r.folderInode) {
            return File();
        }
        const int list = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = list >= 0 ? ::fdopendir(list) : nullptr;
        std::string found;
        while (d != nullptr) {
            const struct dirent* e = ::readdir(d);
            if (e == nullptr) {
                break;
            }
            if (e->d_ino == r.targetInode &&
                ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_dev == r.targetDevice && st.st_ino == r.targetInode) {
                found = e->d_name;
                break;
            }
        }
        if (d != nullptr) {
            ::closedir(d);
        }
        if (found.empty()) {
            return File();
        }
        fd = ::openat(dir, found.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return File();
        }
        target = File::adopt(fd, folder + found);
        st = target.status();
        if (st.st_dev != r.targetDevice || st.st_ino != r.targetInode) {
            return File();
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return target;
}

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

const char* stateName(RewriteState state) {
    switch (state) {
        case RewriteState::Untouched:
            return "interrupted before its copy began";
        case RewriteState::Torn:
            return "interrupted during its copy";
        case RewriteState::Finished:
            return "copied, record left";
        case RewriteState::Changed:
            return "changed since";
        case RewriteState::Gone:
            return "gone";
        case RewriteState::Unreachable:
            return "cannot be reached";
        case RewriteState::Damaged:
            return "recovery file damaged";
    }
    return "unknown";
}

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

RewriteState stateOf(const RewriteRecord& record, File& target) {
    if (record.damaged) {
        return RewriteState::Damaged;
    }
    try {
        File recovery = openRecovery(record, O_RDONLY);
        return progressOf(record, target, recovery).state;
    } catch (const FileError& e) {
        if (e.path() == record.path) {
            return RewriteState::Damaged;
        }
        throw;
    }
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

namespace {
void recordAndCopy(File& target, NewFile& content, const RewritePlace& place,
                   const struct stat& targetStatus);
}  // namespace

void rewriteInPlace(File& target, NewFile& content, const RewritePlace& place) {
    const struct stat targetStatus = target.status();
    try {
        recordAndCopy(target, content, place, targetStatus);
    } catch (const FileError& e) {
        if (e.recoveryPath().empty()) {
            // Failed before the copy: the bytes are as they were, and so is the modification
            // time that reserving space or setting the attribute moved.
            const struct timespec times[2] = {{0, UTIME_OMIT}, targetStatus.st_mtim};
            ::futimens(target.descriptor(), times);
        }
        throw;
    }
}

namespace {

void recordAndCopy(File& target, NewFile& content, const RewritePlace& place,
                   const struct stat& targetStatus) {
    File& out = content.file();
    RewriteRecord r;
    r.targetDevice = targetStatus.st_dev;
    r.targetInode = targetStatus.st_ino;
    r.targetBirth = birthTime(target.descriptor());
    r.folderDevice = place.folder.device;
    r.folderInode = place.folder.inode;
    r.target = place.target;
    r.oldSize = static_cast<std::uint64_t>(targetStatus.st_size);
    r.newSize = static_cast<std::uint64_t>(out.status().st_size);

    // Space for every block of the new content, before the first byte is overwritten: needed
    // where the file grows or has holes.
    const bool sparse = static_cast<std::uint64_t>(targetStatus.st_blocks) * 512 < r.oldSize;
    if ((r.newSize > r.oldSize || sparse) && !target.reserve(r.newSize) && r.newSize > r.oldSize) {
        // A file system that cannot reserve: at least the growth must fit in what is free.
        struct statvfs fs;
        if (::fstatvfs(target.descriptor(), &fs) == 0 &&
            static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize <
                r.newSize - r.oldSize + kBlock) {
            throw FileError(FileOp::Write, place.shownName, ENOSPC);
        }
    }

    // The record after the content: the text, the digests of every block, the footer.
    const std::uint64_t lastNew = r.newSize / kBlock * kBlock;
    std::vector<unsigned char> block(kBlock);
    if (r.newSize % kBlock != 0 && r.oldSize > r.newSize) {
        const std::uint64_t end = std::min(lastNew + kBlock, r.oldSize);
        const auto n = static_cast<std::size_t>(end - r.newSize);
        if (target.readAt(block.data(), n, r.newSize) != n) {
            throw FileError(FileOp::Read, place.shownName, FileProblem::Changed);
        }
        r.oldTail = digestOf(block.data(), n);
    } else {
        r.oldTail = digestOf(block.data(), 0);
    }
    const std::string text = formatText(r);
    std::uint64_t at = r.newSize;
    out.writeAt(text.data(), text.size(), at);
    at += text.size();
    const std::uint64_t blocks = (std::max(r.oldSize, r.newSize) + kBlock - 1) / kBlock;
    std::vector<unsigned char> table;
    table.reserve(kTableChunk);
    std::uint64_t chain = 0;
    auto flush = [&] {
        if (!table.empty()) {
            chain = chainDigest(chain, table.data(), table.size());
            out.writeAt(table.data(), table.size(), at);
            at += table.size();
            table.clear();
        }
    };
    // The digests taken while the bytes went by, else both files read in runs of whole blocks,
    // each block digested on its own.
    static_assert(BlockDigests::kBlock == kBlock);
    const bool oldKnown = place.oldDigests != nullptr && place.oldDigests->complete(r.oldSize);
    const bool newKnown = place.newDigests != nullptr && place.newDigests->complete(r.newSize);
    const std::uint64_t run = std::max<std::uint64_t>(1, ioBufferSize() / kBlock) * kBlock;
    std::vector<unsigned char> olds(oldKnown ? 0 : static_cast<std::size_t>(run));
    std::vector<unsigned char> news(newKnown ? 0 : static_cast<std::size_t>(run));
    for (std::uint64_t from = 0; from < blocks * kBlock; from += run) {
        const std::uint64_t end = std::min(from + run, blocks * kBlock);
        const std::size_t haveOld =
            from < r.oldSize ? static_cast<std::size_t>(std::min(end, r.oldSize) - from) : 0;
        const std::size_t haveNew =
            from < r.newSize ? static_cast<std::size_t>(std::min(end, r.newSize) - from) : 0;
        if ((!oldKnown && haveOld > 0 && target.readAt(olds.data(), haveOld, from) != haveOld) ||
            (!newKnown && haveNew > 0 && out.readAt(news.data(), haveNew, from) != haveNew)) {
            throw FileError(FileOp::Read, place.shownName, FileProblem::Changed);
        }
        for (std::uint64_t off = from; off < end; off += kBlock) {
            const auto in = static_cast<std::size_t>(off - from);
            const std::size_t lenOld =
                in < haveOld ? std::min<std::size_t>(kBlock, haveOld - in) : 0;
            const std::size_t lenNew =
                in < haveNew ? std::min<std::size_t>(kBlock, haveNew - in) : 0;
            const auto k = static_cast<std::size_t>(off / kBlock);
            unsigned char entry[16];
            put64(entry, lenOld == 0 ? 0
                         : oldKnown  ? place.oldDigests->digest(k)
                                     : digestOf(olds.data() + in, lenOld));
            put64(entry + 8, lenNew == 0 ? 0
                             : newKnown  ? place.newDigests->digest(k)
                                         : digestOf(news.data() + in, lenNew));
            table.insert(table.end(), entry, entry + 16);
            if (table.size() >= kTableChunk) {
                flush();
            }
        }
    }
    flush();
    unsigned char footer[kFooterSize];
    std::memcpy(footer, kFooterMagic, 8);
    put64(footer + 8, r.newSize);
    put64(footer + 16, text.size());
    put64(footer + 24, digestOf(text.data(), text.size()));
    put64(footer + 32, blocks * 16);
    put64(footer + 40, chain);
    out.writeAt(footer, kFooterSize, at);
    out.sync();
    r.tableOffset = r.newSize + text.size();
    r.tableLength = blocks * 16;
    r.tableDigest = chain;
    const struct stat contentStatus = out.status();
    r.device = contentStatus.st_dev;
    r.inode = contentStatus.st_ino;

    // From the first mark of the rewrite to the end of its copy a signal that would end the run
    // waits: the run ends with no record or with the file whole.
    HoldSignals hold;
    // Its name, unpredictable to others, and what points at it: the target's attribute and the
    // state folder's index, both before the name exists, so that a recovery file is never
    // without them (an attribute or index entry without its file is only passed over).
    const char* prefix = place.contentInStateDirectory ? kStatePrefix : kBesidePrefix;
    bool attributed = false;
    for (int attempt = 0;; ++attempt) {
        const std::string name = prefix + randomLetters(16);
        r.path = place.contentDirectoryPath + name;
        if (!attributesEmulatedAway()) {
            int error = injected(fault::Call::Write);
            const std::string value = attributeValue(r);
            if (error == 0 &&
                ::fsetxattr(target.descriptor(), kAttribute, value.data(), value.size(), 0) != 0) {
                error = errno;
            }
            if (error != 0 && !noAttributes(error)) {
                throw FileError(FileOp::Write, place.shownName, error);
            }
            attributed = error == 0;
        }
        if (!place.contentInStateDirectory) {
            addToIndex(r);
        }
        try {
            content.name(name, false);
            break;
        } catch (const FileError& e) {
            ::unlink((stateDirectory() + '/' + indexName(r.device, r.inode)).c_str());
            if (e.error() != EEXIST || attempt == 8) {
                if (attributed) {
                    removeAttribute(target.descriptor(), r);
                }
                throw FileError(e.op(), place.shownName, e.error());
            }
        }
    }
    if (injected(fault::Call::Sync) == 0) {
        ::fsync(place.contentDirectory->descriptor());
    }

    try {
        // The content was digested from these very bytes a moment ago: not again.
        copyBlocks(r, out, target, 0, place.shownName, false);
    } catch (FileError& e) {
        // The target is part old, part new; the whole new content waits for --recover.
        throw FileError(e.op(), place.shownName, e.error()).withRecovery(r.path);
    }
    removeRecord(r, &target);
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
        if (text.rfind(head, 0) != 0 || text.back() != '\n') {
            continue;
        }
        const std::string recovery =
            unescape(text.substr(head.size(), text.size() - head.size() - 1));
        struct stat st;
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
    auto add = [&](std::optional<RewriteRecord> r) {
        if (r && seen.insert({r->device, r->inode}).second) {
            records.push_back(std::move(*r));
        }
    };
    for (const std::string& name : namesIn(state, kIndexPrefix)) {
        add(readIndexEntry(state, name));
    }
    for (const std::string& name : namesIn(state, kStatePrefix)) {
        add(readRecordAt(state + '/' + name));
    }
    return records;
}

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
