/*
 * Code page 932 conversions go through convert, which runs one string through iconv and returns
 * the bytes with an error number; decodeCp932 and encodeCp932 reduce an error to nullopt, while
 * classifyCp932Byte tells EINVAL from the rest. UTF-32LE serves as the byte form on the iconv
 * side, packed and unpacked by hand. The two normalisation functions fetch an ICU instance and
 * share normalize, which goes through UTF-16.
 */
#include "unicodeoracle.h"

#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace quelfin::test {

namespace {

struct Result {
    std::string bytes;
    int error = 0;  // 0, EILSEQ or EINVAL
};

Result convert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to);
    }
    std::string input = in;
    // Four bytes per input byte cover the worst case, one single-byte character becoming one
    // UTF-32 unit; the 16 extra bytes keep the buffer non-empty for empty input.
    std::vector<char> output(in.size() * 4 + 16);
    char* inPtr = input.data();
    std::size_t inLeft = input.size();
    char* outPtr = output.data();
    std::size_t outLeft = output.size();
    Result r;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        // errno is read before iconv_close, which could overwrite it.
        r.error = errno;
    } else if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        r.error = errno;
    }
    iconv_close(cd);
    r.bytes.assign(output.data(), static_cast<std::size_t>(outPtr - output.data()));
    return r;
}

}  // namespace

std::optional<std::u32string> decodeCp932(const std::string& bytes) {
    Result r = convert("UTF-32LE", "CP932", bytes);
    if (r.error != 0) {
        return std::nullopt;
    }
    std::u32string text(r.bytes.size() / 4, U'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(r.bytes[4 * i + k]));
        };
        // The lowest byte comes first: 42 30 00 00 gives 0x3042.
        text[i] = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }
    return text;
}

std::optional<std::string> encodeCp932(const std::u32string& text) {
    std::string utf32;
    for (char32_t c : text) {
        for (int k = 0; k < 4; ++k) {
            utf32.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
        }
    }
    Result r = convert("CP932", "UTF-32LE", utf32);
    if (r.error != 0) {
        return std::nullopt;
    }
    return r.bytes;
}

static std::u32string normalize(const icu::Normalizer2* normalizer, UErrorCode status,
                                const std::u32string& text) {
    // The status of the instance lookup is checked here, before the pointer is used.
    if (U_FAILURE(status)) {
        throw std::runtime_error("no normalizer");
    }
    icu::UnicodeString in;
    for (char32_t c : text) {
        in.append(static_cast<UChar32>(c));
    }
    icu::UnicodeString out = normalizer->normalize(in, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("normalisation failed");
    }
    std::u32string result;
    // moveIndex32 steps by code point, so a surrogate pair advances i by 2 and is pushed once.
    for (int32_t i = 0; i < out.length(); i = out.moveIndex32(i, 1)) {
        result.push_back(static_cast<char32_t>(out.char32At(i)));
    }
    return result;
}

std::u32string nfkc(const std::u32string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    return normalize(normalizer, status, text);
}

std::u32string nfd(const std::u32string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
    return normalize(normalizer, status, text);
}

Cp932Byte classifyCp932Byte(unsigned char b) {
    Result r = convert("UTF-32LE", "CP932", std::string(1, static_cast<char>(b)));
    // A lone 0x82 ends here, since iconv reports EINVAL for input that stops inside a character.
    if (r.error == EINVAL) {
        return Cp932Byte::kIncomplete;
    }
    return r.error == 0 ? Cp932Byte::kCharacter : Cp932Byte::kInvalid;
}

}  // namespace quelfin::test
