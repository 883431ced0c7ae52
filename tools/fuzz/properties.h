#pragma once
// The fuzz properties. Each takes any bytes, runs one part of the system on them and aborts with
// a message on standard error when a property does not hold. The first bytes of an input choose
// the options (chunk and buffer sizes, option values, the scrambling number); the rest is the
// text. The libFuzzer targets (tools/fuzz) and the smoke test (tests/fuzzsmoke) run the same
// functions.

#include <cstddef>
#include <span>
#include <string_view>

namespace quelfin::fuzz {

using Property = void (*)(const unsigned char* data, std::size_t size);

struct Target {
    const char* name;
    Property run;
    std::size_t optionBytes;  // how many leading bytes are options, before the text
    bool usesFiles;           // runs through real files (slower per byte)
};

// Text-mode reading and the line stage, the input written in chunks of chosen sizes: the pieces
// the transform gets equal those of the naive reader (CR LF as LF, at most 318 bytes ending after
// an LF, a lead byte cut by the limit moved to the next piece), the output is the text, the piece
// count is right.
void lineStage(const unsigned char* data, std::size_t size);
// The open copy and the line pass with the identity transform through real files, at an I/O
// buffer size from 1 byte up: both write the naive reader's text in text mode, and count its
// pieces.
void linePass(const unsigned char* data, std::size_t size);
// to-hiragana(to-katakana(x)) == to-hiragana(x) and to-katakana(to-hiragana(x)) ==
// to-katakana(x) per piece; each kana of the converted script becomes the kana of the same cell,
// everything else stays; every value but 0 means to katakana.
void kana(const unsigned char* data, std::size_t size);
// Case per piece: the length stays, only Latin letters change, each to its other case in its own
// width; the result holds no letter of the other case and is its own result again.
void caseUnification(const unsigned char* data, std::size_t size);
// The block stage with the tab/comma exchange equals the input with every 0x09 (0x2C) replaced,
// and hands full blocks of 1024 bytes but the last.
void exchange(const unsigned char* data, std::size_t size);
// Tab expansion through the line stage equals naive column counting over the whole text.
void tabExpansion(const unsigned char* data, std::size_t size);
// Scrambling follows the stored byte rule, and restoring with the same number gives the input
// back, in memory and (for some inputs) through scrambleFile on a real file.
void scramble(const unsigned char* data, std::size_t size);
// The width transform on exact-size pieces (any bytes, 1 to 319) and through the line stage:
// nothing is read or written out of bounds (AddressSanitizer), the output of a piece is at most
// twice its length, and options that define nothing change nothing.
void width(const unsigned char* data, std::size_t size);
// The same for the symbol transform.
void symbol(const unsigned char* data, std::size_t size);

// Runs target's property once under each instruction set the vector code is compiled for (and
// the processor runs).
void runUnderEveryVectorTarget(const Target& target, const unsigned char* data, std::size_t size);

std::span<const Target> targets();
const Target* findTarget(std::string_view name);

}  // namespace quelfin::fuzz
