#pragma once
// Takes write access away from a file or a directory for the lifetime of the object, also from a
// process running as root (there through the file system's immutable flag, where it can be set).

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace quelfin::test {

class Unwritable {
public:
    explicit Unwritable(std::string path) : path_(std::move(path)) {
        struct stat st;
        ::stat(path_.c_str(), &st);
        mode_ = st.st_mode & 07777;
        directory_ = S_ISDIR(st.st_mode);
        ::chmod(path_.c_str(), directory_ ? 0555 : 0444);
        if (::geteuid() == 0) {
            immutable_ = setImmutable(true);
        }
    }
    ~Unwritable() {
        if (immutable_) {
            setImmutable(false);
        }
        ::chmod(path_.c_str(), mode_);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // True when writing really is refused now (false, for example, as root on a file system
    // without the immutable flag).
    bool effective() const {
        if (directory_) {
            const std::string probe = path_ + "/.probe";
            int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (fd >= 0) {
                ::close(fd);
                ::unlink(probe.c_str());
                return false;
            }
            return true;
        }
        int fd = ::open(path_.c_str(), O_RDWR);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return true;
    }

private:
    bool setImmutable(bool on) {
        int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string path_;
    mode_t mode_ = 0;
    bool directory_ = false;
    bool immutable_ = false;
};

}  // namespace quelfin::test
