// The line and block stages. The line feeds that end the pieces are found 64 bytes at a time
// with the vector instructions of the processor (compiled for each instruction set below).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/stages.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "text/bytemask-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

// The LFs of text[0..n) as masks of 64 bytes (byteMasks); returns their number.
std::uint64_t lineFeedMasks(const unsigned char* text, std::size_t n, std::uint64_t* masks) {
    byteMasks(text, n, '\n', masks);
    std::uint64_t count = 0;
    for (std::size_t b = 0; b < (n + 63) / 64; ++b) {
        count += hwy::PopCount(masks[b]);
    }
    return count;
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/stages.h"
#include "text/sjis.h"

namespace quelfin {

HWY_EXPORT(lineFeedMasks);

using sjis::isLeadByte;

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

void LineStage::count(std::uint64_t pieces) {
    const auto total = static_cast<std::uint64_t>(pieces_) + pieces;
    pieces_ = static_cast<std::int32_t>(std::min<std::uint64_t>(total, INT32_MAX));
}

void LineStage::emitGathered() {
    count(1);
    std::size_t n = used_;
    used_ = 0;
    leadFirst_ = false;
    const bool hold = piece_[n - 1] != '\n' && n >= kPieceLimit && endsWithLoneLead(piece_, n);
    if (hold) {
        --n;
    }
    transform_.convert(piece_, n, next_);
    if (hold) {
        // The lead byte goes in front of the next piece, so that the transform sees the cut
        // character whole.
        piece_[0] = piece_[n];
        used_ = 1;
        leadFirst_ = true;
    }
}

void LineStage::write(const unsigned char* data, std::size_t n) {
    while (used_ > 0 && n > 0) {
        const std::size_t limit = kPieceLimit + (leadFirst_ ? 1 : 0);
        const std::size_t room = std::min(n, limit - used_);
        const void* lf = std::memchr(data, '\n', room);
        const std::size_t take =
            lf != nullptr
                ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data) + 1
                : room;
        std::memcpy(piece_ + used_, data, take);
        used_ += take;
        data += take;
        n -= take;
        if (lf == nullptr && used_ < limit) {
            return;  // all of data taken, the piece goes on in the next write
        }
        emitGathered();
    }
    if (n > 0) {
        cutRuns(data, n);
    }
}

void LineStage::cutRuns(const unsigned char* data, std::size_t n) {
    // pos is where the current piece starts, limit its longest length (one more when it starts
    // with a held-back lead byte). A 64-byte block whose first LF lies within the limit ends
    // pieces at each of its LFs, which are less than the limit apart; where no LF lies within
    // the limit, the piece is cut there.
    std::size_t pos = 0;
    std::size_t limit = kPieceLimit;
    std::size_t runStart = 0;
    std::size_t cutCount = 0;
    std::uint64_t pieces = 0;
    auto handOver = [&] {
        if (pos > runStart) {
            transform_.convertRun(data + runStart, pos - runStart,
                                  std::span<const std::uint32_t>(cuts_, cutCount), next_);
        }
        runStart = pos;
        cutCount = 0;
    };
    const auto lineFeeds = HWY_DYNAMIC_DISPATCH(lineFeedMasks);
    for (std::size_t chunk = 0; chunk < n; chunk += kRunBytes) {
        const std::size_t chunkEnd = std::min(n, chunk + kRunBytes);
        pieces += lineFeeds(data + chunk, chunkEnd - chunk, lineFeeds_);
        for (std::size_t b = chunk; b < chunkEnd; b += 64) {
            const std::uint64_t m = lineFeeds_[(b - chunk) / 64];
            const std::size_t blockEnd = std::min(chunkEnd, b + 64);
            const std::size_t firstLf = m != 0 ? b + static_cast<std::size_t>(std::countr_zero(m))
                                               : blockEnd + kPieceLimit + 1;
            while (pos + limit <= std::min(firstLf, blockEnd)) {
                // No LF within the limit: the piece is cut there, or before a lone lead byte
                // at its end, which then starts the next piece.
                std::size_t end = pos + limit;
                const bool hold = endsWithLoneLead(data + pos, limit);
                end -= hold ? 1 : 0;
                if (cutCount == kMaxCuts) {
                    handOver();
                }
                cuts_[cutCount++] = static_cast<std::uint32_t>(end - runStart);
                ++pieces;
                pos = end;
                limit = kPieceLimit + (hold ? 1 : 0);
            }
            if (m != 0) {
                // A piece ends at each LF (counted above).
                pos = b + 64 - static_cast<std::size_t>(std::countl_zero(m));
                limit = kPieceLimit;
            }
            if (pos - runStart >= kRunBytes) {
                handOver();
            }
        }
    }
    handOver();
    count(pieces);
    // The unfinished piece waits for the next write.
    used_ = n - pos;
    leadFirst_ = limit > kPieceLimit;
    std::memcpy(piece_, data + pos, used_);
}

void LineStage::finish() {
    if (leadFirst_ && used_ == 1) {
        // A lead byte that ends the input stands alone.
        used_ = 0;
        leadFirst_ = false;
        transform_.convert(piece_, 1, next_);
    } else if (used_ > 0) {
        emitGathered();
        if (used_ > 0) {
            used_ = 0;
            leadFirst_ = false;
            transform_.convert(piece_, 1, next_);
        }
    }
    next_.finish();
}

BlockStage::BlockStage(BlockTransform& transform, Sink& next)
    : transform_(transform), next_(next) {}

void BlockStage::write(const unsigned char* data, std::size_t n) {
    // The whole blocks are copied, a run at a time, so that they can be rewritten in place.
    while (n > 0) {
        if (used_ > 0 || n < kBlockSize) {
            const std::size_t take = std::min(n, kBlockSize - used_);
            std::memcpy(block_ + used_, data, take);
            used_ += take;
            data += take;
            n -= take;
            if (used_ == kBlockSize) {
                transform_.convert(block_, used_);
                next_.write(block_, used_);
                used_ = 0;
            }
            continue;
        }
        const std::size_t take = std::min(n - n % kBlockSize, kRunBytes);
        run_.resize(kRunBytes);
        std::memcpy(run_.data(), data, take);
        transform_.convertBlocks(run_.data(), take);
        next_.writeOwned(run_.data(), take);
        data += take;
        n -= take;
    }
}

void BlockStage::writeOwned(unsigned char* data, std::size_t n) {
    if (used_ > 0) {
        const std::size_t take = std::min(n, kBlockSize - used_);
        write(data, take);
        data += take;
        n -= take;
    }
    const std::size_t whole = n - n % kBlockSize;
    if (whole > 0) {
        transform_.convertBlocks(data, whole);
        next_.writeOwned(data, whole);
    }
    if (n > whole) {
        write(data + whole, n - whole);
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

#endif  // HWY_ONCE
