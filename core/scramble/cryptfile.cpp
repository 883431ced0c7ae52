#include "scramble/cryptfile.h"

#include <vector>

#include "platform/replacement.h"
#include "platform/stream.h"
#include "scramble/scramble.h"

namespace quelfin {

void scrambleFile(const std::string& path, std::uint32_t number, bool encrypt,
                  const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    // Read-write and locked, as the scrambling has always required; the file is read only after
    // the lock, and replaced only if nobody changed it meanwhile.
    FileReplacement file(path, ReplaceOptions{.kind = ReplaceKind::Rewrite});
    const ScrambleTransform transform(number, encrypt);
    std::vector<unsigned char> buffer(ioBufferSize());
    const auto total = static_cast<std::uint64_t>(file.currentIdentity().size);
    std::uint64_t done = 0;
    for (;;) {
        const std::size_t got = file.current().read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        done += got;
        if (progress) {
            progress(done, total);
        }
        transform.apply(buffer.data(), got);
        file.output().write(buffer.data(), got);
    }
    file.commit();
}

}  // namespace quelfin
