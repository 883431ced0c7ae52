/*
 * Turns the bytes of a profile into classified lines, looks up and changes integer entries, and
 * joins the lines back into bytes. The constructor cuts the input so that text and line end
 * together hold all of it, and classification stores offsets into a line's text, which lookups and
 * edits then use without parsing the line again. Changing an entry replaces only the text from its
 * value on; adding one goes through insert, which classifies the new line too, so several changes
 * can follow one another. An untouched profile therefore gives back exactly its input, which
 * writeProfileInts relies on to skip a needless rewrite.
 */
#include "platform/profiletext.h"

#include "text/sjis.h"

#include <limits>

namespace quelfin::profiletext {

namespace {

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

using sjis::isLeadByte;

unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Plain char may be signed; without the cast a byte from 0x80 up could turn negative and fail the
// range tests.
unsigned char byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(byteAt(s, i))) {
        ++i;
    }
    return i;
}

// Scanning backwards by single bytes cannot cut a double-byte character, because Shift_JIS trail
// bytes start at 0x40, above space and tab.
std::size_t trimEnd(std::string_view s, std::size_t begin, std::size_t end) {
    while (end > begin && isBlank(byteAt(s, end - 1))) {
        --end;
    }
    return end;
}

// The first ']' at or after i that is not the trail byte of a double-byte character.
std::size_t findClosingBracket(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        unsigned char c = byteAt(s, i);
        if (c == ']') {
            return i;
        }
        // In the bytes 5B 83 5D 5D the scan starts at 1, steps over the pair 83 5D and finds the
        // bracket at 3. A lone lead byte at the end moves i past the size, which just ends the
        // loop.
        i += isLeadByte(c) ? 2U : 1U;
    }
    return std::string_view::npos;
}

}  // namespace

std::int32_t parseValue(std::string_view text) {
    // One more than the largest value, 2147483648, so that the magnitude of the smallest negative
    // number fits.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::size_t i = skipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Further digits are passed over once the limit is reached, so the sum stays below
        // 2147483647 * 10 + 10 and cannot overflow 64 bits however long the number is.
        if (magnitude < limit) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    if (magnitude > limit) {
        magnitude = limit;
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        value = std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char ca = byteAt(a, i);
        unsigned char cb = byteAt(b, i);
        if (isLeadByte(ca)) {
            // A lead byte that ends the name has no trail byte to compare and must only match
            // itself.
            if (ca != cb || (i + 1 < a.size() && a[i + 1] != b[i + 1])) {
                return false;
            }
            ++i;
        } else if (asciiLower(ca) != asciiLower(cb)) {
            return false;
        }
    }
    return true;
}

Profile::Profile(std::string_view bytes) {
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t lf = bytes.find('\n', begin);
        std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
        std::size_t textEnd = lf == std::string_view::npos ? bytes.size() : lf;
        if (textEnd > begin && bytes[textEnd - 1] == '\r') {
            --textEnd;
        }
        lines_.push_back(classify(std::string(bytes.substr(begin, textEnd - begin)),
                                  std::string(bytes.substr(textEnd, next - textEnd))));
        begin = next;
    }
}

Profile::Line Profile::classify(std::string text, std::string end) {
    Line line{std::move(text), std::move(end)};
    // Taken from line.text, since the parameter has been moved from. Only offsets are kept in the
    // line, as a view could dangle when the line moves.
    std::string_view s = line.text;
    std::size_t first = skipBlanks(s, 0);
    if (first == s.size() || s[first] == ';') {
        return line;
    }
    if (s[first] == '[') {
        std::size_t close = findClosingBracket(s, first + 1);
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.nameBegin = skipBlanks(s, first + 1);
            line.nameEnd = trimEnd(s, line.nameBegin, close);
            return line;
        }
    }
    // An unclosed bracket falls through to here, so "[a=1" is an entry named "[a". A plain search
    // is enough, as '=' (0x3D) is below the trail byte range. For "Size = 12" the name is 0 to 4
    // and the value begins at 7.
    std::size_t equals = s.find('=', first);
    if (equals != std::string_view::npos) {
        line.kind = Kind::Entry;
        line.nameBegin = first;
        line.nameEnd = trimEnd(s, first, equals);
        line.valueBegin = skipBlanks(s, equals + 1);
    }
    return line;
}

std::string_view Profile::name(const Line& line) {
    return std::string_view(line.text).substr(line.nameBegin, line.nameEnd - line.nameBegin);
}

std::optional<std::int32_t> Profile::find(std::string_view section, std::string_view entry) const {
    bool inSection = false;
    for (const Line& line : lines_) {
        if (line.kind == Kind::Section) {
            inSection = sameName(name(line), section);
        } else if (inSection && line.kind == Kind::Entry && sameName(name(line), entry)) {
            // An entry with no digits gives 0, while nullopt means that no entry matched.
            return parseValue(std::string_view(line.text).substr(line.valueBegin));
        }
    }
    return std::nullopt;
}

void Profile::set(std::string_view section, std::string_view entry, std::int32_t value) {
    const std::string digits = std::to_string(value);
    std::optional<std::size_t> insertAfter;  // the last entry line of the first such section
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.kind == Kind::Section) {
            inSection = sameName(name(line), section);
            // True only for the first section of that name: later ones are still searched for the
            // entry, but do not move the insertion point.
            inFirstSection = inSection && !insertAfter;
            if (inFirstSection) {
                insertAfter = i;
            }
        } else if (inSection && line.kind == Kind::Entry) {
            if (sameName(name(line), entry)) {
                line.text.replace(line.valueBegin, std::string::npos, digits);
                return;
            }
            if (inFirstSection) {
                insertAfter = i;
            }
        }
    }
    std::string newEntry = std::string(entry) + "=" + digits;
    if (insertAfter) {
        insert(*insertAfter + 1, std::move(newEntry));
        return;
    }
    std::string header = "[";
    header.append(section).append("]");
    insert(lines_.size(), std::move(header));
    insert(lines_.size(), std::move(newEntry));
}

void Profile::insert(std::size_t at, std::string text) {
    if (at > 0) {
        // Must be done before the insertion below, which may move the lines and invalidate this
        // reference.
        std::string& before = lines_[at - 1].end;
        if (before != "\n" && before != "\r\n") {
            before = "\r\n";
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  classify(std::move(text), "\r\n"));
}

std::string Profile::bytes() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.end;
    }
    return out;
}

}  // namespace quelfin::profiletext
