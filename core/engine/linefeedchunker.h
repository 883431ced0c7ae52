#pragma once
// The scheduler's reading: a source cut into chunks that each end right after an LF (chain.h
// says why such chunks convert into the bytes of the whole stream), read in order on the one
// thread that reads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sink.h"
#include "platform/file.h"
#include "platform/stream.h"

namespace quelfin {

class LineFeedChunker {
public:
    // Chunks of at most chunkBytes; progress hears of every read.
    LineFeedChunker(File& source, std::size_t chunkBytes, const ReadProgress& progress);

    // Fills buffer (chunkBytes of room) with the next chunk: the bytes carried from the chunk
    // before, then the source until the buffer is full or the source ends. A full buffer ends
    // after its last LF and the rest is carried to the next chunk. Returns the chunk's size, 0
    // when the source is done. longLine tells a full buffer without an LF: it holds the start of
    // a line longer than a chunk, and nothing is carried.
    std::size_t next(unsigned char* buffer, bool& longLine);

    // The rest of a long line, up to and including its LF (or the end of the source), read
    // through buffer and written to sink as it is read; what follows the LF is carried.
    void restOfLine(unsigned char* buffer, Sink& sink);

    // The source has been read to its end.
    bool atEnd() const { return atEnd_; }

private:
    std::size_t read(unsigned char* buffer, std::size_t n);

    File& source_;
    const std::size_t chunk_;
    const ReadProgress& progress_;
    std::uint64_t read_ = 0;            // bytes of the source read
    std::vector<unsigned char> carry_;  // the start of the line after a chunk's last LF
    bool atEnd_ = false;
};

}  // namespace quelfin
