/*
 * Cuts CP932 bytes into segments for drawing, each holding either decoded text or a single byte
 * with empty text as a placeholder. decodeForDisplay splits the input at control bytes and gives
 * the stretches between them to Decoder, which calls iconv until a stretch is used up. Segments
 * come out in byte order and cover each input byte once, so a caller can place them by offset.
 */
#include "view/sjisdisplay.h"

#include <iconv.h>

#include <cerrno>

namespace quelfin {

namespace {

// None of these values can be the second byte of a CP932 character, so splitting at them never
// cuts a valid one in two.
bool isControl(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

class Decoder {
public:
    Decoder() : cd_(iconv_open("UTF-16LE", "CP932")) {}
    ~Decoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd_);
        }
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes bytes [begin, end) of row into segments.
    void decode(std::string_view row, std::size_t begin, std::size_t end,
                std::vector<DisplaySegment>& out) {
        std::size_t pos = begin;
        while (pos < end) {
            // Without a converter each byte becomes a placeholder, which keeps the row's width.
            if (cd_ == reinterpret_cast<iconv_t>(-1)) {
                out.push_back({pos, 1, {}});
                ++pos;
                continue;
            }
            char* in = const_cast<char*>(row.data() + pos);
            std::size_t inLeft = end - pos;
            char16_t buffer[2 * 320];
            char* outPtr = reinterpret_cast<char*>(buffer);
            std::size_t outLeft = sizeof buffer;
            // Returns the converter to its initial state, since one descriptor serves all
            // stretches and the retries after an error.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
            std::size_t done = static_cast<std::size_t>(in - (row.data() + pos));
            std::size_t units =
                static_cast<std::size_t>(reinterpret_cast<char16_t*>(outPtr) - buffer);
            // Also keeps what was converted before an error. A full buffer (E2BIG) ends up here,
            // and the loop goes on from the new pos.
            if (done > 0) {
                QString text = QString::fromUtf16(buffer, static_cast<qsizetype>(units));
                // The JIS X 0201 Roman characters of the one-byte codes 0x5C and 0x7E, which
                // the character model says these are: ¥ and ‾ (only one-byte codes decode to
                // U+005C and U+007E).
                text.replace(u'\\', QChar(0x00A5)).replace(u'~', QChar(0x203E));
                out.push_back({pos, done, std::move(text)});
                pos += done;
            }
            // pos now stands at the bad or incomplete byte. For 41 81, "A" is stored at offset 0,
            // then the lone lead byte gives a placeholder at 1.
            if (error == EILSEQ || error == EINVAL) {
                out.push_back({pos, 1, {}});
                ++pos;
            } else if (error != 0 && done == 0) {
                out.push_back({pos, 1, {}});  // anything else: never stall
                ++pos;
            }
        }
    }

private:
    iconv_t cd_;
};

}  // namespace

std::vector<DisplaySegment> decodeForDisplay(std::string_view bytes) {
    std::vector<DisplaySegment> segments;
    Decoder decoder;
    std::size_t begin = 0;
    // Goes one step past the last byte so that the final stretch is decoded too. The bytes 41 09
    // 42 give segments at 0, 1 and 2, the middle one a placeholder; empty input gives none.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !isControl(static_cast<unsigned char>(bytes[i]))) {
            continue;
        }
        decoder.decode(bytes, begin, i, segments);
        if (i < bytes.size()) {
            segments.push_back({i, 1, {}});
        }
        begin = i + 1;
    }
    return segments;
}

}  // namespace quelfin
