/*
 * Carries bytes from a file into a sink and from sinks into a file. FileSink gathers small writes
 * until its buffer is full, and what remains there reaches the file only through finish().
 */
#include "engine/sink.h"

#include <algorithm>
#include <cstring>

namespace quelfin {

void Sink::fill(unsigned char b, std::uint64_t count) {
    unsigned char chunk[4096];
    std::memset(chunk, b, sizeof chunk);
    while (count > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof chunk));
        write(chunk, n);
        count -= n;
    }
}

void MemorySink::write(const unsigned char* data, std::size_t n) {
    bytes.insert(bytes.end(), data, data + n);
}

FileSink::FileSink(File& file) : file_(file), buffer_(ioBufferSize()) {}

void FileSink::write(const unsigned char* data, std::size_t n) {
    const std::size_t capacity = buffer_.size();
    if (used_ == 0 && n >= capacity) {
        file_.write(data, n);
        return;
    }
    while (n > 0) {
        std::size_t take = std::min(n, capacity - used_);
        std::memcpy(buffer_.data() + used_, data, take);
        used_ += take;
        data += take;
        n -= take;
        if (used_ == capacity) {
            flush();
            // With a capacity of 4096 and 1000 bytes held, a write of 10000 fills the buffer with
            // 3096, flushes it and sends the other 6904 straight to the file, uncopied and still
            // in order.
            if (n >= capacity) {
                file_.write(data, n);
                return;
            }
        }
    }
}

void FileSink::flush() {
    if (used_ > 0) {
        std::size_t n = used_;
        // Emptied before the write, so that if it throws, a later finish() does not write the same
        // bytes again.
        used_ = 0;
        file_.write(buffer_.data(), n);
    }
}

void FileSink::finish() {
    flush();
}

void pump(File& file, Sink& sink, const ReadProgress& progress) {
    std::vector<unsigned char> buffer(ioBufferSize());
    std::uint64_t read = 0;
    for (;;) {
        std::size_t got = file.read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        read += got;
        // Hears the running total, before the sink has handled the block.
        if (progress) {
            progress(read);
        }
        sink.writeOwned(buffer.data(), got);
    }
    sink.finish();
}

}  // namespace quelfin
