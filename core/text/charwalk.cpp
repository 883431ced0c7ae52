// The character walk: the character-start scan for each instruction set and the character sets.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "text/charwalk.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "text/charwalk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::sjis::HWY_NAMESPACE {

void characterStartsOf(const unsigned char* text, std::size_t n, std::uint64_t* starts) {
    std::uint64_t carry = 0;
    unsigned char padded[64];
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const unsigned char* block = blockAt(text, n, base, shift, padded);
        *starts++ = ~trailBytes(leadMask(block) >> shift, carry) & inTextMask(n, base);
    }
}

}  // namespace quelfin::sjis::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>

namespace quelfin::sjis {

HWY_EXPORT(characterStartsOf);

void characterStarts(const unsigned char* text, std::size_t n, std::uint64_t* starts) {
    HWY_DYNAMIC_DISPATCH(characterStartsOf)(text, n, starts);
}

ByteSet::ByteSet(const std::array<bool, 256>& members, std::size_t maxRanges) {
    maxRanges = std::clamp<std::size_t>(maxRanges, 1, kMaxRanges);
    struct Range {
        int first, last;
    };
    std::vector<Range> ranges;
    for (int b = 0; b < 256; ++b) {
        if (!members[static_cast<std::size_t>(b)]) {
            continue;
        }
        if (!ranges.empty() && ranges.back().last == b - 1) {
            ranges.back().last = b;
        } else {
            ranges.push_back({b, b});
        }
    }
    while (ranges.size() > maxRanges) {
        std::size_t narrowest = 1;
        for (std::size_t r = 2; r < ranges.size(); ++r) {
            if (ranges[r].first - ranges[r - 1].last <
                ranges[narrowest].first - ranges[narrowest - 1].last) {
                narrowest = r;
            }
        }
        ranges[narrowest - 1].last = ranges[narrowest].last;
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(narrowest));
    }
    count_ = ranges.size();
    for (std::size_t r = 0; r < count_; ++r) {
        first_[r] = static_cast<unsigned char>(ranges[r].first);
        span_[r] = static_cast<unsigned char>(ranges[r].last - ranges[r].first);
    }
}

CharSet::CharSet(const std::array<bool, 256>& singles,
                 const std::array<std::array<bool, 256>, kLeads>& trails)
    : singles_(singles, kSingleRanges) {
    for (std::size_t l = 0; l < kLeads; ++l) {
        ByteSet set(trails[l], kTrailRanges);
        if (!set.empty()) {
            trails_[leads_] = set;
            leadBytes_[leads_] = static_cast<unsigned char>(kFirstLead + l);
            ++leads_;
        }
    }
}

}  // namespace quelfin::sjis

#endif  // HWY_ONCE
