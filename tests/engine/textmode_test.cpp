// Text-mode reading and writing as the conversion passes push text through them: in writes of any
// size into buffers of any size, around the 16 bytes that reading steps by, under every
// instruction set of the vector code, against the naive reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/textmode.h"
#include "platform/faultinject.h"
#include "support/bytes.h"
#include "support/naivetext.h"
#include "support/targets.h"

namespace quelfin::test {
namespace {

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
            TextDecoder decoder(decoded, LineEnds::CrLf);
            ASSERT_EQ(toHex(pushed(decoder, decoded, text, rng)), toHex(naive::textRead(text)));
            MemorySink encoded;
            TextEncoder encoder(encoded, LineEnds::CrLf);
            ASSERT_EQ(toHex(pushed(encoder, encoded, text, rng)), toHex(naive::textWrite(text)));
        }
    }
    setIoBufferSize(256 * 1024);
}

// Hands a text on in writes of random sizes, as borrowed bytes or as bytes given up.
void writeInParts(Sink& sink, const std::string& text, std::mt19937& rng, bool owned) {
    std::string copy = text;
    auto* bytes = reinterpret_cast<unsigned char*>(copy.data());
    for (std::size_t pos = 0; pos < copy.size();) {
        const std::size_t n = std::min(copy.size() - pos, std::size_t{1} + rng() % 700);
        if (owned) {
            sink.writeOwned(bytes + pos, n);
        } else {
            sink.write(bytes + pos, n);
        }
        pos += n;
    }
    sink.finish();
}

// Text-mode reading, writing, and both in one (the raw head of quelfin-convert), against the
// naive loops: lines ends from none to one every byte, CR LF pairs and lone CRs across the
// writes, under every instruction set of the vector code.
TEST(TextMode, TranslationAgreesWithTheNaiveLoops) {
    test::forEachTestedTarget([](const std::string& target) {
        SCOPED_TRACE(target);
        std::mt19937 rng(404);
        for (int round = 0; round < 300; ++round) {
            const std::size_t density = 1 + rng() % 64;  // one line end in about so many bytes
            std::string raw(rng() % 3000, 'a');
            for (char& c : raw) {
                const auto r = static_cast<std::uint32_t>(rng());
                c = r % density != 0 ? "a\x82\t"[r / density % 3] : "\r\n\n"[r / density % 3];
            }
            SCOPED_TRACE(toHex(raw));
            const bool owned = round % 2 == 1;
            MemorySink decoded;
            TextDecoder decoder(decoded, LineEnds::CrLf);
            writeInParts(decoder, raw, rng, owned);
            ASSERT_EQ(toHex(toString(decoded.bytes)), toHex(naive::textRead(raw)));
            MemorySink encoded;
            TextEncoder encoder(encoded, LineEnds::CrLf);
            writeInParts(encoder, raw, rng, owned);
            ASSERT_EQ(toHex(toString(encoded.bytes)), toHex(naive::textWrite(raw)));
            MemorySink both;
            CrLfNormalizer normalizer(both, LineEnds::CrLf);
            writeInParts(normalizer, raw, rng, owned);
            ASSERT_EQ(toHex(toString(both.bytes)), toHex(naive::textWrite(naive::textRead(raw))));
            EXPECT_TRUE(decoded.finished && encoded.finished && both.finished);
        }
    });
}

}  // namespace
}  // namespace quelfin::test
