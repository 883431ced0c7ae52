#pragma once
// The instruction sets the tests run the vector code under: every one this processor has and the
// core is compiled for, or, with QUELFIN_SIMD_TARGETS=N in the environment (the sanitizer builds,
// where each pass costs several times as much), the best N - 1 and the plainest one. The choice
// is made through Google Highway's own controls, which every dispatched call of the core obeys.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hwy/targets.h"

namespace quelfin::test {

// Every instruction set the vector code is compiled for that this processor runs, best first.
inline std::vector<std::int64_t> allTargets() {
    return hwy::SupportedAndGeneratedTargets();
}

inline std::vector<std::int64_t> testedTargets() {
    std::vector<std::int64_t> all = allTargets();
    const char* limit = std::getenv("QUELFIN_SIMD_TARGETS");
    const std::size_t n = limit != nullptr ? std::strtoul(limit, nullptr, 10) : 0;
    if (n == 0 || n >= all.size()) {
        return all;
    }
    std::vector<std::int64_t> some(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n - 1));
    some.push_back(all.back());
    return some;
}

inline std::string targetName(std::int64_t target) {
    return hwy::TargetName(target);
}

// Makes the vector code use target (0: the best one again).
inline void useTarget(std::int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
}

// Runs body(name) once under each tested instruction set, then goes back to the best one.
template <typename Body>
void forEachTestedTarget(Body&& body) {
    struct Restore {
        ~Restore() { useTarget(0); }
    } restore;
    for (const std::int64_t target : testedTargets()) {
        useTarget(target);
        body(targetName(target));
    }
}

}  // namespace quelfin::test
