#pragma once
// The symbol conversion: seven groups of punctuation and symbols between their one-byte form
// (ASCII and the JIS X 0201 katakana punctuation) and their double-byte form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "workspace/transform.h"

namespace quelfin {

// One symbol in its one-byte and double-byte forms.
struct SymbolPair {
    unsigned char single;
    std::uint16_t dbl;
};

// The pairs of groups 1 to 7 (index 0 to 6), in the order of the look-ups.
const std::array<std::span<const SymbolPair>, 7>& symbolGroups();

// settings[g]: 1 makes the one-byte codes of group g + 1 double-byte, 2 makes its double-byte
// codes one-byte, anything else leaves the group alone. A one-byte code right after a raw lead
// byte (the trail byte of メ 0x83 0x81 or ン 0x83 0x93 included) is not made double-byte.
class SymbolTransform final : public PieceTransform {
public:
    explicit SymbolTransform(std::array<int, 7> settings);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;

private:
    std::array<std::uint16_t, 256> toDouble_{};  // by one-byte code, 0 for none
    std::array<unsigned char, 256> toSingle_{};  // by the trail byte after 0x81, 0 for none
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
