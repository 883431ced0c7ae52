#pragma once
// The two shapes of a conversion: a piece transform for the line pass and a block transform for
// the block pass. The passes know nothing of what a transform does.

#include <cstddef>

#include "workspace/platform/stream.h"

namespace quelfin {

// The longest piece a text-mode read delivers: a line up to and including its LF, or 318 bytes.
inline constexpr std::size_t kPieceLimit = 318;
// The size of a block of the block pass.
inline constexpr std::size_t kBlockSize = 1024;

// Converts pieces. A piece is 1 to kPieceLimit + 1 bytes (one more when the line pass joins a
// double-byte character cut by the piece limit); NUL is an ordinary byte and nothing past n is
// read. The output of the piece, of any length, is written to out (usually in one write).
// A transform may keep state across the pieces of one pass (the tab column does).
class PieceTransform {
public:
    virtual ~PieceTransform() = default;
    virtual void convert(const unsigned char* piece, std::size_t n, Sink& out) = 0;
};

// Rewrites the n bytes of a block in place (1 <= n <= kBlockSize) and keeps n.
class BlockTransform {
public:
    virtual ~BlockTransform() = default;
    virtual void convert(unsigned char* block, std::size_t n) = 0;
};

// Copies every piece unchanged (the open copy, and a line pass whose options convert nothing).
class IdentityPieceTransform final : public PieceTransform {
public:
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        out.write(piece, n);
    }
};

}  // namespace quelfin
