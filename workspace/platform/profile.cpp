#include "workspace/platform/profile.h"

#include <cerrno>

#include "workspace/platform/atomicfile.h"
#include "workspace/platform/file.h"
#include "workspace/platform/profiletext.h"

namespace quelfin {

namespace {

enum class ReadResult { Read, Missing, Failed };

// The whole file at path. A missing file (or a missing directory on the way) is Missing; a file
// that exists but cannot be read (a directory, no permission) is Failed.
ReadResult readWhole(const std::string& path, std::string& bytes) {
    try {
        File file = File::open(path, OpenMode::Read, OpenOptions{.lock = false});
        char buffer[4096];
        while (std::size_t n = file.read(buffer, sizeof buffer)) {
            bytes.append(buffer, n);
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

std::int32_t getProfileInt(const std::string& path, const std::string& section,
                           const std::string& entry, std::int32_t defaultValue) {
    return profiletext::readProfile(path).find(section, entry).value_or(defaultValue);
}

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
        AtomicFile out(path);
        out.file().write(bytes.data(), bytes.size());
        out.commit();
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace quelfin
