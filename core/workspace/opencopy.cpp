#include "workspace/opencopy.h"

#include <cstring>
#include <vector>

#include "workspace/transform.h"
#include "workspace/workspace.h"

namespace quelfin {

// Reading in text mode and writing in text mode again keeps every byte but one kind: an LF
// without a CR before it gains one. So the copy passes the raw bytes on in large runs, adds the
// missing CRs, and counts the pieces from each line's length as text-mode reading sees it (the
// CR of a CR LF pair dropped): a line of L bytes with its LF is ceil(L / 318) pieces.
std::int32_t openCopy(File& source, Sink& out) {
    static const unsigned char kCrLf[2] = {'\r', '\n'};
    std::vector<unsigned char> buffer(ioBufferSize());
    std::int32_t pieces = 0;
    std::uint64_t lineBytes = 0;  // raw bytes of the current line so far
    bool lastWasCr = false;       // the byte before the current chunk was a CR
    auto countLine = [&](std::uint64_t textBytes) {
        for (std::uint64_t n = (textBytes + kPieceLimit - 1) / kPieceLimit; n > 0; --n) {
            saturatingIncrement(pieces);
        }
    };
    for (;;) {
        std::size_t n = source.read(buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        const unsigned char* data = buffer.data();
        std::size_t runStart = 0;
        std::size_t pos = 0;
        while (pos < n) {
            const void* found = std::memchr(data + pos, '\n', n - pos);
            if (found == nullptr) {
                lineBytes += n - pos;
                break;
            }
            std::size_t lf =
                static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
            bool crBefore = lf > 0 ? data[lf - 1] == '\r' : lastWasCr;
            lineBytes += lf - pos + 1;
            countLine(crBefore ? lineBytes - 1 : lineBytes);
            lineBytes = 0;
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
    countLine(lineBytes);
    out.finish();
    return pieces;
}

}  // namespace quelfin
