#pragma once
// The pass stages as sinks, so that a chain of passes can run in one stream (the command-line
// tool) or from one work file to the other (the desktop program).

#include <cstddef>
#include <cstdint>

#include "workspace/platform/stream.h"
#include "workspace/transform.h"

namespace quelfin {

// Line stage: takes the text as text-mode reading delivers it (LF line ends), cuts it into
// pieces of at most kPieceLimit bytes ending after an LF, hands each to the transform and passes
// the transform's output on. A lead byte that ends a piece cut by the limit (at a character
// boundary) is held back and handed over in front of the next piece; a lead byte that ends the
// input is handed over alone. Counts the pieces cut (not the joined ones), up to INT32_MAX.
class LineStage : public Sink {
public:
    LineStage(PieceTransform& transform, Sink& next);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

    std::int32_t pieceCount() const { return pieces_; }

private:
    void emit(const unsigned char* piece, std::size_t n);

    PieceTransform& transform_;
    Sink& next_;
    unsigned char piece_[kPieceLimit + 2];
    std::size_t used_ = 0;   // bytes of the current, unfinished piece in piece_
    bool heldLead_ = false;  // piece_[0] is a held-back lead byte (not counted in used_)
    unsigned char lead_ = 0;
    std::int32_t pieces_ = 0;
};

// Block stage: cuts the raw bytes into blocks of kBlockSize (the last one shorter), transforms
// each in place and passes it on.
class BlockStage : public Sink {
public:
    BlockStage(BlockTransform& transform, Sink& next);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    BlockTransform& transform_;
    Sink& next_;
    unsigned char block_[kBlockSize];
    std::size_t used_ = 0;
};

// True when the last byte of piece[0..n) is a lead byte that starts a character, walking from
// piece[0] (a lead byte takes the byte after it, every other byte stands alone).
bool endsWithLoneLead(const unsigned char* piece, std::size_t n);

}  // namespace quelfin
