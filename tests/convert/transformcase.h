#pragma once
// Running transforms on byte strings in tests.

#include <string>

#include "workspace/platform/stream.h"
#include "workspace/transform.h"

namespace quelfin::test {

// The output of one piece.
inline std::string applyPiece(PieceTransform& transform, const std::string& piece) {
    MemorySink sink;
    transform.convert(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), sink);
    return std::string(sink.bytes.begin(), sink.bytes.end());
}

// A block rewritten in place.
inline std::string applyBlock(BlockTransform& transform, std::string block) {
    transform.convert(reinterpret_cast<unsigned char*>(block.data()), block.size());
    return block;
}

}  // namespace quelfin::test
