// quelfin-stress-gen KIND SIZE: writes exactly SIZE bytes of plain ASCII text to standard output,
// the same bytes for the same arguments. SIZE may end with K, M or G (powers of 1024).
//   lines  LF-ended lines of 0 to 3000 bytes: letters of both cases, digits, blanks, tabs and
//          commas; the last line is padded so that the text ends with an LF
//   line   one line without any LF, of the same bytes
// For the big cases of the stress test, whose references (expand, tr, perl) need ASCII.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "lines") != 0 && std::strcmp(argv[1], "line") != 0)) {
        std::fprintf(stderr, "usage: quelfin-stress-gen lines|line SIZE\n");
        return 2;
    }
    const bool lines = std::strcmp(argv[1], "lines") == 0;
    char* end = nullptr;
    std::uint64_t size = std::strtoull(argv[2], &end, 10);
    switch (*end) {
        case 'G':
            size <<= 10;
            [[fallthrough]];
        case 'M':
            size <<= 10;
            [[fallthrough]];
        case 'K':
            size <<= 10;
            break;
        default:
            break;
    }
    static const char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \t\t,,.";
    std::uint64_t state = 88172645463325252ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // One block of random text, written over and over; its length is no power of two, so that
    // lines fall differently across the reader's buffers on every round.
    std::vector<char> block((16u << 20) + 4093);
    std::uint64_t lineLeft = next() % 3001;
    for (char& c : block) {
        if (lines && lineLeft == 0) {
            c = '\n';
            lineLeft = next() % 3001;
        } else {
            c = kAlphabet[next() % (sizeof kAlphabet - 1)];
            --lineLeft;
        }
    }
    std::uint64_t left = size;
    while (left > 0) {
        std::size_t n = left < block.size() ? static_cast<std::size_t>(left) : block.size();
        if (n == left && lines) {
            block[n - 1] = '\n';  // the text ends with an LF
        }
        if (std::fwrite(block.data(), 1, n, stdout) != n) {
            return 1;
        }
        left -= n;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
