/*
 * Checks the command line parser through tables of cases: numbers, whole command lines and the
 * quoting of file names. Accepted command lines are compared field by field with an expected
 * result, while refused ones come from a shared table and must throw UsageError. Each loop puts
 * its row into a trace, so that a failed check names its case.
 */
#include "options.h"

#include <gtest/gtest.h>

#include "cli/malformed.h"
#include "platform/fileerror.h"

namespace quelfin::cli {
namespace {

using Args = std::vector<std::string>;
using Values = std::vector<std::int32_t>;

TEST(ParseInt32, TakesSignedDecimalsThatFit32Bits) {
    // The whole text must be one decimal number with at most one sign: blanks, a 0x prefix or a
    // trailing letter refuse it, while leading zeros are fine. Both ends of the range are paired
    // with their neighbours, so 2147483647 is taken and 2147483648 is not.
    const struct {
        const char* text;
        std::optional<std::int32_t> want;
    } cases[] = {
        {"0", 0},
        {"-1", -1},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"1a", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInt32(c.text), c.want);
    }
}

TEST(ParseOptions, ValidForms) {
    // Expected fields start at the values an empty command line gives, so a row names just what
    // its arguments change. The action has no such default and is set in each row.
    struct Want {
        Action action;
        // A step given without a value holds nullopt, not an empty list. Order and repeats are
        // kept: --case=lower and a later --case=upper stay two steps, with the values 1 and 0.
        std::vector<StepOption> steps{};
        std::optional<std::int32_t> tabWidth{};
        std::string input = "-";
        std::string output = "-";
        std::vector<std::string> files{};
        std::uint32_t number = 0;
    };
    const struct {
        const char* name;
        Args args;
        Want want;
    } cases[] = {
        {"nothing: stdin to stdout", {}, {.action = Action::Convert}},
        {"input and output",
         {"in.txt", "-o", "out.txt"},
         {.action = Action::Convert, .input = "in.txt", .output = "out.txt"}},
        {"output first",
         {"-o", "out.txt", "in.txt"},
         {.action = Action::Convert, .input = "in.txt", .output = "out.txt"}},
        {"dashes", {"-", "-o", "-"}, {.action = Action::Convert}},
        {"output may be the input",
         {"a", "-o", "a"},
         {.action = Action::Convert, .input = "a", .output = "a"}},
        {"steps in order",
         {"--case=lower", "--width=1,-2,3,+4,2147483647", "--tabs-to-commas", "--case=upper"},
         {.action = Action::Convert,
          .steps = {{StepKind::Case, Values{1}},
                    {StepKind::Width, Values{1, -2, 3, 4, 2147483647}},
                    {StepKind::TabsToCommas, std::nullopt},
                    {StepKind::Case, Values{0}}}}},
        {"every step",
         {"--symbol=0,1,2,3,-1,9,0", "--kana=to-hiragana", "--kana=to-katakana", "--tabs-to-spaces",
          "--commas-to-tabs"},
         {.action = Action::Convert,
          .steps = {{StepKind::Symbol, Values{0, 1, 2, 3, -1, 9, 0}},
                    {StepKind::Kana, Values{0}},
                    {StepKind::Kana, Values{1}},
                    {StepKind::TabsToSpaces, std::nullopt},
                    {StepKind::CommasToTabs, std::nullopt}}}},
        {"steps from the profile",
         {"--width", "--symbol", "--case", "--kana"},
         {.action = Action::Convert,
          .steps = {{StepKind::Width, std::nullopt},
                    {StepKind::Symbol, std::nullopt},
                    {StepKind::Case, std::nullopt},
                    {StepKind::Kana, std::nullopt}}}},
        {"tab width anywhere",
         {"in", "--tab-width=-3", "--tabs-to-spaces"},
         {.action = Action::Convert,
          .steps = {{StepKind::TabsToSpaces, std::nullopt}},
          .tabWidth = -3,
          .input = "in"}},
        {"-- ends the options",
         {"--case=upper", "--", "--in-place"},
         {.action = Action::Convert,
          .steps = {{StepKind::Case, Values{0}}},
          .input = "--in-place"}},
        {"-- then stdin", {"--", "-"}, {.action = Action::Convert}},
        {"in place",
         {"--in-place", "a", "--tabs-to-spaces", "b"},
         {.action = Action::InPlace,
          .steps = {{StepKind::TabsToSpaces, std::nullopt}},
          .files = {"a", "b"}}},
        {"in place, names after --",
         {"--in-place", "--", "-x"},
         {.action = Action::InPlace, .files = {"-x"}}},
        {"scramble",
         {"--scramble=0", "a", "b"},
         {.action = Action::Scramble, .files = {"a", "b"}, .number = 0}},
        {"restore",
         {"x", "--restore=9999"},
         {.action = Action::Restore, .files = {"x"}, .number = 9999}},
        {"restore with leading zeros",
         {"--restore=0042", "x"},
         {.action = Action::Restore, .files = {"x"}, .number = 42}},
        {"help wins", {"--width=bad", "--help"}, {.action = Action::Help}},
        {"-h", {"in.txt", "-h"}, {.action = Action::Help}},
        {"version wins", {"--case=sideways", "--version"}, {.action = Action::Version}},
        {"an option's argument is taken as given",
         {"in.txt", "-o", "--help"},
         {.action = Action::Convert, .input = "in.txt", .output = "--help"}},
        {"--help after -- is a file",
         {"--case=upper", "--", "--help"},
         {.action = Action::Convert, .steps = {{StepKind::Case, Values{0}}}, .input = "--help"}},
        {"recover", {"--recover"}, {.action = Action::Recover}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        // Ends the test on a throw, since o would then hold nothing worth comparing; the rows
        // after it are not run either.
        ASSERT_NO_THROW(o = parseOptions(c.args));
        EXPECT_EQ(o.action, c.want.action);
        // Help and version win even over a bad argument such as --width=bad, and the other fields
        // are left open: the -h row has in.txt on its command line but expects no particular
        // input.
        if (c.want.action == Action::Help || c.want.action == Action::Version) {
            continue;
        }
        EXPECT_EQ(o.steps, c.want.steps);
        EXPECT_EQ(o.tabWidth, c.want.tabWidth);
        EXPECT_EQ(o.input, c.want.input);
        EXPECT_EQ(o.output, c.want.output);
        EXPECT_EQ(o.files, c.want.files);
        EXPECT_EQ(o.number, c.want.number);
    }
}

TEST(ParseOptions, MalformedFormsGiveOneLine) {
    for (const auto& c : malformedCommandLines()) {
        std::string joined;
        for (const auto& a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        try {
            parseOptions(c.args);
            // Reached only when no exception came. The failure is not fatal, so the remaining rows
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.mention), std::string::npos) << message;
            // A line feed fails the row even at the very end, so the message carries no line end
            // of its own.
            EXPECT_EQ(message.find('\n'), std::string::npos);
        }
    }
}

TEST(QuotedName, ControlBytesNeverReachTheTerminal) {
    // Two forms are expected. A name without control bytes or quotes goes between plain single
    // quotes, with UTF-8 bytes unchanged. Otherwise the shell's $'...' form is used: line feed and
    // tab by letter, other control bytes as three octal digits (0x1B is 033, 0x7F is 177), and a
    // quote or backslash behind a backslash.
    const struct {
        std::string name, want;
    } cases[] = {
        {"plain.txt", "'plain.txt'"},
        {"with blank.txt", "'with blank.txt'"},
        {"\xE3\x83\xA1\xE3\x83\xA2.txt", "'\xE3\x83\xA1\xE3\x83\xA2.txt'"},  // メモ.txt
        {"line\nbreak", "$'line\\nbreak'"},
        {"tab\there", "$'tab\\there'"},
        {"esc\x1B[31mred", "$'esc\\033[31mred'"},
        {"del\x7F", "$'del\\177'"},
        {"it's", "$'it\\'s'"},
        {"back\\slash\x01", "$'back\\\\slash\\001'"},
    };
    for (const auto& c : cases) {
        // The quoted form labels the row, because the raw name would send its control bytes to the
        // test's own output.
        SCOPED_TRACE(c.want);
        EXPECT_EQ(quotedName(c.name), c.want);
    }
}

}  // namespace
}  // namespace quelfin::cli
