#pragma once
// The open copy: the source read in text mode piece by piece and written in text mode.

#include <cstdint>
#include <string>

#include "platform/stream.h"

namespace quelfin {

// Copies the file at source into out (text mode both ways) and returns the number of pieces.
std::int32_t openCopy(File& source, Sink& out);

}  // namespace quelfin
