#pragma once
// The options and the window rectangle that persist between runs in the profile quelfin.ini.

#include <array>
#include <cstdint>
#include <string>

namespace quelfin {

// The fifteen options, process-wide, 0 until loaded.
extern std::int32_t g_nTabWidth;                 // [TAB] TAB桁数: tab width in columns
extern std::int32_t g_nUpLow;                    // [ALPHA] UP_LOW: 0 upper, other lower
extern std::int32_t g_nHiragana;                 // [CHG_STR] HIRAGANA: width option for hiragana
extern std::int32_t g_nKatakana;                 // [CHG_STR] KATAKANA
extern std::int32_t g_nAlph;                     // [CHG_STR] ALPH
extern std::int32_t g_nNo;                       // [CHG_STR] NO
extern std::int32_t g_nKigou;                    // [CHG_STR] KIGOU
extern std::array<std::int32_t, 7> g_nSymbolSw;  // [CHG_KIGOU] SW1..SW7
extern std::int32_t g_nKanaSw;  // [CHG_HIRAGANA] SW1: 0 to hiragana, other to katakana

struct SettingEntry {
    const char* section;
    const char* entry;  // Shift_JIS bytes
    std::int32_t defaultValue;
    std::int32_t* value;  // nullptr for the four WINDOW entries
};

// The nineteen entries in table order (which is the order of writing).
const std::array<SettingEntry, 19>& settingTable();

struct WindowRect {
    std::int32_t left = 0, top = 0, right = 620, bottom = 380;
    bool operator==(const WindowRect&) const = default;
};

// The stored rectangle made to fit the screen's available area, as the platform keeps a window
// on its screen: no wider or higher than the area, and moved inside it. Arithmetic is done in
// 64 bits, so any stored values are safe. A negative width or height becomes 0, which the window
// system raises to its minimum.
WindowRect fitToArea(const WindowRect& rect, const WindowRect& area);

// $XDG_CONFIG_HOME/quelfin.ini, or ~/.config/quelfin.ini.
std::string profilePath();

// Loads the fifteen options from the profile at path (defaults for missing entries).
void loadOptions(const std::string& path);
// Reads the window rectangle (defaults 0, 0, 620, 380).
WindowRect loadWindowRect(const std::string& path);
// Writes the fifteen options in table order, then the rectangle. Never reports a failure.
void writeSettings(const std::string& path, const WindowRect& rect);

}  // namespace quelfin
