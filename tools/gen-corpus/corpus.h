#pragma once
// Realistic Shift_JIS text for the benchmarks, the whole-process comparisons and the fuzz seeds:
// prose of kanji, hiragana and katakana (voiced letters and ー among them), half-width katakana
// with voicing marks (ｶﾞ ﾊﾟ ｳﾞ, now and then a stray mark), ASCII and full-width letters, digits
// and symbols, double-byte characters whose second byte is 0x5C or 0x7E (表 ソ 十 能 予 ×), CSV
// and tab-separated lines, indented code-like lines and lines longer than one piece. Line ends
// are mostly CR LF, some LF alone, a few lone CR and CR CR LF. The same seed gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quelfin::corpus {

// A small, fast generator of pseudo-random numbers (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from 0 to n - 1 (n >= 1).
    std::uint32_t below(std::uint32_t n);
    // True in percent out of 100 calls.
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

// Makes one line after another.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}
    // Appends one line with its line end to out; a line holds at most kLongestLine bytes.
    void appendLine(std::vector<unsigned char>& out);

    static constexpr std::size_t kLongestLine = 1700;

private:
    void prose(std::vector<unsigned char>& out, std::size_t tokens);
    void token(std::vector<unsigned char>& out);
    void field(std::vector<unsigned char>& out);
    void codeLine(std::vector<unsigned char>& out);
    void halfKanaLine(std::vector<unsigned char>& out);
    void kanji(std::vector<unsigned char>& out);
    void hiragana(std::vector<unsigned char>& out);
    void katakana(std::vector<unsigned char>& out);
    void halfKana(std::vector<unsigned char>& out);
    void asciiWord(std::vector<unsigned char>& out);
    void asciiNumber(std::vector<unsigned char>& out);
    void lineEnd(std::vector<unsigned char>& out);

    Random random_;
};

// Hands exactly size bytes made from seed to write, in chunks of about 1 MiB: whole lines, then
// (when the next lines do not fit) a short line of ASCII letters that fills up to size, ending in
// CR LF when it has room for it.
void generate(std::uint64_t seed, std::uint64_t size,
              const std::function<void(const unsigned char*, std::size_t)>& write);

// The same bytes in memory.
std::vector<unsigned char> make(std::uint64_t seed, std::size_t size);

}  // namespace quelfin::corpus
