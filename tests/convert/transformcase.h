#pragma once
// Running transforms on byte strings in tests.

#include <cstring>
#include <memory>
#include <string>

#include "engine/sink.h"
#include "engine/transform.h"

namespace quelfin::test {

// The output of one piece. The piece is handed over in a heap block of exactly its size, so that
// the address sanitizer catches a read past its end.
inline std::string applyPiece(PieceTransform& transform, const std::string& piece) {
    auto bytes = std::make_unique<unsigned char[]>(piece.size());
    std::memcpy(bytes.get(), piece.data(), piece.size());
    MemorySink sink;
    transform.convert(bytes.get(), piece.size(), sink);
    return std::string(sink.bytes.begin(), sink.bytes.end());
}

// A block rewritten in place.
inline std::string applyBlock(BlockTransform& transform, std::string block) {
    transform.convert(reinterpret_cast<unsigned char*>(block.data()), block.size());
    return block;
}

}  // namespace quelfin::test
