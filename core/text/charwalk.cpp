// The character sets of the walk: byte sets as a few ranges, the characters a rule may change.

#include "text/charwalk.h"

#include <algorithm>
#include <vector>

namespace quelfin::sjis {

ByteSet::ByteSet(const std::array<bool, 256>& members, std::size_t maxRanges) {
    // At least one range must be allowed, so the merging loop below runs only with two or more
    // ranges and index 1 exists.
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
    // Each pass joins the two neighbours with the smallest gap, the lowest on a tie. With
    // maxRanges 2, the ranges 10-12, 14-20 and 40-50 become 10-20 and 40-50, which takes in 13.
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
        // Last minus first rather than a length: the full range 0-255 gives 255, which still fits
        // a byte.
        span_[r] = static_cast<unsigned char>(ranges[r].last - ranges[r].first);
    }
}

CharSet::CharSet(const std::array<bool, 256>& singles,
                 const std::array<std::array<bool, 256>, kLeads>& trails)
    : singles_(singles, kSingleRanges) {
    for (std::size_t l = 0; l < kLeads; ++l) {
        ByteSet set(trails[l], kTrailRanges);
        // Leads without trails are skipped and the rest packed: if only 0x81 and 0x83 have some,
        // they fill slots 0 and 1.
        if (!set.empty()) {
            trails_[leads_] = set;
            leadBytes_[leads_] = static_cast<unsigned char>(kFirstLead + l);
            ++leads_;
        }
    }
}

}  // namespace quelfin::sjis
