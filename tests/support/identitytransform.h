#pragma once
// A piece transform that changes nothing: a line pass that only cuts pieces, for the tests, the
// fuzz properties and the benchmarks of the line stage.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/sink.h"
#include "engine/transform.h"

namespace quelfin::test {

// Copies every piece unchanged.
class IdentityPieceTransform final : public PieceTransform {
public:
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        out.write(piece, n);
    }
    void convertRun(const unsigned char* text, std::size_t n, std::span<const std::uint32_t>,
                    Sink& out) override {
        out.write(text, n);
    }
};

}  // namespace quelfin::test
