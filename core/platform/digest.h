#pragma once
// A fast 64-bit digest of bytes, for telling blocks of a file apart (not a cryptographic one:
// whoever may write the file could as well write it directly).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelfin {

std::uint64_t digestOf(const void* data, std::size_t n, std::uint64_t seed = 0);

// The digests of the blocks of a stream of bytes fed in order from its start, each block
// digested on its own (the last one may be short), for up to a number of blocks; past that, or
// once invalidated, it holds none.
class BlockDigests {
public:
    static constexpr std::size_t kBlock = 4096;

    explicit BlockDigests(std::size_t maxBlocks = 0) : max_(maxBlocks) {}
    void feed(const void* data, std::size_t n);
    void invalidate();
    // True when it holds the digests of exactly size bytes fed from the start.
    bool complete(std::uint64_t size) const { return valid_ && fed_ == size; }
    // The digest of block k (after complete()); the last one covers what was fed of it.
    std::uint64_t digest(std::size_t k) const;

private:
    std::size_t max_;
    bool valid_ = true;
    std::uint64_t fed_ = 0;
    std::vector<std::uint64_t> digests_;  // whole blocks
    std::vector<unsigned char> partial_;  // the block being filled
};

}  // namespace quelfin
