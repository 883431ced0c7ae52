// The digest: stripes of 64 bytes accumulated in eight 64-bit lanes, with the vector
// instructions of the processor (compiled for each instruction set below; every one computes the
// same lanes, so a record written on one machine reads alike on any other), then the lanes and
// the tail mixed.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/digest.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hwy/highway.h"

#ifndef QUELFIN_DIGEST_KEYS
#define QUELFIN_DIGEST_KEYS
namespace quelfin::stripes {
// One key a lane.
inline constexpr std::uint64_t kKeys[8] = {
    0xB8FE6C3923A44BBEull, 0x7C01812CF721AD1Cull, 0xDED46DE9839097DBull, 0x7240A4A4B7B3671Full,
    0xCB79E64EB85A5A7Eull, 0x7AFC3E9F1D8CA63Dull, 0x3D6D2C4E8BA0F1F7ull, 0x91D3E7B6C4F80A59ull,
};
}  // namespace quelfin::stripes
#endif

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

// acc[i] += lo32(x) * hi32(x) + w for the 8-byte word w of lane i of every stripe, x = w ^ key[i].
void accumulateStripes(const unsigned char* p, std::size_t count, std::uint64_t* acc) {
    auto plainly = [&] {
        for (std::size_t s = 0; s < count; ++s) {
            for (int i = 0; i < 8; ++i) {
                std::uint64_t w;
                std::memcpy(&w, p + s * 64 + 8 * i, 8);
                const std::uint64_t x = w ^ stripes::kKeys[i];
                acc[i] += (x & 0xFFFFFFFFu) * (x >> 32) + w;
            }
        }
    };
#if HWY_TARGET == HWY_SCALAR
    plainly();
#else
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::CappedTag<std::uint64_t, 8> d;
    const hn::Repartition<std::uint32_t, decltype(d)> d32;
    const std::size_t lanes = hn::Lanes(d);
    if (8 % lanes != 0) {
        plainly();  // a vector length that does not divide the eight lanes
        return;
    }
    for (std::size_t v = 0; v < 8; v += lanes) {
        auto a = hn::LoadU(d, acc + v);
        const auto key = hn::LoadU(d, stripes::kKeys + v);
        for (std::size_t s = 0; s < count; ++s) {
            const auto w = hn::LoadU(d, reinterpret_cast<const std::uint64_t*>(p + s * 64) + v);
            const auto x = hn::Xor(w, key);
            const auto product =
                hn::MulEven(hn::BitCast(d32, x), hn::BitCast(d32, hn::ShiftRight<32>(x)));
            a = hn::Add(a, hn::Add(product, w));
        }
        hn::StoreU(a, d, acc + v);
    }
#endif
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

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

HWY_EXPORT(accumulateStripes);

std::uint64_t digestOf(const void* data, std::size_t n, std::uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    const unsigned char* const end = p + n;
    std::uint64_t h = seed + kP5;
    if (n >= 64) {
        std::uint64_t acc[8];
        for (int i = 0; i < 8; ++i) {
            acc[i] = seed ^ stripes::kKeys[i];
        }
        const std::size_t count = n / 64;
        HWY_DYNAMIC_DISPATCH(accumulateStripes)(p, count, acc);
        p += count * 64;
        for (const std::uint64_t lane : acc) {
            h = merge(h, lane);
        }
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

#endif  // HWY_ONCE
