/*
 * Cuts a source after line feeds, keeping the bytes past each cut in carry_ for the following
 * call. After next reports a long line, restOfLine has to run before next does, or the line would
 * be split.
 */
#include "engine/linefeedchunker.h"

#include <cstring>

#include "text/bytesearch.h"

namespace quelfin {

LineFeedChunker::LineFeedChunker(File& source, std::size_t chunkBytes, const ReadProgress& progress)
    : source_(source), chunk_(chunkBytes), progress_(progress) {
    carry_.reserve(chunk_);
}

std::size_t LineFeedChunker::read(unsigned char* buffer, std::size_t n) {
    const std::size_t got = source_.read(buffer, n);
    read_ += got;
    if (got > 0 && progress_) {
        progress_(read_);
    }
    return got;
}

std::size_t LineFeedChunker::next(unsigned char* buffer, bool& longLine) {
    longLine = false;
    std::size_t used = carry_.size();
    if (used > 0) {
        std::memcpy(buffer, carry_.data(), used);
        carry_.clear();
    }
    while (used < chunk_ && !atEnd_) {
        const std::size_t got = read(buffer + used, chunk_ - used);
        // Only a read of 0 bytes marks the end; a short read just goes round again.
        atEnd_ = got == 0;
        used += got;
    }
    if (used == 0 || atEnd_) {
        return used;  // the rest of the source, whatever it ends with
    }
    const unsigned char* lf = findLastByte(buffer, used, '\n');
    if (lf == nullptr) {
        longLine = true;
        return used;
    }
    // With chunk_ 8 and the buffer holding ab, LF, cd, LF, ef, the last LF is at 5, end is 6 and
    // ef is carried.
    const auto end = static_cast<std::size_t>(lf - buffer) + 1;
    carry_.assign(buffer + end, buffer + used);
    return end;
}

void LineFeedChunker::restOfLine(unsigned char* buffer, Sink& sink) {
    for (;;) {
        const std::size_t got = read(buffer, chunk_);
        if (got == 0) {
            atEnd_ = true;
            return;
        }
        // The first LF, not the last, ends the long line; at most chunk_ - 1 bytes follow it, so
        // carry_ fits the next buffer.
        const void* lf = std::memchr(buffer, '\n', got);
        if (lf != nullptr) {
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - buffer) + 1;
            sink.write(buffer, end);
            carry_.assign(buffer + end, buffer + got);
            return;
        }
        sink.write(buffer, got);
    }
}

}  // namespace quelfin
