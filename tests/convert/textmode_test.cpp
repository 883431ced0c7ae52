// Text-mode reading and writing as the conversion passes push text through them: in writes of any
// size into buffers of any size, around the 16 bytes that reading steps by.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/faultinject.h"
#include "platform/stream.h"
#include "support/bytes.h"

namespace quelfin::test {
namespace {

std::string naiveDecode(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) {
            out += raw[i];
        }
    }
    return out;
}

std::string naiveEncode(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Text with line ends now close together, now far apart: CR LF, LF, lone CR, CR CR LF.
std::string randomText(std::mt19937& rng, std::size_t n) {
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\n", "\r\n\r\n"};
    std::string s;
    while (s.size() < n) {
        s.append(rng() % 3 == 0 ? rng() % 4 : rng() % 200, static_cast<char>('a' + rng() % 26));
        s += kEnds[rng() % std::size(kEnds)];
    }
    s.resize(n);
    return s;
}

std::string pushed(Sink& head, const MemorySink& sink, const std::string& text, std::mt19937& rng) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t len = std::min<std::size_t>(text.size() - pos, 1 + rng() % 2000);
        head.write(data + pos, len);
        pos += len;
    }
    head.finish();
    return toString(sink.bytes);
}

TEST(TextMode, WritesOfAnySizeAgreeWithTheNaiveRules) {
    std::mt19937 rng(16);
    for (std::size_t buffer : {32u, 33u, 47u, 100u, 4096u, 256u * 1024u}) {
        SCOPED_TRACE(buffer);
        setIoBufferSize(buffer);
        for (int round = 0; round < 60; ++round) {
            const std::string text = randomText(rng, rng() % 5000);
            MemorySink decoded;
            TextDecoder decoder(decoded);
            ASSERT_EQ(toHex(pushed(decoder, decoded, text, rng)), toHex(naiveDecode(text)));
            MemorySink encoded;
            TextEncoder encoder(encoded);
            ASSERT_EQ(toHex(pushed(encoder, encoded, text, rng)), toHex(naiveEncode(text)));
        }
    }
    setIoBufferSize(256 * 1024);
}

}  // namespace
}  // namespace quelfin::test
