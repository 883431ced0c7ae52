#pragma once
// The encodings of the text the conversions read.

namespace quelfin {

enum class TextEncoding {
    ShiftJis,  // code page 932: the only one today, and the one every rule is written for
};

}  // namespace quelfin
