#pragma once
// The raw offset of every kStride-th piece of a file as text-mode reading cuts it, taken from its
// bytes while they are written, so that the page finds a page near the end of a file just made
// without reading it from its start.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sink.h"
#include "platform/identity.h"

namespace quelfin {

// Notes where the pieces of the bytes written begin and hands them on to next, unchanged (or to
// nothing, for bytes only looked at). Text-mode reading
// drops only the CR right before an LF, which is the last byte of a line's text: so the pieces
// of a line begin kPieceLimit bytes apart from its first raw byte, the same in the raw file as in
// the text read from it.
class PieceOffsets : public Sink {
public:
    static constexpr std::int64_t kStride = 256;

    explicit PieceOffsets(Sink* next = nullptr) : next_(next) {}
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

    // offsets()[j]: the raw offset of piece j * kStride; complete once finish() ran.
    const std::vector<std::uint64_t>& offsets() const { return offsets_; }
    std::uint64_t pieces() const { return pieces_; }

private:
    void endLine(std::uint64_t end, bool crlf);

    Sink* next_;
    std::vector<std::uint64_t> offsets_;
    std::uint64_t position_ = 0;   // raw bytes seen
    std::uint64_t lineStart_ = 0;  // raw offset of the current line's first byte
    std::uint64_t pieces_ = 0;
    bool lastWasCr_ = false;
};

// Keeps the offsets of a file the program has just written or read whole (a work file, a saved or
// opened source) for the page, with file, what the file was when its bytes were complete: the
// page takes them only while the file's device, inode, size and times are still those. A few
// files are kept, the oldest forgotten; no regular file forgets path.
void rememberOffsets(const std::string& path, const FileIdentity& file,
                     std::vector<std::uint64_t> offsets);
// The offsets remembered for the file at path that is now file, or nullptr.
const std::vector<std::uint64_t>* rememberedOffsets(const std::string& path,
                                                    const FileIdentity& file);

}  // namespace quelfin
