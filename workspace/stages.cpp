#include "workspace/stages.h"

#include <algorithm>
#include <cstring>

#include "workspace/workspace.h"

namespace quelfin {

namespace {

inline bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace

bool endsWithLoneLead(const unsigned char* piece, std::size_t n) {
    // A byte outside the lead-byte ranges ends a character, alone or as a trail byte, so the
    // bytes after the last such byte pair up from there: the last of them is a lone lead byte
    // when their count is odd. Looking back from the end touches only that run, not the piece.
    std::size_t run = 0;
    while (run < n && isLeadByte(piece[n - 1 - run])) {
        ++run;
    }
    return run % 2 == 1;
}

LineStage::LineStage(PieceTransform& transform, Sink& next) : transform_(transform), next_(next) {}

void LineStage::emit(const unsigned char* piece, std::size_t n) {
    saturatingIncrement(pieces_);
    unsigned char joined[kPieceLimit + 1];
    if (heldLead_) {
        // The lead byte held back from the previous piece goes in front of this one, so that
        // the transform sees the cut character whole.
        joined[0] = lead_;
        std::memcpy(joined + 1, piece, n);
        piece = joined;
        n += 1;
        heldLead_ = false;
    }
    if (piece[n - 1] != '\n' && n >= kPieceLimit && endsWithLoneLead(piece, n)) {
        lead_ = piece[n - 1];
        heldLead_ = true;
        --n;
    }
    transform_.convert(piece, n, next_);
}

void LineStage::write(const unsigned char* data, std::size_t n) {
    while (n > 0) {
        if (used_ == 0) {
            // Whole pieces straight from the input, without copying them.
            std::size_t limit = std::min(n, kPieceLimit);
            const void* lf = std::memchr(data, '\n', limit);
            if (lf != nullptr || limit == kPieceLimit) {
                std::size_t len =
                    lf != nullptr
                        ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data) + 1
                        : kPieceLimit;
                emit(data, len);
                data += len;
                n -= len;
                continue;
            }
            std::memcpy(piece_, data, n);
            used_ = n;
            return;
        }
        std::size_t limit = std::min(n, kPieceLimit - used_);
        const void* lf = std::memchr(data, '\n', limit);
        std::size_t take =
            lf != nullptr
                ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data) + 1
                : limit;
        std::memcpy(piece_ + used_, data, take);
        used_ += take;
        data += take;
        n -= take;
        if (lf != nullptr || used_ == kPieceLimit) {
            std::size_t len = used_;
            used_ = 0;
            emit(piece_, len);
        }
    }
}

void LineStage::finish() {
    if (used_ > 0) {
        std::size_t len = used_;
        used_ = 0;
        emit(piece_, len);
    }
    if (heldLead_) {
        // A lead byte that ends the input stands alone.
        heldLead_ = false;
        transform_.convert(&lead_, 1, next_);
    }
    next_.finish();
}

BlockStage::BlockStage(BlockTransform& transform, Sink& next)
    : transform_(transform), next_(next) {}

void BlockStage::write(const unsigned char* data, std::size_t n) {
    while (n > 0) {
        std::size_t take = std::min(n, kBlockSize - used_);
        std::memcpy(block_ + used_, data, take);
        used_ += take;
        data += take;
        n -= take;
        if (used_ == kBlockSize) {
            transform_.convert(block_, used_);
            next_.write(block_, used_);
            used_ = 0;
        }
    }
}

void BlockStage::finish() {
    if (used_ > 0) {
        transform_.convert(block_, used_);
        next_.write(block_, used_);
        used_ = 0;
    }
    next_.finish();
}

}  // namespace quelfin
