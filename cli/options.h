#pragma once
// The command line of quelfin-convert:
//
//   quelfin-convert [STEP...] [--tab-width=W] [INPUT] [-o OUTPUT]
//   quelfin-convert [STEP...] [--tab-width=W] --in-place FILE...
//   quelfin-convert --scramble=N FILE...
//   quelfin-convert --restore=N FILE...
//   quelfin-convert --recover [--list]
//   quelfin-convert --recover --drop FILE...
//
// Options may stand in any order; the steps run in the order given. "--" ends the options.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/steps.h"

namespace quelfin::cli {

// One step as given. Without values it takes them from the profile.
struct StepOption {
    StepKind kind;
    std::optional<std::vector<std::int32_t>> values;  // 5 for width, 7 for symbol, 1 for case/kana

    bool operator==(const StepOption&) const = default;
};

enum class Action { Help, Version, Convert, InPlace, Scramble, Restore, Recover };

// What --recover does: finish what it can and list the rest, only list, or drop the records of
// the files given.
enum class RecoverMode { Finish, List, Drop };

struct Options {
    Action action = Action::Convert;
    std::vector<StepOption> steps;
    std::optional<std::int32_t> tabWidth;  // absent: the profile's tab width
    std::string input = "-";               // Convert: "-" is standard input
    std::string output = "-";              // Convert: "-" is standard output
    std::vector<std::string> files;        // InPlace, Scramble, Restore; Recover with Drop
    RecoverMode recover = RecoverMode::Finish;
    std::uint32_t number = 0;  // Scramble, Restore: 0 to 9999
};

// A malformed command line; what() is the one-line message (without the program name).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

// A decimal integer with an optional sign that fits 32 bits.
std::optional<std::int32_t> parseInt32(const std::string& text);

// The text printed by --help.
const char* usageText();

}  // namespace quelfin::cli
