// Paths: their parts, the absolute path of an open file and the working folder, and opening a
// path of any length.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/file.h"

namespace quelfin {

// Splits paths as plain text, asks the kernel where an open file or the working folder is, and
// opens absolute paths too long for one system call. The folder part keeps its slash, so "/a/b"
// gives "/a/" and "b", which join back to the whole. absolutePath turns to workingFolder only when
// the descriptor's link is unusable and the given path is relative.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string workingFolder() {
    char* cwd = ::getcwd(nullptr, 0);  // glibc finds a folder of any depth
    if (cwd == nullptr) {
        return {};
    }
    std::string out = cwd;
    std::free(cwd);
    return out;
}

std::string absolutePath(const File& file, const std::string& given) {
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.descriptor());
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link, path.data(), path.size());
    // readlink cuts a long target silently, so a result that fills the buffer may be incomplete
    // and is not used.
    if (n > 0 && static_cast<std::size_t>(n) < path.size() && path[0] == '/' &&
        path.find(" (deleted)") == std::string::npos) {
        path.resize(static_cast<std::size_t>(n));
        return path;
    }
    if (!given.empty() && given[0] == '/') {
        return given;
    }
    const std::string cwd = workingFolder();
    // With no working folder the result stays relative.
    return cwd.empty() ? given : cwd + '/' + given;
}

int openLongPath(const std::string& given, int flags) {
    if (given.size() < PATH_MAX || given.empty() || given[0] != '/') {
        return ::open(given.c_str(), flags | O_CLOEXEC);
    }
    std::string path = given;
    // A trailing slash would leave an empty last part, which openat refuses with ENOENT.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // One part of the path at a time, each shorter than PATH_MAX, from the root down.
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    while (dir >= 0) {
        std::size_t end = path.size();
        if (end - start >= PATH_MAX) {
            // With PATH_MAX 4096 and start 1, the slash is sought from index 4096 backwards, so a
            // part has at most 4095 bytes plus its terminator.
            end = path.rfind('/', start + PATH_MAX - 1);
            if (end == std::string::npos || end <= start) {
                ::close(dir);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const std::string part = path.substr(start, end - start);
        if (end == path.size()) {
            const int fd = ::openat(dir, part.c_str(), flags | O_CLOEXEC);
            // close may change errno, and the caller needs the one from openat.
            const int saved = errno;
            ::close(dir);
            errno = saved;
            return fd;
        }
        const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        ::close(dir);
        errno = saved;
        // A failed step makes dir negative, which ends the loop with errno still set.
        dir = next;
        start = end + 1;
    }
    return -1;
}

}  // namespace quelfin
