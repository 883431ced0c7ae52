#pragma once
// Replacing a file as a whole: the new content goes to a temporary file in the target's real
// directory, is synced, and is renamed over the target only when complete.

#include <string>

#include "workspace/platform/file.h"

namespace quelfin {

class AtomicFile {
public:
    // Resolves symbolic links of target, opens and locks an existing target (so a file held by
    // another open fails here, before anything is written), and creates the temporary file with
    // the target's permission bits (0666 less the umask for a new file).
    explicit AtomicFile(const std::string& target);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    File& file() { return temp_; }
    const std::string& target() const { return target_; }
    // Syncs and closes the temporary file and renames it over the target.
    void commit();

private:
    std::string target_;  // resolved
    File existing_;       // the locked existing target, held until the rename
    File temp_;
    std::string tempPath_;
    bool committed_ = false;
};

}  // namespace quelfin
