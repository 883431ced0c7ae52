#include "scramble/cryptfile.h"

#include <vector>

#include "platform/replacement.h"
#include "platform/stream.h"
#include "scramble/scramble.h"

namespace quelfin {

void scrambleFile(const std::string& path, std::uint32_t number, bool encrypt) {
    // Read-write and locked, as the scrambling has always required; the file is read only after
    // the lock, and replaced only if nobody changed it meanwhile.
    FileReplacement file(path, ReplaceOptions{.kind = ReplaceKind::Rewrite});
    file.guardAgainstChange();
    const ScrambleTransform transform(number, encrypt);
    std::vector<unsigned char> buffer(ioBufferSize());
    for (;;) {
        const std::size_t got = file.current().read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        transform.apply(buffer.data(), got);
        file.output().write(buffer.data(), got);
    }
    file.commit();
}

}  // namespace quelfin
