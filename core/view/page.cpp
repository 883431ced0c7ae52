/*
 * Prepares what the view paints: preparePaint picks the shown file and its top piece, sizes the
 * page and has PieceIndex::read fetch the pieces. That read resumes from a stored raw offset near
 * the wanted piece and lets RawPieceScanner cut onward, recording further offsets as it goes.
 * readPiecesFromStart gets pieces without offsets, through the text decoder and PieceCutter, so
 * both cutters must agree on where a piece ends. rowText and layoutRow then turn a piece into
 * positioned runs of text.
 */
#include "view/page.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/textmode.h"
#include "engine/transform.h"
#include "platform/file.h"
#include "platform/stream.h"
#include "workspace/pieceoffsets.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin {

// PieceIndex::read copies remembered offsets unchanged into its own list, where slot i belongs to
// piece i * kStride. Different strides would make it start at the wrong piece.
static_assert(PieceIndex::kStride == PieceOffsets::kStride);

// Whole rows at the last paint with a file open; onViewLastLine subtracts it from the piece count.
std::int32_t g_nLinesPerPage = 0;
std::int32_t g_nTabStopPixels = 0;

std::string bottomLineText(std::int32_t count) {
    return "Bottom Line=" + std::to_string(count);
}

std::string topLineText(std::int32_t top) {
    return "Top Line=" + std::to_string(top);
}

// Returns a reference because the navigation commands assign through it. Only the value 1 selects
// the converted file, and the line count and path below must use the same test to stay in step.
std::int32_t& shownTopLine() {
    return g_bShowConverted == 1 ? g_nTopLineConv : g_nTopLineSrc;
}

std::int32_t shownLineCount() {
    return g_bShowConverted == 1 ? g_nLineCountConv : g_nLineCountSrc;
}

const std::string& shownFilePath() {
    return g_bShowConverted == 1 ? g_strCurWorkFile : g_strSourcePath;
}

// A partly visible row is not counted here; preparePaint asks for one extra piece to cover it.
std::int32_t linesPerPage(std::int64_t clientHeight) {
    std::int64_t rows = clientHeight / kRowPixels;
    if (rows <= 0) {
        return 0;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(rows, INT32_MAX));
}

// The product is formed in 64 bits and clamped, so an extreme width cannot overflow. Zero and
// negative results are left as they are, since layoutRow handles a stop below 1.
std::int32_t tabStopPixels(std::int32_t tabWidth) {
    std::int64_t pixels = std::int64_t{tabWidth} * kCellPixels;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(pixels, INT32_MIN, INT32_MAX));
}

// Text ends at the first NUL, or else before one closing LF: "ab\0cd\n" gives "ab" and "ab\n"
// gives "ab".
std::string_view rowText(std::string_view piece) {
    std::size_t nul = piece.find('\0');
    if (nul != std::string_view::npos) {
        return piece.substr(0, nul);
    }
    if (!piece.empty() && piece.back() == '\n') {
        piece.remove_suffix(1);
    }
    return piece;
}

// Splits the row at its tabs into runs, given as a pixel position and a byte range of row, with
// each byte one cell wide. x changes only at a tab or at the end, so a run that starts left of
// clipRight is kept whole even if it reaches past it. Adjacent tabs leave no empty run between
// them.
std::vector<RowRun> layoutRow(std::string_view row, std::int32_t tabStop, std::int64_t clipRight) {
    std::vector<RowRun> runs;
    std::int64_t x = 0;
    std::size_t begin = 0;
    auto close = [&](std::size_t end) {
        if (end > begin && x < clipRight) {
            runs.push_back({x, begin, end});
        }
        x += static_cast<std::int64_t>(end - begin) * kCellPixels;
    };
    for (std::size_t i = 0; i < row.size() && x < clipRight; ++i) {
        if (row[i] != '\t') {
            continue;
        }
        close(i);
        // Moves to the next stop strictly right of x: with stops every 64 pixels, 40 goes to 64
        // and 64 goes to 128. A stop below 1 would divide by zero or move backwards, so the tab
        // then takes one cell.
        x = tabStop < 1 ? x + kCellPixels : (x / tabStop + 1) * tabStop;
        begin = i + 1;
    }
    if (x < clipRight) {
        close(row.size());
    }
    return runs;
}

namespace {

// Cuts the text-mode stream into pieces as the workspace's reading does.
class PieceCutter : public Sink {
public:
    explicit PieceCutter(std::function<void(const unsigned char*, std::size_t)> piece)
        : piece_(std::move(piece)) {}

    // A piece ends after an LF or at kPieceLimit bytes, whichever comes first, and may span
    // several calls. A first write of 400 bytes without an LF emits 318 and keeps 82 buffered.
    // Because a full buffer is emitted at once, there is room for at least one byte at the top of
    // the loop, so it always advances.
    void write(const unsigned char* data, std::size_t n) override {
        while (n > 0) {
            std::size_t room = kPieceLimit - used_;
            std::size_t take = std::min(n, room);
            const void* lf = std::memchr(data, '\n', take);
            if (lf != nullptr) {
                take = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data) + 1;
            }
            std::memcpy(buffer_ + used_, data, take);
            used_ += take;
            data += take;
            n -= take;
            if (lf != nullptr || used_ == kPieceLimit) {
                emit();
            }
        }
    }
    // Hands over a last piece that has no LF; input ending in an LF leaves nothing buffered and
    // adds no empty piece.
    void finish() override { emit(); }

private:
    void emit() {
        if (used_ > 0) {
            // The callback must copy what it wants to keep, as the next piece overwrites the
            // buffer.
            piece_(buffer_, used_);
            used_ = 0;
        }
    }

    std::function<void(const unsigned char*, std::size_t)> piece_;
    unsigned char buffer_[kPieceLimit];
    std::size_t used_ = 0;
};

// Cuts pieces straight from the raw bytes, keeping the raw offset where each begins. The same
// cut as text-mode reading followed by PieceCutter: only a CR right before an LF is dropped, and
// since an LF ends a piece, only the last two raw bytes of a piece can be such a pair.
class RawPieceScanner {
public:
    // The longest raw stretch a piece can take: 317 bytes and a CR LF pair.
    static constexpr std::size_t kWindow = kPieceLimit + 1;

    // The file must already stand at offset, because the scanner only reads forward and uses
    // offset just for its arithmetic. Two windows of buffer guarantee free space at each refill,
    // so a read is never asked for zero bytes and a zero result can mean the end.
    RawPieceScanner(File& file, std::uint64_t offset)
        : file_(file), buffer_(std::max<std::size_t>(ioBufferSize(), 2 * kWindow)), base_(offset) {}

    struct Piece {
        std::uint64_t offset;  // raw offset of its first byte
        const unsigned char* data;
        std::size_t rawLength;
        bool crlf;  // ends with CR LF, read as one LF
        std::size_t length() const { return crlf ? rawLength - 1 : rawLength; }
        std::string decoded() const {
            std::string s(reinterpret_cast<const char*>(data), length());
            if (crlf) {
                // The raw LF is left out by length(), so the CR before it becomes the LF: "ab\r\n"
                // yields "ab\n".
                s.back() = '\n';
            }
            return s;
        }
    };

    // The next piece, or false at the end of the file. The piece's bytes stay valid until the
    // next call.
    bool next(Piece& piece) {
        // A full window must be in view unless the file ends, or a CR LF cut by the buffer's edge
        // would be missed.
        if (len_ - pos_ < kWindow) {
            refill();
        }
        std::size_t avail = len_ - pos_;
        if (avail == 0) {
            return false;
        }
        const unsigned char* p = buffer_.data() + pos_;
        std::size_t look = std::min(avail, kWindow);
        std::size_t raw = std::min(avail, kPieceLimit);
        bool crlf = false;
        if (const void* lf = std::memchr(p, '\n', look)) {
            std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p);
            crlf = end > 0 && p[end - 1] == '\r';
            // The limit applies to the decoded length. With a limit of 318, CR LF at indexes 317
            // and 318 fits as 319 raw bytes, while an LF at index 318 without a CR does not fit
            // and starts the next piece.
            if (end + 1 - (crlf ? 1 : 0) <= kPieceLimit) {
                raw = end + 1;
            } else {
                crlf = false;
            }
        }
        piece = Piece{base_ + pos_, p, raw, crlf};
        pos_ += raw;
        return true;
    }

private:
    void refill() {
        if (eof_) {
            return;
        }
        // Unread bytes move to the front and base_ grows by the same amount, so base_ + pos_ still
        // names the same raw offset. This is what invalidates the previous piece's data.
        std::memmove(buffer_.data(), buffer_.data() + pos_, len_ - pos_);
        base_ += pos_;
        len_ -= pos_;
        pos_ = 0;
        // One read may return less than asked, so reading goes on until a window is filled or a
        // read returns nothing.
        while (len_ < kWindow && !eof_) {
            std::size_t n = file_.read(buffer_.data() + len_, buffer_.size() - len_);
            len_ += n;
            eof_ = n == 0;
        }
    }

    File& file_;
    std::vector<unsigned char> buffer_;
    std::uint64_t base_;  // raw offset of buffer_[0]
    std::size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
};

// Moves the position of a file just opened to offset by reading up to it.
std::uint64_t skipTo(File& file, std::uint64_t offset) {
    // A file shorter than offset is not moved; its size is returned, and the caller sees from the
    // smaller value that its offset is stale.
    const std::uint64_t size = file.identity().size;
    if (size < offset) {
        return size;
    }
    file.seek(offset);
    return offset;
}

File openShown(const std::string& path) {
    // The page only reads: it takes no lock, so it neither waits for nor blocks anyone.
    return File::open(path, OpenMode::Read, OpenOptions{.lock = false});
}

}  // namespace

PieceRead readPiecesFromStart(const std::string& path, std::int64_t first, std::size_t count) {
    PieceRead result;
    std::int64_t index = 0;
    PieceCutter cutter([&](const unsigned char* data, std::size_t n) {
        // Pieces outside the range are still counted, since a piece's number is known only by
        // cutting everything before it.
        if (index >= first && result.pieces.size() < count) {
            result.pieces.emplace_back(reinterpret_cast<const char*>(data), n);
        }
        ++index;
    });
    TextDecoder decoder(cutter, LineEnds::CrLf);
    try {
        File file = openShown(path);
        pump(file, decoder);
    } catch (const FileError&) {
        // Pieces gathered before the failure stay in the result.
        result.complete = false;
    }
    return result;
}

// Finds the file's entry or adds one, dropping the least recently used when the list is full. A
// new entry has no offsets and is untrusted, so read must fill it before use. The reference should
// not be kept across another call, which may erase entries.
PieceIndex::Entry& PieceIndex::entryFor(const std::string& path) {
    ++uses_;
    for (Entry& e : files_) {
        if (e.path == path) {
            e.lastUse = uses_;
            return e;
        }
    }
    if (files_.size() == kMaxFiles) {
        auto oldest = std::min_element(files_.begin(), files_.end(),
                                       [](auto& a, auto& b) { return a.lastUse < b.lastUse; });
        files_.erase(oldest);
    }
    files_.push_back(Entry{path, {}, false, {}, uses_});
    return files_.back();
}

// A file changed this recently could change again and keep an equal stamp, so its offsets are not
// trusted for later reads. A time in the future gives a negative age and counts as racy too.
bool PieceIndex::racy(const FileIdentity& file) const {
    std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::int64_t changed = std::max(file.modified, file.changed);
    return now - changed < racyWindow_.count();
}

PieceRead PieceIndex::read(const std::string& path, std::int64_t first, std::size_t count) {
    PieceRead result;
    File file;
    try {
        // Opened before entryFor, so a path that cannot be opened does not push out another file's
        // entry.
        file = openShown(path);
    } catch (const FileError&) {
        result.complete = false;
        return result;
    }
    Entry& entry = entryFor(path);
    try {
        const FileIdentity stamp = file.identity();
        if (!entry.trusted || !(entry.stamp == stamp)) {
            entry.stamp = stamp;
            if (const std::vector<std::uint64_t>* known = rememberedOffsets(path, stamp)) {
                // Taken from the file's bytes as the program wrote or read them whole.
                entry.trusted = true;
                entry.offsets = *known;
            } else {
                // A racy file is still read now, but its untrusted entry is rebuilt on the next
                // call.
                entry.trusted = !racy(stamp);
                entry.offsets.assign(1, 0);
            }
        }
        first = std::max<std::int64_t>(first, 0);
        // Starts at the nearest known slot at or before first. With three offsets known and first
        // in slot 5, scanning starts at slot 2 and records slots 3, 4 and 5 on the way.
        std::size_t slot = std::min<std::size_t>(static_cast<std::size_t>(first / kStride),
                                                 entry.offsets.size() - 1);
        std::uint64_t start = entry.offsets[slot];
        if (skipTo(file, start) < start) {
            // Shorter than it was: the file changed under an equal stamp.
            entry.trusted = false;
            entry.offsets.assign(1, 0);
            return read(path, first, count);
        }
        RawPieceScanner scanner(file, start);
        std::int64_t index = static_cast<std::int64_t>(slot) * kStride;
        RawPieceScanner::Piece piece;
        while (result.pieces.size() < count && scanner.next(piece)) {
            // Only the next missing slot is appended, which keeps the list in order and without
            // gaps when known pieces are scanned again.
            if (index % kStride == 0 &&
                static_cast<std::size_t>(index / kStride) == entry.offsets.size()) {
                entry.offsets.push_back(piece.offset);
            }
            if (index >= first) {
                // Copied here because the scanner's next call may overwrite the bytes.
                result.pieces.push_back(piece.decoded());
            }
            ++index;
        }
    } catch (const FileError&) {
        result.complete = false;
        entry.trusted = false;
        entry.offsets.assign(1, 0);
    }
    return result;
}

// The tab stop and both texts are set even with no file open, but g_nLinesPerPage then keeps its
// previous value.
PagePaint preparePaint(std::int64_t clientHeight, PieceIndex& index) {
    PagePaint paint;
    g_nTabStopPixels = tabStopPixels(g_nTabWidth);
    paint.bottomText = bottomLineText(shownLineCount());
    paint.topText = topLineText(shownTopLine());
    if (g_bFileOpen != 1) {
        return paint;
    }
    paint.draw = true;
    g_nLinesPerPage = linesPerPage(clientHeight);
    g_strScratch = shownFilePath();
    // The extra piece fills the partial row at the bottom. The cast comes before the addition, so
    // a page of INT32_MAX rows does not overflow.
    PieceRead read =
        index.read(g_strScratch, shownTopLine(), static_cast<std::size_t>(g_nLinesPerPage) + 1);
    paint.pieces = std::move(read.pieces);
    return paint;
}

}  // namespace quelfin
