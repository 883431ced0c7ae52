/*
 * Keeps one process-wide buffer size, raising 0 to 1 because a zero-byte read looks like end of
 * file.
 */
#include "platform/stream.h"

#include <algorithm>

#include "platform/faultinject.h"

namespace quelfin {

namespace {

std::size_t g_ioBufferSize = 256 * 1024;

}  // namespace

std::size_t ioBufferSize() {
    return g_ioBufferSize;
}

void setIoBufferSize(std::size_t bytes) {
    g_ioBufferSize = std::max<std::size_t>(bytes, 1);
}

}  // namespace quelfin
