#pragma once
// The naive reference of text mode and of the pieces, written from the rules alone as plain
// loops over the bytes: no buffers, no vectors, nothing taken from the engine, so that the
// engine's tests, the random differential tests and the fuzz properties hold it against the
// engine. Bytes is std::string or std::vector<unsigned char>.

#include <cstddef>
#include <vector>

namespace quelfin::test::naive {

// A text-mode read delivers a line up to and including its LF, or this many bytes.
inline constexpr std::size_t kPieceBytes = 318;

inline bool isLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Text-mode reading: each CR right before an LF is dropped; every other byte stays.
template <class Bytes>
Bytes textRead(const Bytes& raw) {
    Bytes text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        text.push_back(raw[i]);
    }
    return text;
}

// Text-mode writing: each LF becomes CR LF.
template <class Bytes>
Bytes textWrite(const Bytes& text) {
    Bytes raw;
    for (const auto b : text) {
        if (b == '\n') {
            raw.push_back('\r');
        }
        raw.push_back(b);
    }
    return raw;
}

// The pieces of a text as a text-mode read cuts them: from each position up to and including
// the next LF, but never more than kPieceBytes; at the end whatever is left.
template <class Bytes>
std::vector<Bytes> pieces(const Bytes& text) {
    std::vector<Bytes> out;
    Bytes piece;
    for (const auto b : text) {
        piece.push_back(b);
        if (b == '\n' || piece.size() == kPieceBytes) {
            out.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) {
        out.push_back(piece);
    }
    return out;
}

// What the line pass hands its transform: the pieces, where a piece cut by the limit whose last
// byte is a lead byte starting a character (walking from the first byte handed over, the held
// byte included) gives that byte to the front of the next piece; a held byte with no piece after
// it is handed over alone.
template <class Bytes>
std::vector<Bytes> transformCalls(const Bytes& text) {
    std::vector<Bytes> calls;
    Bytes held;
    for (const Bytes& piece : pieces(text)) {
        Bytes call = held;
        held.clear();
        call.insert(call.end(), piece.begin(), piece.end());
        if (piece.size() == kPieceBytes && piece.back() != '\n') {
            bool loneLead = false;
            for (std::size_t i = 0; i < call.size();
                 i += isLead(static_cast<unsigned char>(call[i])) ? 2u : 1u) {
                loneLead = isLead(static_cast<unsigned char>(call[i])) && i + 1 == call.size();
            }
            if (loneLead) {
                held.push_back(call.back());
                call.pop_back();
            }
        }
        calls.push_back(call);
    }
    if (!held.empty()) {
        calls.push_back(held);
    }
    return calls;
}

}  // namespace quelfin::test::naive
