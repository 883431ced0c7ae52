#include "scramble/scramble.h"

namespace quelfin {

unsigned char cryptKey(std::uint32_t number) {
    // Unsigned wrap-around keeps the low eight bits right for every 32-bit number.
    return static_cast<unsigned char>((number + 511u) & 0xFFu);
}

ScrambleTransform::ScrambleTransform(std::uint32_t number, bool encrypt) {
    const unsigned char key = cryptKey(number);
    for (unsigned b = 0; b < table_.size(); ++b) {
        const auto byte = static_cast<unsigned char>(b);
        table_[b] = encrypt ? encryptByte(byte, key) : restoreByte(byte, key);
    }
}

void ScrambleTransform::apply(unsigned char* data, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = table_[data[i]];
    }
}

}  // namespace quelfin
