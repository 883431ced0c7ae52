#include "workspace/pieceoffsets.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "workspace/transform.h"

namespace quelfin {

void PieceOffsets::write(const unsigned char* data, std::size_t n) {
    std::size_t at = 0;
    while (at < n) {
        const void* lf = std::memchr(data + at, '\n', n - at);
        if (lf == nullptr) {
            break;
        }
        const auto end = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data);
        const bool crlf = end > 0 ? data[end - 1] == '\r' : lastWasCr_;
        endLine(position_ + end + 1, crlf);
        at = end + 1;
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
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec mtime, ctime;
    std::vector<std::uint64_t> offsets;
};

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::deque<Remembered>& remembered() {
    static std::deque<Remembered> files;
    return files;
}

}  // namespace

void rememberOffsets(const std::string& path, const struct stat& st,
                     std::vector<std::uint64_t> offsets) {
    auto& files = remembered();
    std::erase_if(files, [&](const Remembered& r) { return r.path == path; });
    if (!S_ISREG(st.st_mode)) {
        return;
    }
    if (offsets.empty()) {
        offsets.push_back(0);  // an empty file: its one offset, where nothing begins
    }
    files.push_back({path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim,
                     std::move(offsets)});
    if (files.size() > 4) {
        files.pop_front();
    }
}

const std::vector<std::uint64_t>* rememberedOffsets(const std::string& path,
                                                    const struct stat& st) {
    for (const Remembered& r : remembered()) {
        if (r.path == path && r.device == st.st_dev && r.inode == st.st_ino &&
            r.size == st.st_size && sameTime(r.mtime, st.st_mtim) &&
            sameTime(r.ctime, st.st_ctim)) {
            return &r.offsets;
        }
    }
    return nullptr;
}

}  // namespace quelfin
