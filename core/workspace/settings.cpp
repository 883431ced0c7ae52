/*
 * Ties nineteen profile entries to the program through one table, in which a row either points at
 * an option variable or, for the window edges, at nothing. loadOptions writes through those
 * pointers, writeSettings reads through them, and loadWindowRect and writeSettings reach the edges
 * by their row numbers, so the order of the rows is part of the contract. Both loads read the
 * profile afresh and depend on no earlier call. fitToArea works on rectangles alone and touches
 * neither table nor file.
 */
#include "workspace/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/file.h"
#include "platform/profile.h"
#include "platform/profiletext.h"

namespace quelfin {

// The zeros are only the state before loadOptions: the default tab width of 4 stands in the table
// and arrives here when the profile is loaded.
std::int32_t g_nTabWidth = 0;
std::int32_t g_nUpLow = 0;
std::int32_t g_nHiragana = 0;
std::int32_t g_nKatakana = 0;
std::int32_t g_nAlph = 0;
std::int32_t g_nNo = 0;
std::int32_t g_nKigou = 0;
std::array<std::int32_t, 7> g_nSymbolSw{};
std::int32_t g_nKanaSw = 0;

// The rows hold addresses of the variables, not values, so a change made to an option at run time
// is what the next writeSettings stores.
const std::array<SettingEntry, 19>& settingTable() {
    // clang-format off
    static const std::array<SettingEntry, 19> table{{
        {"TAB",          "TAB\x8C\x85\x90\x94", 4, &g_nTabWidth},  // TAB桁数
        {"ALPHA",        "UP_LOW",   0,   &g_nUpLow},
        {"CHG_STR",      "HIRAGANA", 0,   &g_nHiragana},
        {"CHG_STR",      "KATAKANA", 0,   &g_nKatakana},
        {"CHG_STR",      "ALPH",     0,   &g_nAlph},
        {"CHG_STR",      "NO",       0,   &g_nNo},
        {"CHG_STR",      "KIGOU",    0,   &g_nKigou},
        {"CHG_KIGOU",    "SW1",      0,   &g_nSymbolSw[0]},
        {"CHG_KIGOU",    "SW2",      0,   &g_nSymbolSw[1]},
        {"CHG_KIGOU",    "SW3",      0,   &g_nSymbolSw[2]},
        {"CHG_KIGOU",    "SW4",      0,   &g_nSymbolSw[3]},
        {"CHG_KIGOU",    "SW5",      0,   &g_nSymbolSw[4]},
        {"CHG_KIGOU",    "SW6",      0,   &g_nSymbolSw[5]},
        {"CHG_KIGOU",    "SW7",      0,   &g_nSymbolSw[6]},
        {"CHG_HIRAGANA", "SW1",      0,   &g_nKanaSw},
        {"WINDOW",       "LEFT",     0,   nullptr},
        {"WINDOW",       "TOP",      0,   nullptr},
        {"WINDOW",       "RIGHT",    620, nullptr},
        {"WINDOW",       "BOTTOM",   380, nullptr},
    }};
    // clang-format on
    return table;
}

namespace {

// Index of WINDOW LEFT, right after the option rows 0 to 14. An option row added before it must
// raise this number too, or the edges are read from and written to the wrong rows.
constexpr std::size_t kFirstWindowRow = 15;

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    // The returned string is a copy, which matters because a later getpwuid call may overwrite the
    // record.
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return ".";
}

// Adds the slash only when it is lacking: "/home/u" and "/home/u/" both give "/home/u/.config".
// Testing for empty first keeps back() off an empty string.
std::string joinPath(std::string dir, const char* name) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir + name;
}

}  // namespace

std::string profilePath() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored like an unset one.
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        return joinPath(config, "quelfin.ini");
    }
    return joinPath(joinPath(homeDirectory(), ".config"), "quelfin.ini");
}

void loadOptions(const std::string& path) {
    const profiletext::Profile profile = profiletext::readProfile(path);
    for (const SettingEntry& row : settingTable()) {
        // Skips the window rows. An option missing from the profile is set to its default, not
        // left at its present value.
        if (row.value != nullptr) {
            *row.value = profile.find(row.section, row.entry).value_or(row.defaultValue);
        }
    }
}

// Returns the stored edges unchecked; keeping them on the screen is the work of fitToArea.
WindowRect loadWindowRect(const std::string& path) {
    const profiletext::Profile profile = profiletext::readProfile(path);
    const auto& table = settingTable();
    auto get = [&](std::size_t row) {
        return profile.find(table[row].section, table[row].entry).value_or(table[row].defaultValue);
    };
    WindowRect rect;
    rect.left = get(kFirstWindowRow);
    rect.top = get(kFirstWindowRow + 1);
    rect.right = get(kFirstWindowRow + 2);
    rect.bottom = get(kFirstWindowRow + 3);
    return rect;
}

void writeSettings(const std::string& path, const WindowRect& rect) {
    // Same order as the WINDOW rows: row 17 takes edges[17 - 15], the right edge.
    const std::int32_t edges[] = {rect.left, rect.top, rect.right, rect.bottom};
    std::vector<ProfileWrite> values;
    for (std::size_t i = 0; i < settingTable().size(); ++i) {
        const SettingEntry& row = settingTable()[i];
        values.push_back({row.section, row.entry,
                          row.value != nullptr ? *row.value : edges[i - kFirstWindowRow]});
    }
    // The profile's folder may not exist yet on a first run, so it is made before the write.
    try {
        makeDirectories(directoryOf(path), 0700);
    } catch (const FileError&) {
        // The write below fails as well and is ignored like every failure here.
    }
    writeProfileInts(path, values);
}

WindowRect fitToArea(const WindowRect& rect, const WindowRect& area) {
    auto fit = [](std::int64_t low, std::int64_t high, std::int64_t areaLow, std::int64_t areaHigh,
                  std::int32_t& outLow, std::int32_t& outHigh) {
        // An area whose high edge lies below its low one counts as size 0, which puts both results
        // on areaLow.
        const std::int64_t areaSize = std::max<std::int64_t>(areaHigh - areaLow, 0);
        const std::int64_t size = std::clamp<std::int64_t>(high - low, 0, areaSize);
        // Since size is at most areaSize, the upper bound never falls below areaLow, as std::clamp
        // requires. Edges 1800 to 2420 in an area 0 to 1920 have size 620, so low is clamped to
        // 1300 and the result is 1300 to 1920.
        const std::int64_t placed = std::clamp(low, areaLow, areaLow + areaSize - size);
        outLow = static_cast<std::int32_t>(placed);
        outHigh = static_cast<std::int32_t>(placed + size);
    };
    WindowRect out;
    fit(rect.left, rect.right, area.left, area.right, out.left, out.right);
    fit(rect.top, rect.bottom, area.top, area.bottom, out.top, out.bottom);
    return out;
}

}  // namespace quelfin
