#pragma once
// The open copy: the source read in text mode piece by piece and written in text mode.

#include <cstdint>
#include <string>

#include "engine/sink.h"
#include "platform/stream.h"
#include "workspace/pieceoffsets.h"

namespace quelfin {

// Copies the file at source into out (text mode both ways) and returns the number of pieces,
// held at INT32_MAX. progress hears of every read; sourceOffsets, when given, notes where the
// source's pieces begin.
std::int32_t openCopy(File& source, Sink& out, const ReadProgress& progress = {},
                      PieceOffsets* sourceOffsets = nullptr);

}  // namespace quelfin
