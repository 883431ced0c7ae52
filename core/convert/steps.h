#pragma once
// The table of steps: every conversion, once, with what each part of the programs needs of it.
// The command line parses its option and values and fills missing values from the profile; the
// engine's chain builds its stage from its factory and the scheduler plans with its growth; the
// desktop program asks through its dialog or question and keeps the answer in its profile
// entries. A new conversion is a new row (and its transform).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/chain.h"
#include "engine/transform.h"
#include "text/encoding.h"
#include "workspace/shell.h"

namespace quelfin {

// The conversions, one a step; each has its row in the table.
enum class StepKind {
    Width,         // --width[=H,K,A,N,O]
    Symbol,        // --symbol[=S1,...,S7]
    Case,          // --case[=upper|lower]
    Kana,          // --kana[=to-hiragana|to-katakana]
    TabsToSpaces,  // --tabs-to-spaces
    TabsToCommas,  // --tabs-to-commas
    CommasToTabs,  // --commas-to-tabs
};

inline constexpr std::size_t kMaxStepValues = 7;

// A step with its values settled: width values[0..5), symbol values[0..7), case and kana
// values[0] (0 upper / to hiragana, other lower / to katakana), tabs to spaces values[0] = width.
struct Step {
    StepKind kind;
    std::array<std::int32_t, kMaxStepValues> values{};
};

// The values a group of a step gives a meaning, low to high; any other value converts nothing
// in that group.
struct DefinedValues {
    std::int32_t low = INT32_MIN;
    std::int32_t high = INT32_MAX;
};

// How the command line writes a step's values after '='.
enum class ValueForm {
    None,      // the step takes no value (the tab width is an option of its own)
    Integers,  // comma-separated decimal integers, one for each value
    Words,     // one of two words, for the values 0 and 1
};

struct StepRow {
    StepKind kind;

    // The command line.
    const char* option;  // "--width"
    ValueForm form;
    const char* shape;  // Integers: the values as the messages name them, "H,K,A,N,O"
    std::array<const char*, 2> words;  // Words: the words of 0 and 1
    const char* usage;                 // its lines of --help

    // The values.
    std::size_t valueCount;
    std::array<DefinedValues, kMaxStepValues> defined;  // each group's, values[0..valueCount)
    // The profile entries the values come from when none are given, and that the desktop's
    // dialog writes back; nullptr past valueCount.
    std::array<std::int32_t*, kMaxStepValues> profile;
    bool tabWidth;  // values[0] is the tab width: --tab-width when given, else the profile's

    // The engine. Exactly one of the factories is set: a line step's piece transform or a block
    // step's block transform, for text of the encoding.
    std::unique_ptr<PieceTransform> (*pieceTransform)(const Step& step, TextEncoding encoding);
    std::unique_ptr<BlockTransform> (*blockTransform)(const Step& step, TextEncoding encoding);
    // The most output bytes the step makes of one input byte.
    std::uint64_t (*growth)(const Step& step);

    // The desktop program's command.
    int command;           // ID_CONV_WIDTH ...
    bool hasDialog;        // asks through dialog, else through the yes/no question
    OptionsDialog dialog;  // its options dialog
    const char* question;  // the text of its yes/no box
    const char* caption;   // and its caption
    bool recountConv;      // the pass sets g_nLineCountConv to the pieces it cut

    bool isLine() const { return pieceTransform != nullptr; }
};

// Every step, in the order of --help.
std::span<const StepRow> stepTable();
const StepRow& stepRow(StepKind kind);
// The row of a command-line option ("--width"), nullptr for none.
const StepRow* findStepOption(std::string_view option);

// The values of the row's profile entries as they are now.
std::array<std::int32_t, kMaxStepValues> profileValues(const StepRow& row);

// The engine's recipe of the steps: one stage each, in order, for text of the encoding.
ChainRecipe chainRecipe(const std::vector<Step>& steps,
                        TextEncoding encoding = TextEncoding::ShiftJis);

}  // namespace quelfin
