#include "fuzz/reference.h"

#include "text/sjis.h"

namespace quelfin::fuzz {

namespace {
constexpr std::size_t kLimit = 318;
}

bool isLead(unsigned char b) {
    return sjis::isLeadByte(b);
}

Bytes decodeText(const Bytes& raw) {
    Bytes text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        text.push_back(raw[i]);
    }
    return text;
}

Bytes encodeText(const Bytes& text) {
    Bytes raw;
    for (unsigned char b : text) {
        if (b == '\n') {
            raw.push_back('\r');
        }
        raw.push_back(b);
    }
    return raw;
}

std::vector<Bytes> cutPieces(const Bytes& text) {
    std::vector<Bytes> pieces;
    Bytes piece;
    for (unsigned char b : text) {
        piece.push_back(b);
        if (b == '\n' || piece.size() == kLimit) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

std::vector<Bytes> transformCalls(const Bytes& text) {
    std::vector<Bytes> calls;
    bool held = false;
    unsigned char heldByte = 0;
    for (const Bytes& piece : cutPieces(text)) {
        Bytes call;
        if (held) {
            call.push_back(heldByte);
            held = false;
        }
        call.insert(call.end(), piece.begin(), piece.end());
        if (piece.size() == kLimit && piece.back() != '\n') {
            // Walk the call from its first byte: does its last byte start a character?
            std::size_t i = 0;
            bool loneLead = false;
            while (i < call.size()) {
                if (isLead(call[i]) && i + 1 == call.size()) {
                    loneLead = true;
                }
                i += isLead(call[i]) ? 2u : 1u;
            }
            if (loneLead) {
                heldByte = call.back();
                held = true;
                call.pop_back();
            }
        }
        calls.push_back(call);
    }
    if (held) {
        calls.push_back(Bytes{heldByte});
    }
    return calls;
}

unsigned katakanaToHiragana(unsigned code) {
    if (code >= 0x8340 && code <= 0x837E) {
        return code - 0xA1;
    }
    if (code >= 0x8380 && code <= 0x8393) {
        return code - 0xA2;
    }
    return code;
}

unsigned hiraganaToKatakana(unsigned code) {
    if (code >= 0x829F && code <= 0x82DD) {
        return code + 0xA1;
    }
    if (code >= 0x82DE && code <= 0x82F1) {
        return code + 0xA2;
    }
    return code;
}

Bytes expandTabs(const Bytes& text, int width) {
    Bytes out;
    long long column = 0;
    for (unsigned char b : text) {
        if (b == '\t' && width >= 1) {
            long long spaces = width - column % width;
            out.insert(out.end(), static_cast<std::size_t>(spaces), ' ');
            column += spaces;
        } else {
            out.push_back(b);
            column = b == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

Bytes exchangeBytes(Bytes data, unsigned char from, unsigned char to) {
    for (unsigned char& b : data) {
        if (b == from) {
            b = to;
        }
    }
    return data;
}

unsigned char scrambleByte(unsigned char b, unsigned number, bool encrypt) {
    unsigned key = (number + 511) % 256;
    auto swap = [](unsigned v) {
        return static_cast<unsigned char>(((v & 0x0F) << 4) | ((v >> 4) & 0x0F));
    };
    return encrypt ? swap(b ^ key) : static_cast<unsigned char>(swap(b) ^ key);
}

}  // namespace quelfin::fuzz
