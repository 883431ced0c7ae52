#pragma once
// The shape the width and the symbol conversions share: each character looked up in a table the
// options built, over the character walk; a run of pieces converted stretch by stretch between
// the pieces cut without an LF, where no character reaches across.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/transform.h"

namespace quelfin {

class TableTransform : public PieceTransform {
public:
    void convert(const unsigned char* piece, std::size_t n, Sink& out) final;
    void convertRun(const unsigned char* text, std::size_t n, std::span<const std::uint32_t> cuts,
                    Sink& out) final;

protected:
    // True when the table changes no character at all.
    virtual bool changesNothing() const = 0;
    // Converts text[0..n) into out (room for 2 * n + 64 bytes) and returns the end of the
    // output, or nullptr when no character of the text changes.
    virtual unsigned char* convertText(const unsigned char* text, std::size_t n,
                                       unsigned char* out) = 0;

private:
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
