/*
 * Turns the record part of a recovery file into a RewriteRecord and back into text. Reading starts
 * from the fixed-size footer at the end, which locates the text and the table; readRecordOf
 * accepts the record only if sizes, text digest and fields all agree. The digest table is only
 * measured here, and its content is left to TableReader. Since paths can come to hold other files,
 * the device and inode taken from the open descriptor identify a recovery file, and openRecovery
 * compares them again before any later use.
 */
#include "platform/recoveryrecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/digest.h"

namespace quelfin::recovery {

namespace {

constexpr char kHeader[] = "quelfin-rewrite 2";
// Bounds the memory taken for a length read from the footer, before the text digest has been
// checked.
constexpr std::size_t kTextLimit = 1 << 20;

}  // namespace

// The backslash must be escaped too, or a name holding a backslash followed by n would come back
// as a line feed.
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

// Works left to right and consumes escapes in pairs, so two backslashes and an n give one
// backslash and an n, not a line feed. A lone backslash at the end is kept.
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

// Shifting fixes the byte order whatever the machine's own: 258 is stored as 2, 1 and six zeros.
void put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

// Starts at the most significant byte, p[7], and shifts it up as the others follow: 2, 1 and six
// zeros give 1 * 256 + 2 = 258.
std::uint64_t get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Each chunk's digest is seeded with the one before, so the order of chunks matters as well as
// their bytes. TableReader begins with 0 and feeds pieces of kTableChunk bytes, the last one
// possibly shorter; the same start and pieces reproduce the same value.
std::uint64_t chainDigest(std::uint64_t previous, const unsigned char* data, std::size_t n) {
    return digestOf(data, n, previous);
}

// The keys must stay in step with parseText, which accepts them in any order. Only the target
// needs escaping, as the other values are plain numbers.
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

// On false, r may already hold some of the fields, so the caller has to discard it, as
// readRecordOf does.
bool parseText(const std::string& text, RewriteRecord& r) {
    std::size_t start = 0;
    bool header = false;
    int fields = 0;
    std::uint64_t block = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Every line must be closed by a line feed, so a text cut off within its last line is
        // refused.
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
        // Splitting at the first space alone leaves spaces inside the target's path untouched.
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) {
            return false;
        }
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        // The whole value has to be a number that fits: "12x" stops at the x, and a value beyond
        // 64 bits sets errno. errno is cleared first because strtoull does not reset it.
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
    // Ten is the number of keys known above; unknown ones skip the count. Another block size is
    // refused because the table's entries would then describe different byte ranges.
    return fields >= 10 && block == kBlock && !r.target.empty();
}

std::optional<RewriteRecord> readRecordOf(int fd, const std::string& path) {
    struct stat st;
    // Only a regular file owned by the effective user is read as a record, and one shorter than
    // the footer would make the offset below wrap.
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
    // After the 8 magic bytes come five 8-byte numbers, which makes up the 48 bytes of
    // kFooterSize.
    RewriteRecord r;
    const std::uint64_t textAt = get64(footer + 8);
    const std::uint64_t textLength = get64(footer + 16);
    const std::uint64_t textDigest = get64(footer + 24);
    r.tableLength = get64(footer + 32);
    r.tableDigest = get64(footer + 40);
    // Bounding each part first keeps the sum from wrapping. The content, text, table and footer
    // must then fill the file exactly, with no gap or surplus.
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
    // The table covers the longer of the two versions, at 16 bytes a block: old size 10000 and new
    // size 5000 give (10000 + 4095) / 4096 = 3 blocks and 48 bytes. The text has to start right
    // where the new content ends.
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

// Does not look for a record itself, so callers try readRecordAt first. With target -1 the zeroed
// ts leaves the target's device and inode at 0, and no target path is filled in, which is why
// users of a record test damaged before opening its target.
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

// The identity is checked on the opened file rather than on the path, so the File returned is the
// very one compared. ESTALE tells that the path now leads to another file.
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

}  // namespace quelfin::recovery
