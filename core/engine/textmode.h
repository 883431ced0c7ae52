#pragma once
// Text-mode reading and writing as sinks: what a work file holds between two passes, and what
// the open copy and the save copy make of a source.

#include <cstddef>
#include <vector>

#include "engine/sink.h"

namespace quelfin {

// What text-mode writing stores for a line end (an LF of the text). Reading takes every mode
// alike: CR LF arrives as LF, a lone CR as it is.
enum class LineEnds {
    CrLf,  // CR LF, as the desktop program has always written its work files and saves
};

// Text-mode writing: each LF is stored as the line end of the mode, every other byte unchanged.
class TextEncoder final : public Sink {
public:
    TextEncoder(Sink& next, LineEnds ends);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    Sink& next_;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
};

// Text-mode reading: a CR followed by LF arrives as LF; a CR followed by anything else, or at
// the end of the stream, arrives unchanged. The pair may be split across writes. Bytes given up
// by the writer are closed up in place, without a copy.
class TextDecoder final : public Sink {
public:
    TextDecoder(Sink& next, LineEnds ends);
    void write(const unsigned char* data, std::size_t n) override;
    void writeOwned(unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    // The CR held back at the end of the last write, when data does not start with its LF.
    void settleCr(const unsigned char* data);
    Sink& next_;
    std::vector<unsigned char> buffer_;
    bool pendingCr_ = false;
};

// Text-mode reading followed by text-mode writing as one pass over raw bytes: reading turns
// CR LF into LF and writing turns LF into CR LF, so the two together keep every byte and give
// each LF without a CR right before it one. Whether the byte before an LF is a CR is remembered
// across writes.
class CrLfNormalizer final : public Sink {
public:
    CrLfNormalizer(Sink& next, LineEnds ends);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    Sink& next_;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
    bool lastWasCr_ = false;  // the last byte written so far was a CR
};

}  // namespace quelfin
