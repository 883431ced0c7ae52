#include "workspace/platform/stream.h"

#include <algorithm>
#include <cstring>

namespace quelfin {

namespace {
std::size_t g_ioBufferSize = 256 * 1024;
}

std::size_t ioBufferSize() {
    return g_ioBufferSize;
}

void setIoBufferSize(std::size_t bytes) {
    g_ioBufferSize = std::max<std::size_t>(bytes, 1);
}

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
        used_ = 0;
        file_.write(buffer_.data(), n);
    }
}

void FileSink::finish() {
    flush();
}

TextEncoder::TextEncoder(Sink& next)
    : next_(next), buffer_(std::max<std::size_t>(ioBufferSize(), 2)) {}

void TextEncoder::write(const unsigned char* data, std::size_t n) {
    const std::size_t capacity = buffer_.size();
    while (n > 0) {
        const void* lf = std::memchr(data, '\n', n);
        std::size_t segment =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data)
                          : n;
        while (segment > 0) {
            std::size_t take = std::min(segment, capacity - used_);
            std::memcpy(buffer_.data() + used_, data, take);
            used_ += take;
            data += take;
            n -= take;
            segment -= take;
            if (used_ == capacity) {
                flush();
            }
        }
        if (lf != nullptr) {
            if (capacity - used_ < 2) {
                flush();
            }
            buffer_[used_++] = '\r';
            buffer_[used_++] = '\n';
            ++data;
            --n;
        }
    }
}

void TextEncoder::flush() {
    if (used_ > 0) {
        std::size_t n = used_;
        used_ = 0;
        next_.write(buffer_.data(), n);
    }
}

void TextEncoder::finish() {
    flush();
    next_.finish();
}

TextDecoder::TextDecoder(Sink& next)
    : next_(next), buffer_(std::max<std::size_t>(ioBufferSize(), 1)) {}

void TextDecoder::append(const unsigned char* data, std::size_t n) {
    const std::size_t capacity = buffer_.size();
    while (n > 0) {
        std::size_t take = std::min(n, capacity - used_);
        std::memcpy(buffer_.data() + used_, data, take);
        used_ += take;
        data += take;
        n -= take;
        if (used_ == capacity) {
            flush();
        }
    }
}

void TextDecoder::flush() {
    if (used_ > 0) {
        std::size_t n = used_;
        used_ = 0;
        next_.write(buffer_.data(), n);
    }
}

void TextDecoder::write(const unsigned char* data, std::size_t n) {
    static const unsigned char kCr = '\r';
    if (n == 0) {
        return;
    }
    if (pendingCr_) {
        pendingCr_ = false;
        if (data[0] != '\n') {
            append(&kCr, 1);
        }
    }
    // The text is gathered with every CR LF pair closed up to LF, so that the next stage gets
    // large runs of text instead of one write per line.
    while (n > 0) {
        const void* cr = std::memchr(data, '\r', n);
        if (cr == nullptr) {
            append(data, n);
            break;
        }
        std::size_t before = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data);
        append(data, before);
        if (before + 1 == n) {
            // The CR is the last byte so far: whether it pairs with an LF is told by the next
            // write.
            pendingCr_ = true;
            break;
        }
        if (data[before + 1] == '\n') {
            data += before + 1;  // drop the CR, keep the LF for the next run
            n -= before + 1;
        } else {
            append(data + before, 1);
            data += before + 1;
            n -= before + 1;
        }
    }
    flush();
}

void TextDecoder::finish() {
    if (pendingCr_) {
        static const unsigned char kCr = '\r';
        pendingCr_ = false;
        append(&kCr, 1);
    }
    flush();
    next_.finish();
}

void pump(File& file, Sink& sink) {
    std::vector<unsigned char> buffer(ioBufferSize());
    for (;;) {
        std::size_t got = file.read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        sink.write(buffer.data(), got);
    }
    sink.finish();
}

}  // namespace quelfin
