#pragma once
// The pass stages as sinks, so that a chain of passes can run in one stream (the command-line
// tool) or from one work file to the other (the desktop program).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sink.h"
#include "engine/transform.h"

namespace quelfin {

// Line stage: takes the text as text-mode reading delivers it (LF line ends), cuts it into
// pieces of at most kPieceLimit bytes ending after an LF, hands them to the transform and passes
// the transform's output on. A lead byte that ends a piece cut by the limit (at a character
// boundary) is held back and handed over in front of the next piece; a lead byte that ends the
// input is handed over alone. Counts the pieces cut (not the joined ones), up to INT32_MAX.
// The pieces that lie whole in one write go to the transform in runs of about kRunBytes; a piece
// across writes is gathered first and handed over alone.
class LineStage : public Sink {
public:
    static constexpr std::size_t kRunBytes = 16 * 1024;

    LineStage(PieceTransform& transform, Sink& next);
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

    std::int32_t pieceCount() const { return pieces_; }

private:
    static constexpr std::size_t kMaxCuts = kRunBytes / (kPieceLimit - 1) + 4;

    // Hands the gathered piece (complete) to the transform; a lead byte it holds back starts the
    // next one.
    void emitGathered();
    // Hands the whole pieces of data[0..n), which starts a piece, to the transform and gathers
    // the unfinished one at the end.
    void cutRuns(const unsigned char* data, std::size_t n);
    void count(std::uint64_t pieces);

    PieceTransform& transform_;
    Sink& next_;
    // The current, unfinished piece when it started in an earlier write: used_ bytes, of which
    // the first is a lead byte held back from the piece before when leadFirst_.
    unsigned char piece_[kPieceLimit + 2];
    std::size_t used_ = 0;
    bool leadFirst_ = false;
    std::int32_t pieces_ = 0;
    std::uint64_t lineFeeds_[kRunBytes / 64];
    std::uint32_t cuts_[kMaxCuts];
};

// Block stage: cuts the raw bytes into blocks of kBlockSize (the last one shorter), transforms
// them in place and passes them on. The whole blocks of a write go to the transform together.
class BlockStage : public Sink {
public:
    BlockStage(BlockTransform& transform, Sink& next);
    void write(const unsigned char* data, std::size_t n) override;
    void writeOwned(unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    static constexpr std::size_t kRunBytes = 64 * kBlockSize;

    BlockTransform& transform_;
    Sink& next_;
    unsigned char block_[kBlockSize];
    std::size_t used_ = 0;
    std::vector<unsigned char> run_;  // whole blocks of a write that may not be changed
};

// True when the last byte of piece[0..n) is a lead byte that starts a character, walking from
// piece[0] (a lead byte takes the byte after it, every other byte stands alone).
bool endsWithLoneLead(const unsigned char* piece, std::size_t n);

}  // namespace quelfin
