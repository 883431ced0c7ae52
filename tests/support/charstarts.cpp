// The character-start scan over the core's walk, for each instruction set (chosen at run time
// as the core's own vector code is).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "support/charstarts.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "text/charwalk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::test::HWY_NAMESPACE {

namespace walk = sjis::HWY_NAMESPACE;

void characterStartsOf(const unsigned char* text, std::size_t n, std::uint64_t* starts) {
    std::uint64_t carry = 0;
    unsigned char padded[64];
    for (std::size_t base = 0; base < n; base += 64) {
        unsigned shift = 0;
        const unsigned char* block = walk::blockAt(text, n, base, shift, padded);
        *starts++ =
            ~sjis::trailBytes(walk::leadMask(block) >> shift, carry) & sjis::inTextMask(n, base);
    }
}

}  // namespace quelfin::test::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "support/charstarts.h"

namespace quelfin::test {

HWY_EXPORT(characterStartsOf);

void characterStarts(const unsigned char* text, std::size_t n, std::uint64_t* starts) {
    HWY_DYNAMIC_DISPATCH(characterStartsOf)(text, n, starts);
}

}  // namespace quelfin::test

#endif  // HWY_ONCE
