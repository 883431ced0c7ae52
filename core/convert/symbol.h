#pragma once
// The symbol conversion: seven groups of punctuation and symbols between their one-byte form
// (ASCII and the JIS X 0201 katakana punctuation) and their double-byte form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/tabletransform.h"
#include "text/charwalk.h"
#include "text/sjis.h"

namespace quelfin {

// One symbol in its one-byte and double-byte forms.
struct SymbolPair {
    unsigned char single;
    std::uint16_t dbl;
};

// The pairs of groups 1 to 7 (index 0 to 6), in the order of the look-ups.
const std::array<std::span<const SymbolPair>, 7>& symbolGroups();

// What the symbol conversion makes of each character: by its byte (row 0), by its byte right
// after a lead byte (row 1), by the trail byte after 0x81 (row 2) or after another lead byte
// (row 3). The output bytes are (character byte & mask) | bytes[k], len of them.
struct SymbolRules {
    struct Output {
        unsigned char bytes[2] = {0, 0};
        unsigned char len = 0;
        unsigned char mask = 0;
    };
    std::array<Output, 4 * 256> table;
    // The first bytes of the characters that these settings may change.
    sjis::CharSet changing;
};

// settings[g]: 1 makes the one-byte codes of group g + 1 double-byte, 2 makes its double-byte
// codes one-byte, anything else leaves the group alone. A one-byte code right after a raw lead
// byte (the trail byte of メ 0x83 0x81 or ン 0x83 0x93 included) is not made double-byte; the
// first byte of a piece has no byte before it.
class SymbolTransform final : public TableTransform {
public:
    explicit SymbolTransform(std::array<int, 7> settings);

private:
    bool changesNothing() const override;
    unsigned char* convertText(const unsigned char* text, std::size_t n,
                               unsigned char* out) override;

    SymbolRules rules_;
};

}  // namespace quelfin
