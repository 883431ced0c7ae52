/*
 * Moves bytes from a file through a chain of sinks, with one text stage closing CR LF up to LF and
 * another writing each LF as CR LF. pump drives the chain: it writes what it reads to the first
 * sink, then calls finish, which the text stages pass on after their own last bytes. The stages
 * gather output in buffers whose size is taken from ioBufferSize at construction, and what is
 * still gathered when the input ends goes out in finish.
 */
#include "workspace/platform/stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelfin {

namespace {

std::size_t g_ioBufferSize = 256 * 1024;

// Copies len bytes (len < 16) with moves of fixed sizes.
inline void copyShort(unsigned char* to, const unsigned char* from, std::size_t len) {
    // Two moves that may overlap cover the length without a loop: 11 bytes are copied as 0 to 7
    // and 3 to 10. Below 4 bytes the three single stores repeat an index instead of running past
    // len.
    if (len >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + len - 8, from + len - 8, 8);
    } else if (len >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + len - 4, from + len - 4, 4);
    } else if (len > 0) {
        to[0] = from[0];
        to[len / 2] = from[len / 2];
        to[len - 1] = from[len - 1];
    }
}

}  // namespace

std::size_t ioBufferSize() {
    return g_ioBufferSize;
}

void setIoBufferSize(std::size_t bytes) {
    // At least 1, since with an empty buffer pump would get 0 bytes and take that for the end of
    // the file. Stages already built keep their size.
    g_ioBufferSize = std::max<std::size_t>(bytes, 1);
}

void Sink::fill(unsigned char b, std::uint64_t count) {
    unsigned char chunk[4096];
    std::memset(chunk, b, sizeof chunk);
    while (count > 0) {
        // The minimum is taken in 64 bits, before the cast. A count of 10000 goes out as 4096,
        // 4096 and 1808.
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
    // Large data skips the copy, but only while nothing is buffered; otherwise it would overtake
    // earlier bytes.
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
        // Emptied before the write, so that if the write throws, a later flush does not send the
        // same bytes again.
        used_ = 0;
        file_.write(buffer_.data(), n);
    }
}

void FileSink::finish() {
    flush();
}

// CR and LF enter the buffer together, so it needs two bytes even when the set size is 1.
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
            // take is 0 when the last CR LF filled the buffer exactly; the flush below then makes
            // room and the loop goes on.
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
            // A single free byte is left unused, so that a pair is never split between two writes.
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

// A non-empty write ends in a flush, so pendingCr_ is all that is carried to the next one: "a\r"
// and then "\nb" pass on "a" and then "\nb".
void TextDecoder::write(const unsigned char* data, std::size_t n) {
    static const unsigned char kCr = '\r';
    if (n == 0) {
        return;
    }
    if (pendingCr_) {
        pendingCr_ = false;
        // The CR that ended the last write is dropped if LF comes first here; that LF is still in
        // data and is copied below.
        if (data[0] != '\n') {
            append(&kCr, 1);
        }
    }
    // The text is gathered with every CR LF pair closed up to LF, so that the next stage gets
    // large runs of text instead of one write per line.
#if defined(__SSE2__)
    // 16 bytes at a time: each block is stored as it is, and one that holds a CR is cut before
    // it; the CR is dropped before an LF and kept before anything else. Fewer than 16 last bytes
    // are told by the write's last 16 bytes.
    const std::size_t capacity = buffer_.size();
    // The step for the last bytes loads the 16 bytes before end, which must all lie within this
    // write.
    if (capacity >= 32 && n >= 16) {
        const unsigned char* const end = data + n;
        const __m128i crs = _mm_set1_epi8('\r');
        unsigned char* const buffer = buffer_.data();
        while (data < end) {
            // Makes room for a whole stored block, or for up to 15 bytes and a kept CR.
            if (capacity - used_ < 16) {
                flush();
            }
            const auto left = static_cast<std::size_t>(end - data);
            std::size_t before = 0;
            if (left >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + used_), v);
                const auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)));
                if (m == 0) {
                    used_ += 16;
                    data += 16;
                    continue;
                }
                // Bit i of m stands for byte i, so the lowest set bit is the first CR: CRs at
                // bytes 2 and 9 give before = 2. The bytes stored from the CR on lie past used_
                // and are overwritten later.
                before = static_cast<std::size_t>(std::countr_zero(m));
            } else {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
                // The shift drops the bytes already handled: with left = 5 it is 11, and bit 0
                // then stands for data[0].
                const unsigned m =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs))) >> (16 - left);
                before = m != 0 ? static_cast<std::size_t>(std::countr_zero(m)) : left;
                copyShort(buffer + used_, data, before);
                if (m == 0) {
                    used_ += left;
                    break;
                }
            }
            used_ += before;
            data += before;  // at the CR
            if (data + 1 == end) {
                pendingCr_ = true;  // whether it pairs with an LF is told by the next write
                break;
            }
            if (data[1] != '\n') {
                buffer[used_++] = '\r';
            }
            ++data;
        }
        flush();
        return;
    }
#endif
    // The same rules byte run by byte run, for builds without SSE2, writes under 16 bytes and
    // buffers under 32.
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
            // A CR before anything but LF is text and stays. The byte after it is searched again,
            // as it may be a CR too.
            append(data + before, 1);
            data += before + 1;
            n -= before + 1;
        }
    }
    flush();
}

void TextDecoder::finish() {
    // No LF can follow any more, so a CR that ends the input is kept.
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
    // Reached for an empty file too, but not when a read or write throws; what the stages still
    // hold is then not passed on from here.
    sink.finish();
}

}  // namespace quelfin
