#include "platform/profile.h"

#include <cerrno>

#include "platform/file.h"
#include "platform/profiletext.h"
#include "platform/replacement.h"

namespace quelfin {

namespace {

enum class ReadResult { Read, Missing, Failed };

// A profile is a few hundred bytes; anything this large is no profile.
constexpr std::uint64_t kProfileLimit = 1 << 20;

// The whole file at path. A missing file (or a missing directory on the way) is Missing; a file
// that exists but cannot be read (a directory, a FIFO or device, no permission, more than
// kProfileLimit bytes) is Failed. Nothing here waits on a FIFO or reads without end.
ReadResult readWhole(const std::string& path, std::string& bytes) {
    try {
        File file =
            File::open(path, OpenMode::Read, OpenOptions{.lock = false, .regularOnly = true});
        if (static_cast<std::uint64_t>(file.status().st_size) > kProfileLimit) {
            return ReadResult::Failed;
        }
        char buffer[4096];
        while (std::size_t n = file.read(buffer, sizeof buffer)) {
            bytes.append(buffer, n);
            if (bytes.size() > kProfileLimit) {
                bytes.clear();
                return ReadResult::Failed;  // grew while read
            }
        }
        return ReadResult::Read;
    } catch (const FileError& error) {
        bytes.clear();
        return error.error() == ENOENT || error.error() == ENOTDIR ? ReadResult::Missing
                                                                   : ReadResult::Failed;
    }
}

}  // namespace

namespace profiletext {

Profile readProfile(const std::string& path) {
    std::string bytes;
    readWhole(path, bytes);
    return Profile(bytes);
}

}  // namespace profiletext

bool writeProfileInts(const std::string& path, const std::vector<ProfileWrite>& values) {
    std::string old;
    ReadResult read = readWhole(path, old);
    if (read == ReadResult::Failed) {
        // Rewriting what could not be read would lose it.
        return false;
    }
    profiletext::Profile profile(old);
    for (const ProfileWrite& write : values) {
        profile.set(write.section, write.entry, write.value);
    }
    std::string bytes = profile.bytes();
    if (read == ReadResult::Read && bytes == old) {
        return true;
    }
    try {
        FileReplacement out(path);
        out.output().write(bytes.data(), bytes.size());
        out.commit();
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace quelfin
