// One libFuzzer target; QUELFIN_FUZZ_TARGET names its property (properties.h).

#include <cstddef>
#include <cstdint>

#include "fuzz/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quelfin::fuzz::Target* target = quelfin::fuzz::findTarget(QUELFIN_FUZZ_TARGET);
    quelfin::fuzz::runUnderEveryVectorTarget(*target, data, size);
    return 0;
}
