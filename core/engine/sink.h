#pragma once
// The engine's byte streams. Data is pushed: a source reads a file in large blocks and pushes
// them into a chain of sinks (text-mode translation, a pass stage, a buffered file writer).
// Sinks carry exact bytes and lengths; NUL and 0x1A are ordinary bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/stream.h"

namespace quelfin {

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

// Hands every write on to the sink it points to and keeps finish() to itself, so that several
// chains can write parts of one stream into one output, and one chain the parts of several.
class Forward : public Sink {
public:
    explicit Forward(Sink* next = nullptr) : next_(next) {}
    void pointTo(Sink& next) { next_ = &next; }
    void write(const unsigned char* data, std::size_t n) override { next_->write(data, n); }
    void fill(unsigned char b, std::uint64_t count) override { next_->fill(b, count); }
    void finish() override {}

private:
    Sink* next_;
};

// Reads file from its current position to its end in blocks of ioBufferSize() bytes, pushes
// them into sink (giving them up), then calls sink.finish().
void pump(File& file, Sink& sink, const ReadProgress& progress = {});

}  // namespace quelfin
