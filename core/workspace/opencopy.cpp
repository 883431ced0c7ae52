#include "workspace/opencopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quelfin {

// Reading in text mode and writing in text mode again keeps every byte but one kind: an LF
// without a CR before it gains one. So the copy passes the raw bytes on in large runs and adds
// the missing CRs; the pieces are counted from the raw bytes as text-mode reading cuts them.
std::int32_t openCopy(File& source, Sink& out, const ReadProgress& progress,
                      PieceOffsets* sourceOffsets) {
    static const unsigned char kCrLf[2] = {'\r', '\n'};
    std::vector<unsigned char> buffer(ioBufferSize());
    PieceOffsets local;
    PieceOffsets& pieces = sourceOffsets != nullptr ? *sourceOffsets : local;
    std::uint64_t read = 0;
    bool lastWasCr = false;  // the byte before the current chunk was a CR
    for (;;) {
        std::size_t n = source.read(buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        read += n;
        if (progress) {
            progress(read);
        }
        const unsigned char* data = buffer.data();
        pieces.write(data, n);
        std::size_t runStart = 0;
        std::size_t pos = 0;
        while (pos < n) {
            const void* found = std::memchr(data + pos, '\n', n - pos);
            if (found == nullptr) {
                break;
            }
            std::size_t lf =
                static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
            bool crBefore = lf > 0 ? data[lf - 1] == '\r' : lastWasCr;
            if (!crBefore) {
                if (lf > runStart) {
                    out.write(data + runStart, lf - runStart);
                }
                out.write(kCrLf, 2);
                runStart = lf + 1;
            }
            pos = lf + 1;
        }
        if (n > runStart) {
            out.write(data + runStart, n - runStart);
        }
        lastWasCr = data[n - 1] == '\r';
    }
    pieces.finish();
    out.finish();
    return static_cast<std::int32_t>(std::min<std::uint64_t>(pieces.pieces(), INT32_MAX));
}

}  // namespace quelfin
