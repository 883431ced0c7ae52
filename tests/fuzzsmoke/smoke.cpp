// A short run of one fuzz property without libFuzzer, for every build's test suite:
//
//   fuzzsmoke TARGET [SECONDS]
//
// runs the property over a fixed seed set (edge texts and slices of the generated corpus, each
// with several option prefixes), then over random inputs for SECONDS (default 1). An input that
// breaks a property is written to fuzzsmoke-TARGET.crash (in QUELFIN_TEST_TMP or the current
// directory) before the program aborts; the libFuzzer program of the same name replays it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/properties.h"
#include "gen-corpus/corpus.h"

namespace {

using Bytes = std::vector<unsigned char>;
using quelfin::corpus::Random;

const Bytes* g_current = nullptr;
char g_crashPath[4096];

void onAbort(int) {
    if (g_current != nullptr) {
        int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, g_current->data(), g_current->size());
            (void)ignored;
            ::close(fd);
            const char note[] = "fuzzsmoke: the failing input is in ";
            ignored = ::write(2, note, sizeof note - 1);
            ignored = ::write(2, g_crashPath, std::strlen(g_crashPath));
            ignored = ::write(2, "\n", 1);
        }
    }
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

Bytes repeat(unsigned char b, std::size_t n) {
    return Bytes(n, b);
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Texts at the edges: line ends of every kind, lines around the 318-byte piece limit with a
// double-byte character or a voicing mark across it, tabs after one-byte and double-byte
// characters, NUL and 0x1A, every byte and every double-byte code.
std::vector<Bytes> edgeTexts() {
    std::vector<Bytes> texts = {
        {},
        text("\r\n"),
        text("\r"),
        text("\n"),
        text("a\rb\r\r\nc\n\r"),
        text("\t"),
        text("ab\tc\r\n\t\t\r\nabcd\tx"),
        Bytes{0x82, 0xA0, 0x09, 0xB1, 0x09, 0x0A},              // あ tab ｱ tab
        Bytes{0x95, 0x5C, 0x83, 0x5C, 0x81, 0x7E, 0x0D, 0x0A},  // 表 ソ ×
        Bytes{0xB6, 0xDE, 0xCA, 0xDF, 0xB3, 0xDE, 0xB1, 0xDE},  // ｶﾞ ﾊﾟ ｳﾞ ｱﾞ
        Bytes{0x00, 0x1A, 0x0D, 0x00, 0x0A, 0x1A},
        Bytes{0x81, 0x0A, 0x81},  // a lead byte before LF and one at the end
    };
    for (std::size_t n : {316u, 317u, 318u, 319u, 320u, 636u, 700u}) {
        texts.push_back(repeat('a', n) + text("\n"));
        texts.push_back(repeat('a', n) + text("\r\n"));
        texts.push_back(repeat('\t', n) + text("\r\nx"));
    }
    for (std::size_t n : {315u, 316u, 317u, 318u, 319u}) {
        texts.push_back(repeat('a', n) + Bytes{0x95, 0x5C, 0x0D, 0x0A});  // 表 near the limit
        texts.push_back(repeat('a', n) + Bytes{0x82, 0x60, 0x82, 0x81});  // Ａａ
        texts.push_back(repeat('a', n) + Bytes{0xB6, 0xDE, 0x0D, 0x0A});  // ｶﾞ
        texts.push_back(repeat('a', n) + Bytes{0x0D});                    // CR last
        texts.push_back(repeat('a', n) + Bytes{0x0D, 0x0D, 0x0A, 0x09});
        texts.push_back(repeat('a', n) + Bytes{0x81});  // a lead byte ends the input
    }
    Bytes doubles;  // 636 double-byte characters: every piece cut by the limit splits one
    for (int i = 0; i < 636; ++i) {
        doubles.push_back(0x82);
        doubles.push_back(static_cast<unsigned char>(0x60 + i % 26));
    }
    texts.push_back(doubles);
    texts.push_back(Bytes{'x'} + doubles + text("\r\n"));
    Bytes every;
    for (int b = 0; b < 256; ++b) {
        every.push_back(static_cast<unsigned char>(b));
    }
    texts.push_back(every);
    Bytes codes;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x84 && lead < 0x88) {
            continue;
        }
        if (lead > 0x89 && lead != 0xE0 && lead != 0xFC) {
            continue;  // the rows the conversions look at, and a few kanji rows
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            codes.push_back(static_cast<unsigned char>(lead));
            codes.push_back(static_cast<unsigned char>(trail));
        }
        codes.push_back('\n');
    }
    texts.push_back(codes);
    return texts;
}

// Random text biased towards the bytes that matter: line ends, tabs, commas, lead and trail
// bytes, half-width katakana and voicing marks, Latin letters.
Bytes randomText(Random& random, std::size_t n) {
    static const unsigned char kPicks[] = {'\r', '\n', '\t', ',',  ' ',  'a',  'Z',  0x00,
                                           0x1A, 0x5C, 0x7E, 0x81, 0x82, 0x83, 0x95, 0xE0,
                                           0xFC, 0xB6, 0xCA, 0xB3, 0xDE, 0xDF, 0x40, 0x7F};
    Bytes out(n);
    for (unsigned char& b : out) {
        b = random.chance(50) ? kPicks[random.below(sizeof kPicks)]
                              : static_cast<unsigned char>(random.below(256));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fuzzsmoke TARGET [SECONDS]\n");
        return 2;
    }
    const quelfin::fuzz::Target* target = quelfin::fuzz::findTarget(argv[1]);
    if (target == nullptr) {
        std::fprintf(stderr, "fuzzsmoke: no target %s\n", argv[1]);
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 1.0;
    const char* dir = std::getenv("QUELFIN_TEST_TMP");
    std::snprintf(g_crashPath, sizeof g_crashPath, "%s%sfuzzsmoke-%s.crash",
                  dir != nullptr ? dir : ".", dir != nullptr ? "/" : "", target->name);
    std::signal(SIGABRT, onAbort);

    std::size_t runs = 0;
    Bytes input;
    auto run = [&](const Bytes& options, const Bytes& body) {
        input = options;
        input.insert(input.end(), body.begin(), body.end());
        g_current = &input;
        quelfin::fuzz::runUnderEveryVectorTarget(*target, input.data(), input.size());
        ++runs;
    };

    // The seeds, each with all-zero options and with seven (three through files) pseudo-random
    // option prefixes.
    std::vector<Bytes> seeds = edgeTexts();
    for (std::uint64_t s = 1; s <= 4; ++s) {
        Bytes corpus = quelfin::corpus::make(s, 24 * 1024);
        seeds.push_back(corpus);
        // Slices that start inside a line, maybe inside a character.
        Random random(s);
        for (int i = 0; i < 6; ++i) {
            std::size_t from = random.below(static_cast<std::uint32_t>(corpus.size()));
            std::size_t n = std::min<std::size_t>(corpus.size() - from, 1 + random.below(2000));
            seeds.emplace_back(corpus.begin() + static_cast<std::ptrdiff_t>(from),
                               corpus.begin() + static_cast<std::ptrdiff_t>(from + n));
        }
    }
    if (target->usesFiles) {
        // Through files every byte costs system calls at the small buffer sizes: shorter seeds.
        for (Bytes& seed : seeds) {
            seed.resize(std::min<std::size_t>(seed.size(), 4096));
        }
    }
    Random random(0x5EED);
    for (const Bytes& seed : seeds) {
        for (int k = 0; k < (target->usesFiles ? 4 : 8); ++k) {
            Bytes options(target->optionBytes, 0);
            if (k > 0) {
                for (unsigned char& b : options) {
                    b = static_cast<unsigned char>(random.below(256));
                }
            }
            run(options, seed);
        }
    }
    const std::size_t seedRuns = runs;

    // Random inputs for the rest of the time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::uint32_t longest = target->usesFiles ? 700 : random.chance(90) ? 700 : 3000;
        Bytes body = randomText(random, random.below(longest));
        run(randomText(random, target->optionBytes), body);
    }
    g_current = nullptr;
    std::printf("fuzzsmoke %s: %zu seed inputs and %zu random inputs hold\n", target->name,
                seedRuns, runs - seedRuns);
    return 0;
}
