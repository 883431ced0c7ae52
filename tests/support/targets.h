#pragma once
// The instruction sets the tests run the vector code under: every one this processor has, or,
// with QUELFIN_SIMD_TARGETS=N in the environment (the sanitizer builds, where each pass costs
// several times as much), the best N - 1 and the plainest one.

#include <cstdlib>
#include <string>
#include <vector>

#include "text/charwalk.h"

namespace quelfin::test {

inline std::vector<std::int64_t> testedTargets() {
    std::vector<std::int64_t> all = sjis::vectorTargets();
    const char* limit = std::getenv("QUELFIN_SIMD_TARGETS");
    const std::size_t n = limit != nullptr ? std::strtoul(limit, nullptr, 10) : 0;
    if (n == 0 || n >= all.size()) {
        return all;
    }
    std::vector<std::int64_t> some(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n - 1));
    some.push_back(all.back());
    return some;
}

// Runs body(name) once under each tested instruction set, then goes back to the best one.
template <typename Body>
void forEachTestedTarget(Body&& body) {
    struct Restore {
        ~Restore() { sjis::useVectorTarget(0); }
    } restore;
    for (const std::int64_t target : testedTargets()) {
        sjis::useVectorTarget(target);
        body(sjis::vectorTargetName(target));
    }
}

}  // namespace quelfin::test
