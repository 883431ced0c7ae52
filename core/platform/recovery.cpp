#include "platform/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "platform/faultinject.h"
#include "platform/newfile.h"
#include "platform/stream.h"

namespace quelfin {

namespace {

constexpr char kRecordPrefix[] = "rewrite-";
constexpr char kContentPrefix[] = ".quelfin-recovery-";
constexpr char kRecordHeader[] = "quelfin-rewrite 1";
constexpr std::size_t kRecordLimit = 64 * 1024;

std::string hexPair(std::uint64_t device, std::uint64_t inode) {
    char text[48];
    std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    return text;
}

std::string recordName(dev_t device, ino_t inode) {
    return kRecordPrefix + hexPair(device, inode);
}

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

std::string formatRecord(const RewriteRecord& r) {
    auto number = [](const char* key, std::uint64_t v) {
        return std::string(key) + ' ' + std::to_string(v) + '\n';
    };
    return std::string(kRecordHeader) + '\n' + number("device", r.device) +
           number("inode", r.inode) + number("birth", r.birth) + number("size", r.size) +
           number("content-device", r.contentDevice) + number("content-inode", r.contentInode) +
           "content " + escape(r.content) + '\n' + "target " + escape(r.target) + '\n';
}

std::optional<RewriteRecord> parseRecord(const std::string& text) {
    RewriteRecord r;
    std::size_t start = 0;
    bool header = false;
    int fields = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return std::nullopt;  // a record is written whole, each line with its LF
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!header) {
            if (line != kRecordHeader) {
                return std::nullopt;
            }
            header = true;
            continue;
        }
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) {
            return std::nullopt;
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
        if (key == "device") {
            ok = number(r.device);
        } else if (key == "inode") {
            ok = number(r.inode);
        } else if (key == "birth") {
            ok = number(r.birth);
        } else if (key == "size") {
            ok = number(r.size);
        } else if (key == "content-device") {
            ok = number(r.contentDevice);
        } else if (key == "content-inode") {
            ok = number(r.contentInode);
        } else if (key == "content") {
            r.content = unescape(value);
        } else if (key == "target") {
            r.target = unescape(value);
        } else {
            continue;  // a field of a later version
        }
        if (!ok) {
            return std::nullopt;
        }
        ++fields;
    }
    if (fields < 8 || r.content.empty() || r.target.empty()) {
        return std::nullopt;
    }
    return r;
}

std::optional<RewriteRecord> readRecord(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    File file = File::adopt(fd, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<std::uint64_t>(st.st_size) > kRecordLimit) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0) {
                return std::nullopt;
            }
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kRecordLimit) {
            return std::nullopt;
        }
    }
    return parseRecord(text);
}

bool recordExists(const struct stat& st) {
    const std::string path = stateDirectory() + '/' + recordName(st.st_dev, st.st_ino);
    struct stat recordStatus;
    return ::lstat(path.c_str(), &recordStatus) == 0;
}

void syncDirectoryOf(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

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

std::string contentFileName(const struct stat& st, bool inStateDirectory) {
    return (inStateDirectory ? std::string("content-") : std::string(kContentPrefix)) +
           hexPair(st.st_dev, st.st_ino);
}

bool isContentFileName(const std::string& name) {
    return name.rfind(kContentPrefix, 0) == 0;
}

bool contentFileInUse(const std::string& name) {
    if (!isContentFileName(name)) {
        return true;
    }
    struct stat st;
    const std::string record =
        stateDirectory() + '/' + kRecordPrefix + name.substr(sizeof kContentPrefix - 1);
    return ::lstat(record.c_str(), &st) == 0;
}

std::uint64_t birthTime(int fd) {
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) != 0 ||
        (stx.stx_mask & STATX_BTIME) == 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(stx.stx_btime.tv_sec) * 1000000000u + stx.stx_btime.tv_nsec;
}

std::optional<RewriteRecord> findRewrite(int fd, const struct stat& st) {
    if (!recordExists(st)) {
        return std::nullopt;  // the usual case: one failed lookup
    }
    const std::string path = stateDirectory() + '/' + recordName(st.st_dev, st.st_ino);
    std::optional<RewriteRecord> record = readRecord(path);
    if (!record || record->device != st.st_dev || record->inode != st.st_ino) {
        return std::nullopt;
    }
    // An inode number is given again once its file is gone: the record holds only for the file
    // it was written for, still under its name.
    struct stat named;
    if (record->birth != birthTime(fd) || ::stat(record->target.c_str(), &named) != 0 ||
        !sameFile(named, st)) {
        return std::nullopt;
    }
    return record;
}

void saveRewrite(const RewriteRecord& record, const std::string& errorName) {
    const std::string dir = stateDirectory();
    const std::string name = recordName(record.device, record.inode);
    bool named = false;
    try {
        makeDirectories(dir, 0700);
        File dirFile = File::openDirectory(dir);
        NewFile file = NewFile::create(dirFile, 0600, errorName);
        const std::string text = formatRecord(record);
        file.file().write(text.data(), text.size());
        file.file().sync();
        file.name(name, true);
        named = true;
        dirFile.sync();
    } catch (const FileError& e) {
        if (named) {
            // A record that may not last is no record: the rewrite does not begin.
            ::unlink((dir + '/' + name).c_str());
        }
        throw FileError(e.op(), errorName, e.error());
    }
}

void dropRewrite(const RewriteRecord& record) {
    // The record goes first: a content file without its record is a leftover the next sweep
    // removes, while a record without its content would stand in the way of every later run.
    const std::string dir = stateDirectory();
    if (::unlink((dir + '/' + recordName(record.device, record.inode)).c_str()) != 0 &&
        errno != ENOENT) {
        return;
    }
    syncDirectoryOf(dir);
    ::unlink(record.content.c_str());
}

std::vector<RewriteRecord> listRewrites() {
    std::vector<std::string> names;
    const std::string dir = stateDirectory();
    if (DIR* d = ::opendir(dir.c_str()); d != nullptr) {
        while (const struct dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind(kRecordPrefix, 0) == 0) {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<RewriteRecord> records;
    for (const std::string& name : names) {
        if (std::optional<RewriteRecord> r = readRecord(dir + '/' + name)) {
            records.push_back(std::move(*r));
        }
    }
    return records;
}

void copyOver(File& from, File& to, std::uint64_t size) {
    from.rewind();
    to.seek(0);
    std::vector<unsigned char> buffer(ioBufferSize());
    std::uint64_t left = size;
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        const std::size_t got = from.read(buffer.data(), want);
        if (got == 0) {
            throw FileError(FileOp::Read, from.path(), EIO);  // shorter than it was
        }
        to.write(buffer.data(), got);
        left -= got;
    }
    to.sync();
    to.truncate(size);
    to.sync();
}

void finishRewrite(const RewriteRecord& record, File& target) {
    const int fd = ::open(record.content.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_dev != record.contentDevice || st.st_ino != record.contentInode ||
        st.st_uid != ::geteuid() || static_cast<std::uint64_t>(st.st_size) != record.size) {
        if (fd >= 0) {
            ::close(fd);
        }
        // Content that is gone or was swapped cannot finish anything; the record would only
        // stand in the way of every later run.
        removeFile(stateDirectory() + '/' + recordName(record.device, record.inode), true);
        throw FileError(FileOp::Read, target.path(), ENOENT);
    }
    File content = File::adopt(fd, target.path());
    copyOver(content, target, record.size);
    content.close();
    dropRewrite(record);
}

bool recoverBeforeReading(const File& opened) {
    const struct stat st = opened.status();
    if (!S_ISREG(st.st_mode) || !findRewrite(opened.descriptor(), st)) {
        return false;
    }
    RewriteRecord wanted;
    wanted.device = st.st_dev;
    wanted.inode = st.st_ino;
    wanted.target = opened.path();
    recover(wanted);
    return true;
}

void recover(const RewriteRecord& wanted) {
    int error = fault::injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        fd = ::open(wanted.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        }
    }
    if (error != 0) {
        throw FileError(FileOp::Open, wanted.target, error);
    }
    File target = File::adopt(fd, wanted.target);
    const struct stat st = target.status();
    if (!S_ISREG(st.st_mode) || st.st_dev != wanted.device || st.st_ino != wanted.inode) {
        throw FileError(FileOp::Open, wanted.target, ENOENT);
    }
    target.lock();
    std::optional<RewriteRecord> record = findRewrite(fd, st);
    if (!record) {
        // Finished meanwhile by another run, or the name now stands for another file.
        if (recordExists(st)) {
            throw FileError(FileOp::Open, wanted.target, ESTALE);
        }
        return;
    }
    finishRewrite(*record, target);
    target.close();
}

}  // namespace quelfin
