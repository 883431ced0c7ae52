#include "platform/processors.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quelfin {

namespace {

// The processors of the affinity mask, 0 when it cannot be read.
unsigned affinityProcessors() {
    for (int count = 1024; count <= 1 << 16; count *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(count));
        if (set == nullptr) {
            return 0;
        }
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(count));
        const int got = sched_getaffinity(0, size, set);
        const int processors = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0) {
            return static_cast<unsigned>(processors);
        }
        if (error != EINVAL) {
            return 0;
        }
    }
    return 0;
}

// The first 4 KiB of a small system file, empty when it cannot be read.
std::string readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    std::string text(4096, '\0');
    std::size_t used = 0;
    while (used < text.size()) {
        const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(used);
    return text;
}

// The processors a cpu.max text ("max 100000" or "QUOTA PERIOD") allows, 0 for no limit.
unsigned quotaProcessors(const std::string& text) {
    char* end = nullptr;
    const unsigned long long quota = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str()) {
        return 0;  // "max"
    }
    const unsigned long long period = std::strtoull(end, nullptr, 10);
    if (quota == 0 || period == 0) {
        return 0;
    }
    return static_cast<unsigned>(
        std::min<unsigned long long>((quota + period - 1) / period, 1u << 16));
}

// The least number of processors the CPU quotas of the process's control group and the groups
// above it allow, 0 for no limit.
unsigned cgroupProcessors() {
    // The line of the unified hierarchy: "0::/path".
    const std::string groups = readSmallFile("/proc/self/cgroup");
    std::string path;
    for (std::size_t at = 0; at < groups.size();) {
        std::size_t end = groups.find('\n', at);
        end = end == std::string::npos ? groups.size() : end;
        if (groups.compare(at, 3, "0::") == 0) {
            path = groups.substr(at + 3, end - at - 3);
        }
        at = end + 1;
    }
    if (path.empty() || path[0] != '/') {
        return 0;
    }
    unsigned least = 0;
    for (const std::string mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        if (readSmallFile(mount + "/cgroup.controllers").empty() &&
            readSmallFile(mount + "/cgroup.procs").empty()) {
            continue;  // no unified hierarchy here
        }
        for (std::string group = path;; group = group.substr(0, group.rfind('/'))) {
            const unsigned allowed = quotaProcessors(readSmallFile(mount + group + "/cpu.max"));
            if (allowed != 0) {
                least = least == 0 ? allowed : std::min(least, allowed);
            }
            if (group.empty() || group == "/") {
                break;
            }
        }
        break;
    }
    return least;
}

unsigned countProcessors() {
    unsigned processors = affinityProcessors();
    if (processors == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        processors = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    const unsigned quota = cgroupProcessors();
    if (quota != 0) {
        processors = std::min(processors, quota);
    }
    return std::max(processors, 1u);
}

}  // namespace

unsigned usableProcessors() {
    static const unsigned processors = countProcessors();
    return processors;
}

}  // namespace quelfin
