#pragma once
// Code page 932 decoded for display only: the page shows the file's bytes as characters, while
// the bytes themselves are never re-encoded.

#include <QString>
#include <cstddef>
#include <string_view>
#include <vector>

namespace quelfin {

// A stretch of a row: bytes [offset, offset + length) shown as text, or, when text is empty, one
// byte shown as a half-width placeholder (a byte that decodes to no character: a lone lead
// byte, 0x80, 0xA0, 0xFD to 0xFF, a lead byte before a byte that cannot follow it; or a control
// character, which has no glyph of its own).
struct DisplaySegment {
    std::size_t offset = 0;
    std::size_t length = 0;
    QString text;
    bool placeholder() const { return text.isEmpty(); }
};

// Decodes bytes (no tab, no NUL) with glibc's CP932 table. Every byte belongs to exactly one
// segment, in order, so a segment starting at byte k is drawn at k one-byte cells.
std::vector<DisplaySegment> decodeForDisplay(std::string_view bytes);

}  // namespace quelfin
