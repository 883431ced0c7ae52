/*
 * Pairs argument lists that must be refused with text the refusal has to contain, so that a caller
 * can loop over one table and check both the failure and its reason. The table is built on the
 * first call and handed out by constant reference; a new case is one more row in it.
 */
#pragma once
// Malformed command lines of quelfin-convert, shared by the parser test and the process test.

#include <string>
#include <vector>

namespace quelfin::cli {

// Every malformed command line, with a word its one-line message must contain.
struct Malformed {
    // Arguments as they follow the program's name, already split: an option and its separate
    // value, as in -o b, take two entries.
    std::vector<std::string> args;
    // Searched for as a substring, with case kept.
    const char* mention;
};

inline const std::vector<Malformed>& malformedCommandLines() {
    // Several rows sit just past a limit. --width gets two and six values and --symbol six and
    // eight, around the five and seven they take; 2147483648 is one more than a signed 32-bit
    // number holds, and 10000 one more than the highest scramble number.
    static const std::vector<Malformed> lines = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-oout.txt"}, "unknown option"},
        {{"--Width=0,0,0,0,0"}, "unknown option"},
        {{"--in-place", "a", "-o", "b"}, "-o"},
        {{"a", "b"}, "--in-place"},
        {{"--in-place"}, "at least one file"},
        {{"--in-place", "-"}, "standard input"},
        {{"--in-place", "a", "-"}, "standard input"},
        {{"--width=1,2"}, "--width"},
        {{"--width=1,2,3,4,5,6"}, "--width"},
        {{"--width=a,0,0,0,0"}, "--width"},
        {{"--width=0,0,0,0,"}, "--width"},
        {{"--width=0,,0,0,0"}, "--width"},
        {{"--width="}, "--width"},
        {{"--width=0,0,0,0,2147483648"}, "--width"},
        {{"--symbol=0,0,0,0,0,0"}, "--symbol"},
        {{"--symbol=0,0,0,0,0,0,0,0"}, "--symbol"},
        {{"--case=up"}, "--case"},
        {{"--case=UPPER"}, "--case"},
        {{"--case="}, "--case"},
        {{"--kana=hiragana"}, "--kana"},
        {{"--tab-width=x"}, "--tab-width"},
        {{"--tab-width"}, "--tab-width"},
        {{"--tab-width="}, "--tab-width"},
        {{"--tab-width=99999999999"}, "--tab-width"},
        {{"--tab-width=2", "--tab-width=4"}, "more than once"},
        {{"--tabs-to-spaces=4"}, "no value"},
        {{"--in-place=yes", "a"}, "no value"},
        {{"--scramble=10000", "a"}, "0 to 9999"},
        {{"--scramble=-1", "a"}, "0 to 9999"},
        {{"--scramble=+1", "a"}, "0 to 9999"},
        {{"--scramble=", "a"}, "0 to 9999"},
        {{"--scramble", "a"}, "--scramble"},
        {{"--restore=12x", "a"}, "0 to 9999"},
        {{"--scramble=99999999999999999999", "a"}, "0 to 9999"},
        {{"--scramble=1"}, "at least one file"},
        {{"--scramble=1", "-"}, "standard input"},
        {{"--scramble=1", "--case=upper", "a"}, "steps"},
        {{"--restore=1", "--tabs-to-commas", "a"}, "steps"},
        {{"--scramble=1", "--tab-width=4", "a"}, "steps"},
        {{"--scramble=1", "--restore=1", "a"}, "only one"},
        {{"--scramble=1", "--scramble=2", "a"}, "only one"},
        {{"--scramble=1", "--in-place", "a"}, "--in-place"},
        {{"--scramble=1", "a", "-o", "b"}, "-o"},
        {{"-o"}, "-o"},
        {{"-o", "a", "-o", "b"}, "more than once"},
    };
    return lines;
}

}  // namespace quelfin::cli
