#pragma once
// The file layer's part of streaming a file: the size of its I/O buffers and the progress of a
// read. The streams themselves, sinks and text mode, are the engine's (engine/sink.h).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quelfin {

// The size of the file layer's I/O buffers: 256 KiB unless the tests set it (faultinject.h).
std::size_t ioBufferSize();

// Told the bytes of a source read so far, on the thread that reads; it may throw to stop the
// work (a command the user cancels), which then ends as if the read had failed.
using ReadProgress = std::function<void(std::uint64_t bytesRead)>;

}  // namespace quelfin
