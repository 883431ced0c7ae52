#include "platform/newfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/faultinject.h"

namespace quelfin {

namespace {

using fault::injected;

constexpr char kTempPrefix[] = ".quelfin-";
constexpr std::size_t kTempLetters = 6;

std::string randomTempName() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kTempLetters];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Without the kernel's randomness the names still differ by time and process.
        const auto seed = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                          static_cast<unsigned long>(::time(nullptr));
        for (std::size_t i = 0; i < kTempLetters; ++i) {
            random[i] = static_cast<unsigned char>(seed >> (i * 5));
        }
    }
    std::string name = kTempPrefix;
    for (unsigned char r : random) {
        name += kLetters[r % (sizeof kLetters - 1)];
    }
    return name;
}

// The O_TMPFILE flag is missing, or the file system has no unnamed files.
bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string procPath(int fd) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

}  // namespace

NewFile NewFile::create(const File& dir, mode_t mode, const std::string& errorName) {
    NewFile made;
    made.dir_ = &dir;
    made.errorName_ = errorName;
    int error = injected(fault::Call::Open);
    int fd = -1;
    if (error == 0) {
        fd = ::openat(dir.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd < 0) {
            error = errno;
        }
    }
    if (fd < 0 && noUnnamedFiles(error)) {
        // A named file instead, private and locked while it exists: a later run that can take
        // its lock knows it was left behind and removes it.
        error = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = randomTempName();
            fd = ::openat(dir.descriptor(), name.c_str(),
                          O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                made.tempName_ = std::move(name);
                break;
            }
            if (errno != EEXIST) {
                error = errno;
                break;
            }
            error = EEXIST;
        }
    }
    if (fd < 0) {
        throw FileError(FileOp::Create, errorName, error);
    }
    made.file_ = File::adopt(fd, errorName);
    try {
        made.file_.lock();
        if (!made.tempName_.empty()) {
            // Between the creation and the lock another run may have taken the unlocked file
            // for a leftover and removed it: then the name is gone, and so is this file.
            struct stat named;
            if (::fstatat(dir.descriptor(), made.tempName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                !sameFile(named, made.file_.status())) {
                made.tempName_.clear();
                throw FileError(FileOp::Create, errorName, EAGAIN);
            }
        }
        if (!made.tempName_.empty() && (mode & 0777) != 0600) {
            made.file_.chmod(mode & 0777 & ~currentUmask());
        }
    } catch (...) {
        made.dropTemporary();
        throw;
    }
    return made;
}

NewFile::NewFile(NewFile&& other) noexcept
    : dir_(other.dir_),
      file_(std::move(other.file_)),
      tempName_(std::exchange(other.tempName_, {})),
      errorName_(std::move(other.errorName_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        dropTemporary();
        dir_ = other.dir_;
        file_ = std::move(other.file_);
        tempName_ = std::exchange(other.tempName_, {});
        errorName_ = std::move(other.errorName_);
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
    int error = injected(fault::Call::Rename);
    for (int attempt = 0; error == 0 && attempt < 100; ++attempt) {
        std::string name = randomTempName();
        int done = ::linkat(AT_FDCWD, procPath(file_.descriptor()).c_str(), dir_->descriptor(),
                            name.c_str(), AT_SYMLINK_FOLLOW);
        if (done != 0 && errno == ENOENT) {
            // No /proc: the kernel links a descriptor itself for a process that may.
            done =
                ::linkat(file_.descriptor(), "", dir_->descriptor(), name.c_str(), AT_EMPTY_PATH);
        }
        if (done == 0) {
            tempName_ = std::move(name);
            return;
        }
        if (errno != EEXIST) {
            error = errno;
        }
    }
    throw FileError(FileOp::Rename, errorName_, error != 0 ? error : EEXIST);
}

void NewFile::renameTo(const std::string& name, bool replace) {
    int error = injected(fault::Call::Rename);
    if (error == 0) {
        const int from = dir_->descriptor();
        int done = -1;
        if (replace) {
            // An exchange, then the old file's removal under the temporary name: a rename over an
            // existing file makes ext4 allocate and start writing all of the new one inside the
            // rename, a third of a second for an unsynced gigabyte.
            done = ::renameat2(from, tempName_.c_str(), from, name.c_str(), RENAME_EXCHANGE);
            if (done == 0 && ::unlinkat(from, tempName_.c_str(), 0) != 0 && errno == EISDIR) {
                // A directory is never replaced by a file, as with a rename: back it goes.
                ::renameat2(from, tempName_.c_str(), from, name.c_str(), RENAME_EXCHANGE);
                errno = EISDIR;
                done = -1;
            } else if (done != 0) {
                done = ::renameat(from, tempName_.c_str(), from, name.c_str());
            }
        } else {
            done = ::renameat2(from, tempName_.c_str(), from, name.c_str(), RENAME_NOREPLACE);
        }
        if (done != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link refuses an existing name
            // just as well.
            done = ::linkat(from, tempName_.c_str(), from, name.c_str(), 0);
            if (done == 0) {
                ::unlinkat(from, tempName_.c_str(), 0);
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
}

bool isTemporaryName(const std::string& name) {
    auto lettersOrDigits = [&](std::size_t from) {
        if (name.size() != from + kTempLetters) {
            return false;
        }
        for (std::size_t i = from; i < name.size(); ++i) {
            const char c = name[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
                return false;
            }
        }
        return true;
    };
    if (name.rfind(kTempPrefix, 0) != 0) {
        return false;
    }
    const std::size_t rest = sizeof kTempPrefix - 1;
    // ".quelfin-crypt-" and ".quelfin-open-" were the scrambler's and the open copy's
    // temporary files before every new file became an unnamed one.
    for (const char* old : {"crypt-", "open-"}) {
        const std::string prefix = std::string(kTempPrefix) + old;
        if (name.rfind(prefix, 0) == 0) {
            return lettersOrDigits(prefix.size());
        }
    }
    return lettersOrDigits(rest);
}

}  // namespace quelfin
