// Hostile input: bytes that are no text through every step of quelfin-convert, and profiles with
// values no dialog would write. Nothing crashes (the sanitizer build runs these too), the output
// equals an independent reference where one exists and always equals what the desktop program
// saves after the same commands, and a profile write keeps every line it does not own.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "convert/convertcommands.h"
#include "faults/support.h"
#include "platform/profile.h"
#include "support/bytes.h"
#include "support/naivetext.h"
#include "support/profileread.h"
#include "support/resetoptions.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin::faults {
namespace {

using test::readFile;
namespace naive = test::naive;

// The fixed seed makes every run test the same bytes, so a failure can be repeated. The mask keeps
// the low 8 bits of each draw, so all 256 byte values can occur, NUL included.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Repeats the unit past n bytes and then cuts to exactly n, so the last copy may stop in its
// middle. The 60 lead bytes at n = 10001 give 167 copies, 10020 bytes, of which 19 are cut off.
// The unit must not be empty, or the loop would not end for n above 0.
std::string cycle(const std::string& unit, std::size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
        bytes += unit;
    }
    bytes.resize(n);
    return bytes;
}

// LF-ended ASCII lines of 0 to 1000 bytes with tabs, commas and blanks.
std::string asciiWithTabs(unsigned seed) {
    std::mt19937 random(seed);
    // The tab and the blank stand twice in the 19 characters, so each is drawn about twice as
    // often as any other and columns shift often within a line.
    const std::string alphabet = "\t\t,  abcxyzABC019.;";
    std::string text;
    for (int line = 0; line < 60; ++line) {
        const auto length = static_cast<unsigned>(random() % 1001);
        for (unsigned i = 0; i < length; ++i) {
            text += alphabet[random() % alphabet.size()];
        }
        text += '\n';
    }
    return text;
}

std::string prefixOfThisProgram(std::size_t n) {
    std::string bytes = readFile("/proc/self/exe");
    // The minimum keeps a program shorter than n at its own length; a plain resize would pad it
    // with NULs.
    bytes.resize(std::min(bytes.size(), n));
    return bytes;
}

// The output of a shell filter over bytes.
std::string filter(const test::TempDir& dir, const std::string& command, const std::string& bytes) {
    // Each call overwrites the same two files, so the result is read back before the next one. The
    // command goes to the shell as it stands and only the paths are quoted, so a path must not
    // hold a single quote.
    const std::string in = dir.write("filter-in", bytes);
    const std::string out = dir.file("filter-out");
    EXPECT_EQ(std::system((command + " <'" + in + "' >'" + out + "'").c_str()), 0) << command;
    return readFile(out);
}

using HostileTest = FaultTest;

// Runs each input through each step and compares the output twice: with a reference made by other
// means, where one of the branches names it, and with the desktop path, which covers every pair.
TEST_F(HostileTest, BytesThatAreNoTextThroughEveryStep) {
    struct Input {
        const char* name;
        std::string bytes;
        bool asciiLf;  // LF-only ASCII: expand and tr are references for it
    };
    std::string leads;
    // Takes 0x81 to 0x9F and 0xE0 to 0xFC, 31 and 29 values. The gap between them holds the
    // single-byte half-width katakana of Shift-JIS, which start no pair.
    for (int b = 0x81; b <= 0xFC; ++b) {
        if (b <= 0x9F || b >= 0xE0) {
            leads += static_cast<char>(b);
        }
    }
    // In the voicing mark case 317 letters and B6 fill the first 318 bytes, so the piece limit
    // falls between B6 and its mark DE. The NUL case passes its length of 8 because a plain
    // literal would end at the first NUL.
    const Input inputs[] = {
        {"random bytes", randomBytes(32 * 1024, 1), false},
        {"a binary file (this test program)", prefixOfThisProgram(64 * 1024), false},
        {"only lead bytes, an odd number", cycle(leads, 10001), false},
        {"only CRs", std::string(5000, '\r'), false},
        {"only voicing marks", cycle("\xDE\xDF", 4001), false},
        {"voicing marks after half-width letters at piece edges",
         cycle(std::string(317, 'a') + "\xB6\xDE\xB3\xDE\xCA\xDF", 9000), false},
        {"NUL and 0x1A bytes", cycle(std::string("a\0\x1A\n\0\0\t,", 8), 3000), false},
        {"a lead byte last", "abc\x82", false},
        {"empty", "", false},
        {"ASCII with tabs, LF only", asciiWithTabs(3), true},
    };
    // Hides, within this test, the Step with a kind and values that the profile test below uses.
    struct Step {
        // More than a label: the branches below choose the reference by this text, so a renamed
        // step silently loses its reference check and keeps only the desktop comparison.
        const char* name;
        std::vector<std::string> args;
    };
    const Step steps[] = {
        {"no step (the open copy and Save)", {}},
        {"width to full", {"--width=1,1,1,1,1"}},
        {"width to half", {"--width=2,3,2,2,2"}},
        {"symbols one way", {"--symbol=1,1,1,1,1,1,1"}},
        {"symbols the other way", {"--symbol=2,2,2,2,2,2,2"}},
        {"upper case", {"--case=upper"}},
        {"lower case", {"--case=lower"}},
        {"to hiragana", {"--kana=to-hiragana"}},
        {"to katakana", {"--kana=to-katakana"}},
        {"tabs to spaces, 4", {"--tabs-to-spaces", "--tab-width=4"}},
        {"tabs to spaces, 7", {"--tabs-to-spaces", "--tab-width=7"}},
        {"tabs to commas", {"--tabs-to-commas"}},
        {"commas to tabs", {"--commas-to-tabs"}},
        {"every step",
         {"--width=1,1,1,1,1", "--symbol=1,2,1,2,1,2,1", "--case=lower", "--kana=to-katakana",
          "--tabs-to-commas", "--commas-to-tabs", "--tabs-to-spaces", "--tab-width=8"}},
    };
    // Kept apart from dir, so that the files of the filters do not mix with the source and the
    // output of the conversion.
    test::TempDir work;
    for (const Input& input : inputs) {
        const std::string src = dir.write("in.bin", input.bytes);
        // What a run without steps must give. It is also the input of the tr references for tabs
        // and commas, which therefore need no line end translation of their own.
        const std::string copy = naiveOpenCopy(input.bytes);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(input.name) + ", " + step.name);
            std::vector<std::string> args = step.args;
            args.insert(args.end(), {src, "-o", dir.file("out.bin")});
            const std::optional<FileError> error = convertInProcess(args);
            // Stops the test instead of going on, because out.bin is shared by all steps and could
            // still hold the result of the step before.
            ASSERT_FALSE(error) << error->what();
            const std::string got = readFile(dir.file("out.bin"));

            const std::string name = step.name;
            if (name.rfind("no step", 0) == 0) {
                EXPECT_EQ(got, copy) << "the naive reader's open copy";
            } else if (name == "tabs to commas") {
                // A bytewise tr is a valid reference even for input that is no text: tab (0x09)
                // and comma (0x2C) lie below 0x40, where Shift-JIS trail bytes begin, so no half
                // of a pair is changed.
                EXPECT_EQ(got, filter(work, "tr '\\t' ','", copy)) << "tr";
            } else if (name == "commas to tabs") {
                EXPECT_EQ(got, filter(work, "tr ',' '\\t'", copy)) << "tr";
            } else if (input.asciiLf && name.rfind("tabs to spaces", 0) == 0) {
                // The width is the last character of the step's name, \"7\" for \"tabs to spaces,
                // 7\", so this works for widths of one digit only.
                const std::string width = name.substr(name.size() - 1);
                // The filter sees the LF-only input, and textWrite then adds the CRs that saving
                // adds. LC_ALL=C makes expand count one column a byte.
                EXPECT_EQ(
                    got, naive::textWrite(filter(work, "LC_ALL=C expand -t " + width, input.bytes)))
                    << "expand";
            } else if (input.asciiLf && name == "upper case") {
                // Limited to ASCII input because letters can be trail bytes in Shift-JIS, and tr
                // would change those as well.
                EXPECT_EQ(got, naive::textWrite(filter(work, "tr a-z A-Z", input.bytes))) << "tr";
            } else if (input.asciiLf && name == "lower case") {
                EXPECT_EQ(got, naive::textWrite(filter(work, "tr A-Z a-z", input.bytes))) << "tr";
            }
            // Parses the same arguments once more and resolves them to the steps to replay, so
            // both programs get the same settings from one source.
            const auto settled = cli::resolveSteps(cli::parseOptions(args));
            EXPECT_EQ(got, throughDesktop(work.path(), input.bytes, settled))
                << "the desktop program saves other bytes";
        }
    }
}

// A profile holding value for each of the nineteen entries, and lines the program does not own.
std::string profileWith(const std::string& value) {
    std::string text = "; written by hand\r\n[FOREIGN]\r\nkey=1\r\n";
    const char* section = "";
    for (const SettingEntry& row : settingTable()) {
        // Compares the text, not the pointers, and opens a section only when the name changes.
        // Rows of one section must stand together in the table, or its header would be written
        // again.
        if (std::string(section) != row.section) {
            section = row.section;
            text += std::string("[") + section + "]\r\n";
        }
        text += std::string(row.entry) + "=" + value + "\r\n";
    }
    return text;
}

// Each case goes through a whole run: make the profile, load it, convert with what was loaded,
// write the settings back, and check what became of the file or folder.
TEST_F(HostileTest, ProfilesWithValuesNoDialogWrites) {
    constexpr std::int32_t kMax = INT32_MAX;
    constexpr std::int32_t kMin = INT32_MIN;
    struct Case {
        const char* name;
        std::string profile;  // below the test directory
        std::function<void(const std::string&)> make;
        std::optional<std::int32_t> wantOption;  // every option but the tab width; or defaults
        std::int32_t wantTab;
    };
    // Holds one tab and one comma, which the comma count below relies on, and a last line of 400
    // bytes, longer than one piece of 318.
    const std::string text = "Tab\there,\xB6\xDE\x82\xA0 abc\r\n" + std::string(400, 'x');
    // Numbers beyond 32 bits are expected at the nearest limit: -2147483649 is one below the
    // minimum and loads as the minimum. An entry with an empty or unreadable value loads as 0,
    // while a profile without usable entries leaves the defaults, with a tab width of 4.
    const Case cases[] = {
        {"huge values", "quelfin.ini",
         [](const std::string& p) { std::ofstream(p) << profileWith("99999999999"); }, kMax, kMax},
        {"the largest negative values", "quelfin.ini",
         [](const std::string& p) { std::ofstream(p) << profileWith("-2147483649"); }, kMin, kMin},
        {"small negative values", "quelfin.ini",
         [](const std::string& p) { std::ofstream(p) << profileWith("-7"); }, -7, -7},
        {"missing values", "quelfin.ini",
         [](const std::string& p) { std::ofstream(p) << profileWith(""); }, 0, 0},
        {"values that are no numbers", "quelfin.ini",
         [](const std::string& p) { std::ofstream(p) << profileWith("\x82\xA0x\xFF"); }, 0, 0},
        {"garbage", "quelfin.ini",
         [](const std::string& p) {
             // The temporary stream closes at the end of the statement, so the whole file is on
             // disk before it is loaded.
             std::ofstream(p) << randomBytes(4096, 9) << "\n[TAB\n=\r\r\n]]\x1A";
         },
         std::nullopt, 4},
        {"a profile that is a folder", "quelfin.ini",
         [](const std::string& p) { std::filesystem::create_directory(p); }, std::nullopt, 4},
        {"a missing configuration folder", "missing/deeper/quelfin.ini", [](const std::string&) {},
         std::nullopt, 4},
        {"a configuration folder that is a file", "plain/quelfin.ini",
         [&](const std::string&) { std::ofstream(dir.file("plain")) << "x"; }, std::nullopt, 4},
        {"a configuration folder nobody can write", "/proc/quelfin/quelfin.ini",
         [](const std::string&) {}, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDirectory(dir.path());
        // The options are globals and still hold the values of the case before.
        test::resetOptions();
        const std::string path = c.profile[0] == '/' ? c.profile : dir.file(c.profile);
        c.make(path);
        // Taken after the case has set up its files and before the settings are written, so any
        // later difference comes from the code under test.
        const Tree before = snapshotTree(dir.path());
        // Must be asked before writeSettings, which can create the file.
        const bool wasFile = std::filesystem::is_regular_file(path);
        const std::string old = wasFile ? readFile(path) : "";

        // What the program does at its start.
        const WindowRect rect = loadWindowRect(path);
        loadOptions(path);
        EXPECT_EQ(g_nTabWidth, c.wantTab);
        for (const SettingEntry& row : settingTable()) {
            // Rows without a variable have no option to compare, and the tab width has its own
            // expected value, checked above.
            if (row.value != nullptr && row.value != &g_nTabWidth) {
                EXPECT_EQ(*row.value, c.wantOption.value_or(row.defaultValue))
                    << row.section << "/" << row.entry;
            }
        }
        if (!c.wantOption) {
            EXPECT_EQ(rect.right, 620);
        }

        // Every conversion with these options, as far as they are safe to run in a quick test:
        // a tab under a tab width of 2^31 - 1 would become 2 GiB of blanks (the stress test
        // does that one).
        std::vector<Step> commands;
        // Tabs to spaces comes before tabs to commas, so with a tab width of 1 or more no tab is
        // left for the last step; below 1 the tab survives and becomes a comma.
        for (StepKind kind : {StepKind::Width, StepKind::Symbol, StepKind::Case, StepKind::Kana,
                              StepKind::TabsToSpaces, StepKind::TabsToCommas}) {
            // The empty braces zero the values, which is all that tabs to commas gets, as it has
            // no case below.
            Step s{kind, {}};
            switch (kind) {
                case StepKind::Width:
                    s.values = {g_nHiragana, g_nKatakana, g_nAlph, g_nNo, g_nKigou};
                    break;
                case StepKind::Symbol:
                    std::copy(g_nSymbolSw.begin(), g_nSymbolSw.end(), s.values.begin());
                    break;
                case StepKind::Case:
                    s.values[0] = g_nUpLow;
                    break;
                case StepKind::Kana:
                    s.values[0] = g_nKanaSw;
                    break;
                case StepKind::TabsToSpaces:
                    s.values[0] = g_nTabWidth;
                    break;
                default:
                    break;
            }
            commands.push_back(s);
        }
        test::TempDir work;
        // Only the case with the largest width exceeds 1000; its tab is exchanged for a blank
        // beforehand.
        const std::string tabText = g_nTabWidth > 1000 ? exchangeBytes(text, '\t', ' ') : text;
        const std::string saved = throughDesktop(work.path(), tabText, commands);
        if (g_nTabWidth < 1) {
            // One comma is from the text and one was the tab, which a width of 0, -7 or the
            // minimum left in place for tabs to commas.
            EXPECT_EQ(std::count(saved.begin(), saved.end(), ','), 2) << "the tab stayed";
        }

        // The end of the run: nothing reported, nothing lost.
        EXPECT_NO_THROW(writeSettings(path, rect));
        if (wasFile) {
            const std::string now = readFile(path);
            if (c.wantOption) {
                for (const char* line : {"; written by hand\r\n", "[FOREIGN]\r\n", "key=1\r\n"}) {
                    EXPECT_NE(now.find(line), std::string::npos) << "kept: " << line;
                }
                // The values go back as they were loaded.
                test::resetOptions();
                // The reset just before makes sure that the width compared next comes from the
                // written file and not from memory.
                loadOptions(path);
                EXPECT_EQ(g_nTabWidth, c.wantTab);
            } else {
                // Only the front is compared, since the settings may be added after the old bytes.
                EXPECT_EQ(now.compare(0, old.size(), old), 0) << "the garbage is kept in front";
            }
        } else if (std::string(c.name) == "a missing configuration folder") {
            // Reading 620 back shows that both missing folders were created along with the
            // profile; the fallback of 0 would show a file that was not written.
            EXPECT_EQ(test::getProfileInt(path, "WINDOW", "RIGHT", 0), 620);
        } else {
            // Covers the profile that is a folder, the folder that is a file and the path under
            // /proc: the write fails silently and leaves no stray file in the test directory.
            EXPECT_EQ(snapshotTree(dir.path()), before) << "nothing else is touched";
        }
    }
}

}  // namespace
}  // namespace quelfin::faults
