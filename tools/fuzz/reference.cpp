/*
 * Computes expected conversion results one character or byte at a time, without state between
 * calls, for the properties to compare with the converters' output.
 */
#include "fuzz/reference.h"

namespace quelfin::fuzz {

unsigned katakanaToHiragana(unsigned code) {
    if (code >= 0x8340 && code <= 0x837E) {
        return code - 0xA1;
    }
    // 0x7F is never a Shift_JIS second byte, so the offset grows by one here: 0x8380 becomes
    // 0x82DE.
    if (code >= 0x8380 && code <= 0x8393) {
        return code - 0xA2;
    }
    return code;
}

unsigned hiraganaToKatakana(unsigned code) {
    if (code >= 0x829F && code <= 0x82DD) {
        return code + 0xA1;
    }
    if (code >= 0x82DE && code <= 0x82F1) {
        return code + 0xA2;
    }
    return code;
}

Bytes expandTabs(const Bytes& text, int width) {
    Bytes out;
    long long column = 0;
    for (unsigned char b : text) {
        if (b == '\t' && width >= 1) {
            // Columns count bytes; at column 5 with width 4 this gives 3 spaces.
            long long spaces = width - column % width;
            out.insert(out.end(), static_cast<std::size_t>(spaces), ' ');
            column += spaces;
        } else {
            out.push_back(b);
            column = b == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

Bytes exchangeBytes(Bytes data, unsigned char from, unsigned char to) {
    for (unsigned char& b : data) {
        if (b == from) {
            b = to;
        }
    }
    return data;
}

unsigned char scrambleByte(unsigned char b, unsigned number, bool encrypt) {
    unsigned key = (number + 511) % 256;
    auto swap = [](unsigned v) {
        return static_cast<unsigned char>(((v & 0x0F) << 4) | ((v >> 4) & 0x0F));
    };
    // Restoring reverses the step order: with number 2 the key is 1, 0x41 becomes 0x04 and then
    // 0x41 again.
    return encrypt ? swap(b ^ key) : static_cast<unsigned char>(swap(b) ^ key);
}

}  // namespace quelfin::fuzz
