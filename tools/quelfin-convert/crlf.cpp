#include "tools/quelfin-convert/crlf.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelfin::cli {

namespace {

constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';
// The bytes looked at together.
constexpr std::size_t kRun = 64;

// Bit k is set when run[k] is an LF and run[k - 1] is not a CR, for k below kRun (run[-1] must
// be readable).
inline std::uint64_t lfsWithoutCr(const unsigned char* run) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    for (std::size_t j = 0; j < kRun; j += 16) {
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + j));
        const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + j - 1));
        const __m128i hit = _mm_andnot_si128(_mm_cmpeq_epi8(prev, cr), _mm_cmpeq_epi8(cur, lf));
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << j;
    }
#else
    for (std::size_t j = 0; j < kRun; ++j) {
        mask |= std::uint64_t{run[j] == kLf && run[j - 1] != kCr} << j;
    }
#endif
    return mask;
}

}  // namespace

void CrLfNormalizer::write(const unsigned char* data, std::size_t n) {
    if (n == 0) {
        return;
    }
    std::size_t runStart = 0;  // the first byte not handed on yet
    // data[lf] is an LF without a CR before it: the bytes up to it go on, then the missing CR;
    // the LF starts the next run.
    auto complete = [&](std::size_t lf) {
        if (lf > runStart) {
            next_.write(data + runStart, lf - runStart);
        }
        next_.write(&kCr, 1);
        runStart = lf;
    };
    if (data[0] == kLf && !lastWasCr_) {
        complete(0);
    }
    std::size_t i = 1;
    for (; i + kRun <= n; i += kRun) {
        for (std::uint64_t mask = lfsWithoutCr(data + i); mask != 0; mask &= mask - 1) {
            complete(i + static_cast<std::size_t>(std::countr_zero(mask)));
        }
    }
    for (; i < n; ++i) {
        if (data[i] == kLf && data[i - 1] != kCr) {
            complete(i);
        }
    }
    next_.write(data + runStart, n - runStart);
    lastWasCr_ = data[n - 1] == kCr;
}

void CrLfNormalizer::finish() {
    lastWasCr_ = false;
    next_.finish();
}

}  // namespace quelfin::cli
