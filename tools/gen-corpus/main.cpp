// gen-corpus: writes realistic mixed Shift_JIS text of an exact size.
//
//   gen-corpus [--seed=N] [--stats] SIZE [OUTPUT]
//
// SIZE is a number of bytes, optionally followed by K (1024) or M (1048576). OUTPUT absent or "-":
// standard output. --stats prints what the text holds to standard error.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gen-corpus/corpus.h"
#include "text/sjis.h"

namespace {

// Parses a decimal number, with a K or M suffix if allowed. value is written only on success, so a
// caller's default survives a failure.
bool parseNumber(const char* text, std::uint64_t& value, bool allowSuffix) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    // end == text means there was no digit at all. The minus is refused because strtoull accepts
    // it and wraps: "-1" would become 2^64 - 1.
    if (end == text || errno != 0 || *text == '-') {
        return false;
    }
    std::uint64_t unit = 1;
    if (allowSuffix && (*end == 'K' || *end == 'k')) {
        unit = 1024;
        ++end;
    } else if (allowSuffix && (*end == 'M' || *end == 'm')) {
        unit = 1024 * 1024;
        ++end;
    }
    // Whatever follows the number and its suffix makes the text invalid: "4K" gives 4096, "4KB" is
    // refused.
    if (*end != '\0') {
        return false;
    }
    value = v * unit;
    return true;
}

// What the generated text holds, counted as a text-mode reader sees it.
struct Stats {
    std::uint64_t bytes = 0, crlf = 0, lf = 0, loneCr = 0, lines = 0, longLines = 0;
    std::uint64_t doubleByte = 0, trail5C = 0, trail7E = 0, halfKana = 0, marks = 0, tabs = 0,
                  commas = 0, asciiLetters = 0, fullLetters = 0;
    std::uint64_t lineLength = 0;  // bytes of the current line before its LF, CR LF as one LF
    // A CR was read and the next byte has yet to tell whether it belongs to a CR LF. This is kept
    // between calls, since a chunk can end in a lone CR.
    bool cr = false;
    // The next byte is the second of a double-byte character; lead holds the first.
    bool trail = false;
    unsigned char lead = 0;

    void add(const unsigned char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char b = data[i];
            ++bytes;
            // The held CR is settled before the new byte is looked at. Unless that byte is an LF
            // it still goes through the tests below, so CR CR LF counts as one lone CR and one CR
            // LF.
            if (cr) {
                cr = false;
                if (b == '\n') {
                    ++crlf;
                    endLine();
                    continue;
                }
                ++loneCr;
                ++lineLength;
            }
            // Second bytes are taken out before the tests for single bytes; otherwise the 0x41 of
            // 0x83 0x41 would count as an ASCII letter.
            if (trail) {
                trail = false;
                ++lineLength;
                if (b == 0x5C) {
                    ++trail5C;
                } else if (b == 0x7E) {
                    ++trail7E;
                }
                // Under lead byte 0x82 these two ranges are the full-width letters Ａ to Ｚ and ａ to
                // ｚ.
                if (lead == 0x82 && ((b >= 0x60 && b <= 0x79) || (b >= 0x81 && b <= 0x9A))) {
                    ++fullLetters;
                }
                continue;
            }
            if (b == '\r') {
                cr = true;
                continue;
            }
            if (b == '\n') {
                ++lf;
                endLine();
                continue;
            }
            ++lineLength;
            if (quelfin::sjis::isLeadByte(b)) {
                ++doubleByte;
                trail = true;
                lead = b;
            } else if (b >= 0xA1 && b <= 0xDD) {
                ++halfKana;
            } else if (b == 0xDE || b == 0xDF) {
                ++marks;
            } else if (b == '\t') {
                ++tabs;
            } else if (b == ',') {
                ++commas;
            } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
                ++asciiLetters;
            }
        }
    }
    // Runs for CR LF and for LF alone, so lines is the sum of crlf and lf; a lone CR does not end
    // a line.
    void endLine() {
        ++lines;
        // The length leaves out the line end but includes lone CRs; 318 bytes is the shortest long
        // line.
        if (lineLength > 317) {
            ++longLines;
        }
        lineLength = 0;
    }
    // Without any line the percentage is printed as 0.0 instead of dividing by zero.
    void print() const {
        std::fprintf(
            stderr,
            "bytes %llu, lines %llu (CR LF %llu, LF %llu), lone CR %llu, lines of more "
            "than 317 bytes %llu (%.1f%%)\n"
            "double-byte characters %llu (second byte 0x5C %llu, 0x7E %llu, full-width "
            "letters %llu), half-width katakana %llu, voicing marks %llu\n"
            "ASCII letters %llu, tabs %llu, commas %llu\n",
            ull(bytes), ull(lines), ull(crlf), ull(lf), ull(loneCr), ull(longLines),
            lines > 0 ? 100.0 * static_cast<double>(longLines) / static_cast<double>(lines) : 0.0,
            ull(doubleByte), ull(trail5C), ull(trail7E), ull(fullLetters), ull(halfKana),
            ull(marks), ull(asciiLetters), ull(tabs), ull(commas));
    }
    // %llu needs unsigned long long, while std::uint64_t is unsigned long on some platforms.
    static unsigned long long ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }
};

// Returns the exit status for wrong arguments, so that main can return the call itself; --help
// ignores it and exits with 0.
int usage() {
    std::fprintf(stderr, "usage: gen-corpus [--seed=N] [--stats] SIZE[K|M] [OUTPUT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 1;
    bool stats = false;
    const char* sizeText = nullptr;
    const char* outputPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--seed=", 7) == 0) {
            if (!parseNumber(arg + 7, seed, false)) {
                return usage();
            }
        } else if (std::strcmp(arg, "--stats") == 0) {
            stats = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            usage();
            return 0;
        } else if (sizeText == nullptr) {
            sizeText = arg;
        } else if (outputPath == nullptr) {
            outputPath = arg;
        } else {
            return usage();
        }
    }
    std::uint64_t size = 0;
    // Checked after the loop, so options may stand before or after SIZE.
    if (sizeText == nullptr || !parseNumber(sizeText, size, true)) {
        return usage();
    }
    bool toStdout = outputPath == nullptr || std::strcmp(outputPath, "-") == 0;
    // Binary mode keeps the C library from translating line ends on platforms that do so, which
    // would change the exact size.
    std::FILE* out = toStdout ? stdout : std::fopen(outputPath, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "gen-corpus: %s: %s\n", outputPath, std::strerror(errno));
        return 1;
    }
    Stats counts;
    bool failed = false;
    quelfin::corpus::generate(seed, size, [&](const unsigned char* data, std::size_t n) {
        // generate() cannot be stopped from here, so after a failed write the remaining chunks are
        // made but no longer written.
        if (!failed && std::fwrite(data, 1, n, out) != n) {
            failed = true;
        }
        if (stats) {
            counts.add(data, n);
        }
    });
    // Buffered bytes may reach the output only now, so a full disk can first show here. The order
    // matters: a file is closed, and the result of closing checked, only when all before it went
    // well; standard output is flushed but not closed.
    if (std::fflush(out) != 0 || failed || (!toStdout && std::fclose(out) != 0)) {
        std::fprintf(stderr, "gen-corpus: %s: %s\n", toStdout ? "standard output" : outputPath,
                     std::strerror(errno));
        return 1;
    }
    // Printed only after the output was written in full, and to standard error, so it does not mix
    // with text sent to standard output.
    if (stats) {
        counts.print();
    }
    return 0;
}
