#pragma once
// The text of the profile file as lines: finding an integer entry and setting one, with every
// line that is not changed kept byte for byte. No file access here; profile.cpp reads and writes.
//
// A line is a section line when its first non-blank byte is '[' and a ']' follows; the name is
// what lies between them. A line starting with ';' is a comment. Any other line with a '=' is an
// entry line: the name is the text before the first '=', the value the text after it. Blanks
// (space, tab) around names and values are ignored. Sections of one name read as one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelfin::profiletext {

// The leading decimal integer of text after blanks, with an optional sign; 0 when there is none;
// clamped to the range of std::int32_t.
std::int32_t parseValue(std::string_view text);

// True when the names are equal without regard to ASCII case. The trail byte of a Shift_JIS
// double-byte character compares exactly (ア 83 41 and ャ 83 61 differ).
bool sameName(std::string_view a, std::string_view b);

class Profile {
public:
    // Splits bytes into lines at LF; a CR before the LF belongs to the line end.
    explicit Profile(std::string_view bytes = {});

    // The value of the first entry named entry in a section named section.
    std::optional<std::int32_t> find(std::string_view section, std::string_view entry) const;

    // Updates the first such entry in place (its text up to the value and its line end stay), or
    // adds "entry=value" after the last entry line of the first section of that name (right
    // after its section line when it has none), or adds the section and the entry at the end.
    void set(std::string_view section, std::string_view entry, std::int32_t value);

    // All lines with their own line ends. New lines end with CR LF; a last line without a line
    // end gets CR LF only when a new line follows it.
    std::string bytes() const;

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        std::string text;  // without the line end
        std::string end;   // "\r\n", "\n", "\r" (a CR ending the file) or ""
        Kind kind = Kind::Other;
        std::size_t nameBegin = 0, nameEnd = 0;
        std::size_t valueBegin = 0;  // Entry: after '=' and the blanks that follow it
    };

    static Line classify(std::string text, std::string end);
    static std::string_view name(const Line& line);
    void insert(std::size_t at, std::string text);

    std::vector<Line> lines_;
};

// The profile file at path; empty when the file is missing, unreadable or not a file.
// Defined in profile.cpp, over the file layer.
Profile readProfile(const std::string& path);

}  // namespace quelfin::profiletext
