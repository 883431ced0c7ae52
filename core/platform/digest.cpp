#include "platform/digest.h"

#include <algorithm>
#include <cstring>

namespace quelfin {

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ull;

std::uint64_t rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t round(std::uint64_t acc, std::uint64_t input) {
    acc += input * kP2;
    acc = rotl(acc, 31);
    return acc * kP1;
}

std::uint64_t merge(std::uint64_t acc, std::uint64_t lane) {
    acc ^= round(0, lane);
    return acc * kP1 + kP4;
}

}  // namespace

// Four lanes of multiply and rotate over 32 bytes at a time, then the tail and a final mix.
std::uint64_t digestOf(const void* data, std::size_t n, std::uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    const unsigned char* const end = p + n;
    std::uint64_t h;
    if (n >= 32) {
        std::uint64_t v1 = seed + kP1 + kP2, v2 = seed + kP2, v3 = seed, v4 = seed - kP1;
        do {
            v1 = round(v1, load64(p));
            v2 = round(v2, load64(p + 8));
            v3 = round(v3, load64(p + 16));
            v4 = round(v4, load64(p + 24));
            p += 32;
        } while (end - p >= 32);
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        h = merge(h, v1);
        h = merge(h, v2);
        h = merge(h, v3);
        h = merge(h, v4);
    } else {
        h = seed + kP5;
    }
    h += static_cast<std::uint64_t>(n);
    for (; end - p >= 8; p += 8) {
        h ^= round(0, load64(p));
        h = rotl(h, 27) * kP1 + kP4;
    }
    if (end - p >= 4) {
        h ^= static_cast<std::uint64_t>(load32(p)) * kP1;
        h = rotl(h, 23) * kP2 + kP3;
        p += 4;
    }
    for (; p < end; ++p) {
        h ^= (*p) * kP5;
        h = rotl(h, 11) * kP1;
    }
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

void BlockDigests::feed(const void* data, std::size_t n) {
    if (!valid_) {
        return;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    fed_ += n;
    if (fed_ > static_cast<std::uint64_t>(max_) * kBlock) {
        invalidate();
        return;
    }
    if (!partial_.empty()) {
        const std::size_t take = std::min(n, kBlock - partial_.size());
        partial_.insert(partial_.end(), p, p + take);
        p += take;
        n -= take;
        if (partial_.size() == kBlock) {
            digests_.push_back(digestOf(partial_.data(), kBlock));
            partial_.clear();
        }
    }
    if (n == 0) {
        return;  // what was fed is all in partial_ (a read at the end feeds nothing)
    }
    for (; n >= kBlock; p += kBlock, n -= kBlock) {
        digests_.push_back(digestOf(p, kBlock));
    }
    partial_.assign(p, p + n);
}

void BlockDigests::invalidate() {
    valid_ = false;
    digests_ = {};
    partial_ = {};
}

std::uint64_t BlockDigests::digest(std::size_t k) const {
    return k < digests_.size() ? digests_[k] : digestOf(partial_.data(), partial_.size());
}

}  // namespace quelfin
