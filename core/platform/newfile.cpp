#include "platform/newfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/faultinject.h"

namespace quelfin {

namespace {

using fault::injected;

constexpr char kTempPrefix[] = ".quelfin-tmp-";
constexpr std::size_t kTempLetters = 12;
constexpr std::size_t kCheckLetters = 4;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Four letters that a name's twelve random ones determine.
std::string checkLetters(const std::string& random) {
    std::uint32_t h = 2166136261u;
    for (const char c : random) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    std::string out;
    for (std::size_t i = 0; i < kCheckLetters; ++i) {
        constexpr auto kBase = static_cast<std::uint32_t>(sizeof kLetters - 1);
        out += kLetters[h % kBase];
        h /= kBase;
    }
    return out;
}

std::string randomTempName() {
    const std::string random = randomLetters(kTempLetters);
    return kTempPrefix + random + checkLetters(random);
}

// The O_TMPFILE flag is missing, or the file system has no unnamed files.
bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The file system gives no file a second name.
bool noHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

std::string procPath(int fd) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

}  // namespace

std::string randomLetters(std::size_t n) {
    std::string random(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(random.data() + got, n - got, 0);
        if (r <= 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    if (got < n) {
        // Without the kernel's randomness the names still differ by time and process.
        auto seed = static_cast<unsigned long long>(::getpid()) * 2654435761u ^
                    static_cast<unsigned long long>(::time(nullptr)) ^
                    reinterpret_cast<std::uintptr_t>(&random);
        for (std::size_t i = got; i < n; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            random[i] = static_cast<char>(seed >> 33);
        }
    }
    std::string out;
    for (const char r : random) {
        out += kLetters[static_cast<unsigned char>(r) % (sizeof kLetters - 1)];
    }
    return out;
}

NewFile NewFile::create(const File& dir, mode_t mode, const std::string& errorName) {
    NewFile made;
    made.dir_ = &dir;
    made.errorName_ = errorName;
    made.mode_ = mode;
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0 && fault::emulated(fault::Quirk::NoUnnamedFiles)) {
        error = EOPNOTSUPP;
    } else if (error == 0) {
        fd = ::openat(dir.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd < 0) {
            error = errno;
        }
    }
    if (fd < 0 && noUnnamedFiles(error)) {
        made.createNamed(error, fd);
    }
    if (fd < 0) {
        throw FileError(FileOp::Create, errorName, error);
    }
    made.file_ = File::adopt(fd, errorName);
    try {
        made.file_.lock();
        made.checkNamed();
    } catch (...) {
        made.dropTemporary();
        throw;
    }
    return made;
}

// A named file instead of an unnamed one, private and locked while it exists, marked as ours: a
// later run that can take its lock knows it was left behind and removes it.
void NewFile::createNamed(int& error, int& fd) {
    error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = randomTempName();
        fd = ::openat(dir_->descriptor(), name.c_str(),
                      O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            tempName_ = std::move(name);
            marked_ = !fault::emulated(fault::Quirk::NoExtendedAttributes) &&
                      ::fsetxattr(fd, kTemporaryMark, "1", 1, 0) == 0;
            return;
        }
        if (errno != EEXIST) {
            error = errno;
            return;
        }
        error = EEXIST;
    }
}

// Between the creation of a named file and its lock another run may have taken the unlocked file
// for a leftover and removed it: then the name is gone, and so is this file.
void NewFile::checkNamed() {
    if (tempName_.empty()) {
        return;
    }
    struct stat named;
    if (::fstatat(dir_->descriptor(), tempName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, file_.status())) {
        tempName_.clear();
        throw FileError(FileOp::Create, errorName_, EAGAIN);
    }
    if ((mode_ & 0777) != 0600) {
        file_.chmod(mode_ & 0777 & ~currentUmask());
    }
}

NewFile::NewFile(NewFile&& other) noexcept
    : dir_(other.dir_),
      file_(std::move(other.file_)),
      tempName_(std::exchange(other.tempName_, {})),
      errorName_(std::move(other.errorName_)),
      mode_(other.mode_),
      marked_(other.marked_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        dropTemporary();
        dir_ = other.dir_;
        file_ = std::move(other.file_);
        tempName_ = std::exchange(other.tempName_, {});
        errorName_ = std::move(other.errorName_);
        mode_ = other.mode_;
        marked_ = other.marked_;
    }
    return *this;
}

NewFile::~NewFile() {
    dropTemporary();
}

void NewFile::dropTemporary() noexcept {
    if (!tempName_.empty() && dir_ != nullptr) {
        ::unlinkat(dir_->descriptor(), tempName_.c_str(), 0);
    }
    tempName_.clear();
}

void NewFile::linkTemporary() {
    if (!tempName_.empty()) {
        return;
    }
    // Marked before it gets a name, so that a run killed now leaves a file the sweep knows.
    marked_ = !fault::emulated(fault::Quirk::NoExtendedAttributes) &&
              ::fsetxattr(file_.descriptor(), kTemporaryMark, "1", 1, 0) == 0;
    int error = injected(fault::Call::Rename);
    for (int attempt = 0; error == 0 && attempt < 100; ++attempt) {
        std::string name = randomTempName();
        int done = -1;
        if (fault::emulated(fault::Quirk::NoHardLinks)) {
            errno = EPERM;
        } else {
            done = ::linkat(AT_FDCWD, procPath(file_.descriptor()).c_str(), dir_->descriptor(),
                            name.c_str(), AT_SYMLINK_FOLLOW);
            if (done != 0 && errno == ENOENT) {
                // No /proc: the kernel links a descriptor itself for a process that may.
                done = ::linkat(file_.descriptor(), "", dir_->descriptor(), name.c_str(),
                                AT_EMPTY_PATH);
            }
        }
        if (done == 0) {
            tempName_ = std::move(name);
            return;
        }
        if (noHardLinks(errno)) {
            // A file system that gives an unnamed file no name: a named one takes its content.
            copyToNamed();
            return;
        }
        if (errno != EEXIST) {
            error = errno;
        }
    }
    throw FileError(FileOp::Rename, errorName_, error != 0 ? error : EEXIST);
}

void NewFile::copyToNamed() {
    int error = 0;
    int fd = -1;
    createNamed(error, fd);
    if (fd < 0) {
        throw FileError(FileOp::Create, errorName_, error);
    }
    File named = File::adopt(fd, errorName_);
    try {
        named.lock();
        struct stat st = file_.status();
        std::vector<unsigned char> buffer(256 * 1024);
        std::uint64_t at = 0;
        for (;;) {
            const std::size_t got = file_.readAt(buffer.data(), buffer.size(), at);
            if (got == 0) {
                break;
            }
            named.write(buffer.data(), got);
            at += got;
        }
        ::fchmod(named.descriptor(), st.st_mode & 07777);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            ::fchown(named.descriptor(), st.st_uid, st.st_gid);
        }
        named.sync();
        file_ = std::move(named);
    } catch (...) {
        dropTemporary();
        throw;
    }
}

namespace {

// The call fails as a file system without the feature fails it.
int renameWithFlags(int dir, const char* from, const char* to, unsigned flags) {
    if (fault::emulated(fault::Quirk::NoRenameFlags)) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(dir, from, dir, to, flags);
}

// A rename onto a bind-mounted file (or a mount point) fails with EBUSY.
bool busyTarget(int dir, const char* name) {
    struct stat st;
    return fault::emulated(fault::Quirk::BusyTarget) &&
           ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           fault::busyFile(st.st_dev, st.st_ino);
}

}  // namespace

void NewFile::renameTo(const std::string& name, bool replace) {
    int error = injected(fault::Call::Rename);
    if (error == 0 && busyTarget(dir_->descriptor(), name.c_str())) {
        error = EBUSY;
    }
    if (error == 0) {
        const int from = dir_->descriptor();
        int done = -1;
        if (replace) {
            // An exchange, then the old file's removal under the temporary name: a rename over an
            // existing file makes ext4 allocate and start writing all of the new one inside the
            // rename, a third of a second for an unsynced gigabyte.
            done = renameWithFlags(from, tempName_.c_str(), name.c_str(), RENAME_EXCHANGE);
            if (done == 0 && ::unlinkat(from, tempName_.c_str(), 0) != 0 && errno == EISDIR) {
                // A directory is never replaced by a file, as with a rename: back it goes.
                ::renameat2(from, tempName_.c_str(), from, name.c_str(), RENAME_EXCHANGE);
                errno = EISDIR;
                done = -1;
            } else if (done != 0) {
                done = ::renameat(from, tempName_.c_str(), from, name.c_str());
            }
        } else {
            done = renameWithFlags(from, tempName_.c_str(), name.c_str(), RENAME_NOREPLACE);
            if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without the no-replace rename: a hard link refuses an existing
                // name just as well.
                if (fault::emulated(fault::Quirk::NoHardLinks)) {
                    errno = EPERM;
                } else {
                    done = ::linkat(from, tempName_.c_str(), from, name.c_str(), 0);
                }
                if (done == 0) {
                    ::unlinkat(from, tempName_.c_str(), 0);
                } else if (noHardLinks(errno)) {
                    // Neither (exFAT, FUSE): a plain rename once the name is seen to be free. The
                    // temporary name is ours and exclusive, so only a file made under the name
                    // in between could be replaced.
                    struct stat st;
                    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                        errno = EEXIST;
                    } else if (errno == ENOENT) {
                        done = ::renameat(from, tempName_.c_str(), from, name.c_str());
                    }
                }
            }
        }
        if (done != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        throw FileError(FileOp::Rename, errorName_, error);
    }
    tempName_.clear();
    if (marked_) {
        ::fremovexattr(file_.descriptor(), kTemporaryMark);
        marked_ = false;
    }
}

std::string temporaryName() {
    return randomTempName();
}

bool isTemporaryName(const std::string& name) {
    const std::size_t prefix = sizeof kTempPrefix - 1;
    if (name.size() != prefix + kTempLetters + kCheckLetters || name.rfind(kTempPrefix, 0) != 0) {
        return false;
    }
    for (std::size_t i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return checkLetters(name.substr(prefix, kTempLetters)) == name.substr(prefix + kTempLetters);
}

}  // namespace quelfin
