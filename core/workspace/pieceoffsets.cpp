// The offsets of the pieces. The line feeds are found 64 bytes at a time with the vector
// instructions of the processor (compiled for each instruction set below); only the first line
// that ends in a block of 64 bytes can be longer than one piece, so the others are counted
// together unless a multiple of the stride falls among them.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "workspace/pieceoffsets.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "text/bytemask-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

void lineFeedsOf(const unsigned char* text, std::size_t n, std::uint64_t* masks) {
    byteMasks(text, n, '\n', masks);
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>
#include <bit>
#include <deque>

#include "engine/transform.h"
#include "workspace/pieceoffsets.h"

namespace quelfin {

HWY_EXPORT(lineFeedsOf);

void PieceOffsets::write(const unsigned char* data, std::size_t n) {
    constexpr std::size_t kRun = 16 * 1024;
    std::uint64_t masks[kRun / 64];
    const auto lineFeeds = HWY_DYNAMIC_DISPATCH(lineFeedsOf);
    for (std::size_t run = 0; run < n; run += kRun) {
        const std::size_t length = std::min(kRun, n - run);
        lineFeeds(data + run, length, masks);
        for (std::size_t b = 0; b < (length + 63) / 64; ++b) {
            std::uint64_t mask = masks[b];
            if (mask == 0) {
                continue;
            }
            const std::size_t block = run + 64 * b;  // of data
            const std::size_t first = block + static_cast<std::size_t>(std::countr_zero(mask));
            const bool crlf = first > 0 ? data[first - 1] == '\r' : lastWasCr_;
            endLine(position_ + first + 1, crlf);
            mask &= mask - 1;
            if (mask == 0) {
                continue;
            }
            // Lines of fewer than 64 bytes: one piece each.
            const auto lines = static_cast<std::uint64_t>(std::popcount(mask));
            if ((kStride - pieces_ % kStride) % kStride >= lines) {
                pieces_ += lines;
                lineStart_ =
                    position_ + block + 64 - static_cast<std::size_t>(std::countl_zero(mask));
                continue;
            }
            for (; mask != 0; mask &= mask - 1) {
                endLine(position_ + block + static_cast<std::size_t>(std::countr_zero(mask)) + 1,
                        false);
            }
        }
    }
    if (n > 0) {
        lastWasCr_ = data[n - 1] == '\r';
    }
    position_ += n;
    if (next_ != nullptr) {
        next_->write(data, n);
    }
}

void PieceOffsets::finish() {
    if (position_ > lineStart_) {
        endLine(position_, false);
    }
    if (next_ != nullptr) {
        next_->finish();
    }
}

// The line from lineStart_ up to end (its LF included, if it has one).
void PieceOffsets::endLine(std::uint64_t end, bool crlf) {
    const std::uint64_t text = end - lineStart_ - (crlf ? 1 : 0);
    const std::uint64_t count = (text + kPieceLimit - 1) / kPieceLimit;
    // The first piece of the line whose number is a multiple of the stride, then every stride.
    std::uint64_t k = (kStride - pieces_ % kStride) % kStride;
    for (; k < count; k += kStride) {
        offsets_.push_back(lineStart_ + k * kPieceLimit);
    }
    pieces_ += count;
    lineStart_ = end;
}

namespace {

struct Remembered {
    std::string path;
    FileIdentity file;
    std::vector<std::uint64_t> offsets;
};

std::deque<Remembered>& remembered() {
    static std::deque<Remembered> files;
    return files;
}

}  // namespace

void rememberOffsets(const std::string& path, const FileIdentity& file,
                     std::vector<std::uint64_t> offsets) {
    auto& files = remembered();
    std::erase_if(files, [&](const Remembered& r) { return r.path == path; });
    if (!file.regular) {
        return;
    }
    if (offsets.empty()) {
        offsets.push_back(0);  // an empty file: its one offset, where nothing begins
    }
    files.push_back({path, file, std::move(offsets)});
    if (files.size() > 4) {
        files.pop_front();
    }
}

const std::vector<std::uint64_t>* rememberedOffsets(const std::string& path,
                                                    const FileIdentity& file) {
    for (const Remembered& r : remembered()) {
        if (r.path == path && r.file == file) {
            return &r.offsets;
        }
    }
    return nullptr;
}

}  // namespace quelfin

#endif  // HWY_ONCE
