#pragma once
// Byte streams of the file layer. Data is pushed: a source reads a file in large blocks and pushes
// them into a chain of sinks (text-mode translation, a pass stage, a buffered file writer).
// Sinks carry exact bytes and lengths; NUL and 0x1A are ordinary bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/file.h"

namespace quelfin {

// The size of the file layer's I/O buffers: 256 KiB unless the tests set it (faultinject.h).
std::size_t ioBufferSize();

// Receives a stream of bytes.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const unsigned char* data, std::size_t n) = 0;
    // The same, with bytes the caller gives up: the sink may rewrite them in place while it
    // handles them (the caller neither reads them again nor needs them kept).
    virtual void writeOwned(unsigned char* data, std::size_t n) { write(data, n); }
    // Writes count copies of byte b (count may be large: it is written in chunks).
    virtual void fill(unsigned char b, std::uint64_t count);
    // The end of the stream: flush everything downstream.
    virtual void finish() = 0;

    void put(unsigned char b) { write(&b, 1); }
};

// Collects everything in memory (tests, small helpers).
class MemorySink : public Sink {
public:
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override { finished = true; }
    std::vector<unsigned char> bytes;
    bool finished = false;
};

// Writes to a file through a buffer of ioBufferSize() bytes.
class FileSink : public Sink {
public:
    explicit FileSink(File& file);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;  // writes what is buffered (does not close or sync)

private:
    void flush();
    File& file_;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
};

// Text-mode writing: each LF is stored as CR LF, every other byte unchanged.
class TextEncoder final : public Sink {
public:
    explicit TextEncoder(Sink& next);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    Sink& next_;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
};

// Text-mode reading: a CR followed by LF arrives as LF; a CR followed by anything else, or at
// the end of the stream, arrives unchanged. The pair may be split across writes. Bytes given up
// by the writer are closed up in place, without a copy.
class TextDecoder final : public Sink {
public:
    explicit TextDecoder(Sink& next);
    void write(const unsigned char* data, std::size_t n) override;
    void writeOwned(unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    // The CR held back at the end of the last write, when data does not start with its LF.
    void settleCr(const unsigned char* data);
    Sink& next_;
    std::vector<unsigned char> buffer_;
    bool pendingCr_ = false;
};

// Text-mode reading followed by text-mode writing as one pass over raw bytes: reading turns
// CR LF into LF and writing turns LF into CR LF, so the two together keep every byte and give
// each LF without a CR right before it one. Whether the byte before an LF is a CR is remembered
// across writes.
class CrLfNormalizer final : public Sink {
public:
    explicit CrLfNormalizer(Sink& next);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    Sink& next_;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
    bool lastWasCr_ = false;  // the last byte written so far was a CR
};

// Told the bytes of a source read so far, on the thread that reads; it may throw to stop the
// work (a command the user cancels), which then ends as if the read had failed.
using ReadProgress = std::function<void(std::uint64_t bytesRead)>;

// Reads file from its current position to its end in blocks of ioBufferSize() bytes, pushes
// them into sink (giving them up), then calls sink.finish().
void pump(File& file, Sink& sink, const ReadProgress& progress = {});

}  // namespace quelfin
