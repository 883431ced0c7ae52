#pragma once
// An independent source for the character tables: code page 932 decoded and encoded by glibc's
// iconv, and Unicode compatibility normalisation (NFKC) by ICU.

#include <optional>
#include <string>

namespace quelfin::test {

// The bytes as UTF-32 code points; nullopt when iconv finds no character or an incomplete one.
std::optional<std::u32string> decodeCp932(const std::string& bytes);
// The code points in code page 932; nullopt when one of them has no encoding there.
std::optional<std::string> encodeCp932(const std::u32string& text);
// NFKC and NFD of the code points.
std::u32string nfkc(const std::u32string& text);
std::u32string nfd(const std::u32string& text);

// Whether iconv calls the single byte b a character, the start of an incomplete one (a lead
// byte), or neither.
enum class Cp932Byte { kCharacter, kIncomplete, kInvalid };
Cp932Byte classifyCp932Byte(unsigned char b);

}  // namespace quelfin::test
