#pragma once
// The two shapes of a conversion: a piece transform for the line pass and a block transform for
// the block pass. The passes know nothing of what a transform does.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/sink.h"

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

    // Converts a run of whole pieces laid end to end in text[0..n), with the output convert()
    // would give them one after the other (in fewer writes). A piece ends after each LF and at
    // each offset in cuts (ascending, below n): where a piece was cut without an LF, by the piece
    // limit or in front of a lead byte held back for the next piece. The last piece ends at n.
    // This one hands each piece to convert().
    virtual void convertRun(const unsigned char* text, std::size_t n,
                            std::span<const std::uint32_t> cuts, Sink& out);
};

// Rewrites the n bytes of a block in place (1 <= n <= kBlockSize) and keeps n.
class BlockTransform {
public:
    virtual ~BlockTransform() = default;
    virtual void convert(unsigned char* block, std::size_t n) = 0;

    // Rewrites the blocks laid end to end in data[0..n) in place: blocks of kBlockSize, the last
    // one shorter when n is no multiple of it. This one hands each block to convert().
    virtual void convertBlocks(unsigned char* data, std::size_t n);
};

}  // namespace quelfin
