/*
 * Turns spaced hex text into raw bytes and back, so that tests can write expected data and failure
 * messages readably.
 */
#include "support/bytes.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace quelfin::test {

std::string hex(const std::string& digits) {
    std::string out;
    // The pending high digit, or -1 between bytes: "82" holds 8, then pushes 8 * 16 + 2 = 130.
    // Blanks leave it alone, so "8 2" gives the same byte.
    int high = -1;
    for (char c : digits) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        int v = std::isdigit(static_cast<unsigned char>(c))
                    ? c - '0'
                    : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (v < 0 || v > 15) {
            throw std::invalid_argument("bad hex digit in " + digits);
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits in " + digits);
    }
    return out;
}

std::string toHex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (const char c : bytes) {
        // Without this cast a negative char would be sign-extended, and 0x82 would print as
        // FFFFFF82.
        const auto b = static_cast<unsigned char>(c);
        std::snprintf(buf, sizeof buf, "%02X", b);
        if (!out.empty()) {
            out += ' ';
        }
        out += buf;
    }
    return out;
}

std::string toString(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace quelfin::test
