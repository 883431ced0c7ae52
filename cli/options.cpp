/*
 * Turns the argument list into an Options value, or throws UsageError with a one-line message.
 * parseOptions first looks for a help or version request, then collects options and file names in
 * one pass, and checks which of them go together only after that pass, so their order does not
 * matter. Step options are looked up in the step table, which also decides how their values are
 * parsed and supplies their lines of the help text. Nothing here opens a file or reads the
 * profile: a step or tab width without a value is left empty for later code to settle.
 */
#include "options.h"

#include <algorithm>
#include <limits>

#include "platform/fileerror.h"

namespace quelfin::cli {

namespace {

// Being noreturn, it can end a function that has to return a value.
[[noreturn]] void fail(const std::string& message) {
    throw UsageError(message);
}

// Comma-separated 32-bit integers, exactly count of them.
std::vector<std::int32_t> parseList(const std::string& option, const std::string& value,
                                    std::size_t count, const char* shape) {
    // Both ways out of the loop by break, a bad item and a wrong count, end in the one message
    // below it.
    std::vector<std::int32_t> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string item =
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty item is no integer, so "1,,2" and "1,2," are refused here.
        const std::optional<std::int32_t> v = parseInt32(item);
        if (!v) {
            break;
        }
        values.push_back(*v);
        if (comma == std::string::npos) {
            // The count is checked only after the last item. With count 5, "1,2,3" parses fully
            // and then fails, and so does a list of six.
            if (values.size() == count) {
                return values;
            }
            break;
        }
        start = comma + 1;
    }
    fail(option + " needs " + std::to_string(count) + " integers " + shape + ", not " +
         quotedName(value));
}

// The result is the position of the word in its row: 0 for the first, 1 for the second. The
// comparison is exact, including case.
std::int32_t parseWord(const std::string& option, const std::string& value, const char* word0,
                       const char* word1) {
    if (value == word0) {
        return 0;
    }
    if (value == word1) {
        return 1;
    }
    fail(option + " needs " + word0 + " or " + word1 + ", not " + quotedName(value));
}

// The scrambling number: unsigned decimal digits, 0 to 9999.
std::uint32_t parseCryptNumber(const std::string& option, const std::string& value) {
    std::uint32_t n = 0;
    bool ok = !value.empty();
    for (const char c : value) {
        // The limit is tested at every digit, so n is at most 9999 before a step and 99999 after
        // it, and cannot overflow however long the text is. "12345" fails at its fifth digit,
        // while "0042" gives 42. Signs are refused, unlike in parseInt32.
        if (c < '0' || c > '9' || (n = n * 10 + static_cast<std::uint32_t>(c - '0')) > 9999) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        fail(option + " needs a number from 0 to 9999, not '" + value + "'");
    }
    return n;
}

// The values of a step given with "=...", in the form of its row; none for a step given
// without, which takes the profile's (or, for the steps without options, has none).
std::optional<std::vector<std::int32_t>> stepValues(const StepRow& row, const std::string& name,
                                                    const std::optional<std::string>& value) {
    // Absent and empty differ: "NAME" gives no value here, while "NAME=" gives an empty string
    // that goes on to the parser of the row's form.
    if (!value) {
        return std::nullopt;
    }
    switch (row.form) {
        case ValueForm::Integers:
            return parseList(name, *value, row.valueCount, row.shape);
        case ValueForm::Words:
            return std::vector{parseWord(name, *value, row.words[0], row.words[1])};
        case ValueForm::None:
            break;
    }
    // Reached when a step of form None was given with "=...".
    fail(name + " takes no value");
}

}  // namespace

// Accepts an optional sign and at least one digit, and nothing else: no spaces, no trailing text.
// Failure is an empty result and not an exception, so the callers can word their own messages.
std::optional<std::int32_t> parseInt32(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches both the empty text and a sign standing alone.
    if (i == text.size()) {
        return std::nullopt;
    }
    // The negative range is one larger, so "-2147483648" is accepted and "2147483648" is not. The
    // minimum is widened to 64 bits before it is negated, since its negation does not fit 32 bits.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Tested after each digit, which keeps the magnitude far inside 64 bits for input of any
        // length.
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

Options parseOptions(const std::vector<std::string>& args) {
    // --help, -h and --version win over everything else given as an option: not an option's
    // argument (-o --help names a file), nothing after "--".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            break;
        }
        if (a == "-o") {
            ++i;
            continue;
        }
        if (a == "--help" || a == "-h" || a == "--version") {
            // Returned before anything else is checked, so a malformed option beside --help does
            // not matter. The first of these options found decides between help and version.
            // "--help=1" does not match and is treated as an ordinary option by the second pass.
            Options only;
            only.action = a == "--version" ? Action::Version : Action::Help;
            return only;
        }
    }

    // The locals below record what was given; most combinations are judged after the loop, when
    // everything is known.
    Options o;
    bool inPlace = false;
    bool recover = false;
    std::optional<RecoverMode> recoverMode;
    bool outputGiven = false;
    std::optional<Action> crypt;
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The length test makes a lone "-" and an empty argument positional. A "-" after "--" is
        // positional too, and still means standard input.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "-o") {
            if (i + 1 == args.size()) {
                fail("-o needs a file name");
            }
            if (outputGiven) {
                fail("-o given more than once");
            }
            outputGiven = true;
            // The next argument is taken as it stands, even when it begins with "-", and the
            // increment keeps the loop from reading it again as an option.
            o.output = args[++i];
            continue;
        }
        // Splits at the first "=", so a value may itself contain one. Without "=", substr receives
        // npos and the name is the whole argument.
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const std::optional<std::string> value =
            eq == std::string::npos ? std::nullopt : std::optional<std::string>(a.substr(eq + 1));
        auto noValue = [&] {
            if (value) {
                fail(name + " takes no value");
            }
        };
        // The reference points into this argument's value and must not outlive the loop pass.
        auto needValue = [&](const char* what) -> const std::string& {
            if (!value) {
                fail(name + " needs " + what + " (" + name + "=...)");
            }
            return *value;
        };

        // Step names are looked up before the other options. Steps may be repeated, and each
        // occurrence is appended, since they run in the order given.
        if (const StepRow* step = findStepOption(name)) {
            o.steps.push_back({step->kind, stepValues(*step, name, value)});
        } else if (name == "--tab-width") {
            const std::string& v = needValue("an integer");
            // Asks whether a width was given, not whether it is nonzero: 0 and negative widths are
            // valid values and count as given.
            if (o.tabWidth) {
                fail("--tab-width given more than once");
            }
            o.tabWidth = parseInt32(v);
            if (!o.tabWidth) {
                fail("--tab-width needs an integer, not " + quotedName(v));
            }
        } else if (name == "--in-place") {
            noValue();
            inPlace = true;
        } else if (name == "--recover") {
            noValue();
            recover = true;
        } else if (name == "--list" || name == "--drop") {
            noValue();
            if (recoverMode) {
                fail("--list and --drop may be given once, and not together");
            }
            recoverMode = name == "--list" ? RecoverMode::List : RecoverMode::Drop;
        } else if (name == "--scramble" || name == "--restore") {
            const std::string& v = needValue("a number from 0 to 9999");
            // One variable serves both options, so this refuses a repeated option as well as the
            // pair.
            if (crypt) {
                fail("only one --scramble or --restore may be given");
            }
            o.number = parseCryptNumber(name, v);
            crypt = name == "--scramble" ? Action::Scramble : Action::Restore;
        } else {
            fail("unknown option " + quotedName(a));
        }
    }

    // Computed before the branches below move the names out of positional.
    const bool anyStdin = std::find(positional.begin(), positional.end(), "-") != positional.end();
    // Comes before the recover branch, because without --recover no later check would look at the
    // mode.
    if (recoverMode && !recover) {
        fail(std::string(*recoverMode == RecoverMode::List ? "--list" : "--drop") +
             " goes with --recover");
    }
    // Each mode branch below either fails or returns. The later ones can therefore rely on the
    // earlier modes not having been asked for, and need not test for them.
    if (recover) {
        o.recover = recoverMode.value_or(RecoverMode::Finish);
        // File names are accepted for --drop only; the other two modes work on all recorded
        // rewrites.
        if (!o.steps.empty() || o.tabWidth || inPlace || outputGiven || crypt ||
            (!positional.empty() && o.recover != RecoverMode::Drop)) {
            fail("--recover takes no other option and no file but those of --drop");
        }
        if (o.recover == RecoverMode::Drop && positional.empty()) {
            fail("--recover --drop needs at least one file");
        }
        o.action = Action::Recover;
        o.files = std::move(positional);
        return o;
    }
    // The number was already checked while parsing, so only the combination is left to judge.
    if (crypt) {
        const std::string name = *crypt == Action::Scramble ? "--scramble" : "--restore";
        if (!o.steps.empty() || o.tabWidth) {
            fail(name + " cannot be combined with conversion steps or --tab-width");
        }
        if (inPlace || outputGiven) {
            fail(name + " rewrites each file in place and takes neither --in-place nor -o");
        }
        if (positional.empty()) {
            fail(name + " needs at least one file");
        }
        if (anyStdin) {
            fail(name + " cannot rewrite standard input ('-')");
        }
        o.action = *crypt;
        o.files = std::move(positional);
        return o;
    }
    // Having no steps is no error, here or in the plain conversion below.
    if (inPlace) {
        if (outputGiven) {
            fail("-o cannot be combined with --in-place");
        }
        if (positional.empty()) {
            fail("--in-place needs at least one file");
        }
        if (anyStdin) {
            fail("--in-place cannot rewrite standard input ('-')");
        }
        o.action = Action::InPlace;
        o.files = std::move(positional);
        return o;
    }
    if (positional.size() > 1) {
        fail("only one INPUT may be given (several files need --in-place)");
    }
    o.action = Action::Convert;
    // Without a name the input keeps its default "-", which is standard input.
    if (!positional.empty()) {
        o.input = positional.front();
    }
    return o;
}

// The text is put together on the first call and kept in a static string, so the returned pointer
// stays valid for later calls.
const char* usageText() {
    static const std::string text = [] {
        std::string t =
            "Usage: quelfin-convert [STEP...] [--tab-width=W] [INPUT] [-o OUTPUT]\n"
            "       quelfin-convert [STEP...] [--tab-width=W] --in-place FILE...\n"
            "       quelfin-convert --scramble=N FILE...\n"
            "       quelfin-convert --restore=N FILE...\n"
            "       quelfin-convert --recover [--list]\n"
            "       quelfin-convert --recover --drop FILE...\n"
            "\n"
            "Converts Shift_JIS text as the Quelfin desktop program does: INPUT is read as its\n"
            "open command reads a source (CR LF and LF line ends both arrive as line ends), the\n"
            "steps run in the order given, and the result is written as its Save writes it\n"
            "(CR LF line ends). INPUT '-' or absent is standard input, OUTPUT '-' or absent\n"
            "standard output. An output file, and each FILE of --in-place, is replaced as a whole\n"
            "only when the conversion is complete.\n"
            "\n"
            "Steps (values are decimal integers; a value with no meaning converts nothing):\n";
        // The step descriptions come from the same table that findStepOption reads, so a row's
        // usage text is printed without an edit here. Each must bring its own line end, as none is
        // added.
        for (const StepRow& row : stepTable()) {
            t += row.usage;
        }
        t += "A step given without '=' takes its values from the desktop program's profile\n"
             "(quelfin.ini in $XDG_CONFIG_HOME or ~/.config), which is never written.\n"
             "\n"
             "  --tab-width=W         tab stops every W columns (below 1: tabs stay);\n"
             "                        default the profile's tab width (4)\n"
             "  --in-place            rewrite each FILE with the result\n"
             "  --scramble=N          scramble each FILE in place under N (0 to 9999)\n"
             "  --restore=N           restore each FILE scrambled under N\n"
             "  --recover             finish every rewrite in place of yours that was\n"
             "                        interrupted, and list those that cannot be (see below)\n"
             "  --recover --list      only list the interrupted rewrites\n"
             "  --recover --drop FILE...\n"
             "                        forget the interrupted rewrites of FILE (a file, or its\n"
             "                        recovery file) and delete their recovery files\n"
             "  -o OUTPUT             write the result to OUTPUT (may be INPUT itself)\n"
             "  --                    ends the options\n"
             "  -h, --help            print this text\n"
             "  --version             print the version\n"
             "\n"
             "Exit status: 0 success, 1 a file could not be read or written (that file is left\n"
             "as it was; with several files the others are still done), 2 a malformed command\n"
             "line (nothing is read or written).\n"
             "\n"
             "A file with several names, or one whose owner, group or ACL a new file cannot\n"
             "be given, is rewritten in place: its complete new content is kept in a recovery\n"
             "file first (beside it, else in $XDG_STATE_HOME/quelfin). A file whose rewrite was\n"
             "cut short is neither read nor written until --recover has finished it; --recover\n"
             "finishes it only where the file is still as the interruption left it, and keeps\n"
             "the recovery file of any other.\n";
        return t;
    }();
    return text.c_str();
}

}  // namespace quelfin::cli
