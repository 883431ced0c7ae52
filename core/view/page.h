#pragma once
// The page of the view: which file it shows, the rows a paint draws, where the tab stops fall,
// the two status texts and the moves of the top piece. No drawing here: the view draws what
// these functions compute.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/identity.h"

namespace quelfin {

extern std::int32_t g_nLinesPerPage;   // whole rows in the view's height at the last paint
extern std::int32_t g_nTabStopPixels;  // distance between tab stops on screen, g_nTabWidth * 8

inline constexpr int kRowPixels = 16;  // rows are this far apart, whatever the font
inline constexpr int kCellPixels = 8;  // width of a one-byte character cell

// "Bottom Line=<count>" and "Top Line=<top>", the full number.
std::string bottomLineText(std::int32_t count);
std::string topLineText(std::int32_t top);

// The paging counters and the path of the file the view shows: the current work file while
// g_bShowConverted is 1, the source otherwise.
std::int32_t& shownTopLine();
std::int32_t shownLineCount();
const std::string& shownFilePath();

// Whole rows in a client height; 0 when none fits.
std::int32_t linesPerPage(std::int64_t clientHeight);
// tabWidth * 8, held in the 32-bit range.
std::int32_t tabStopPixels(std::int32_t tabWidth);

// The text a row draws of a piece: its bytes up to the first NUL, without an LF at its end.
std::string_view rowText(std::string_view piece);

// A run of bytes of a row without tabs, starting x pixels from the left edge.
struct RowRun {
    std::int64_t x = 0;
    std::size_t begin = 0, end = 0;
    bool operator==(const RowRun&) const = default;
};
// Lays a row out in cells of kCellPixels per byte; a tab moves to the next multiple of
// tabStop (a whole stop when already on one), or by one cell when tabStop is below 1. Runs
// that would start at or beyond clipRight are left out.
std::vector<RowRun> layoutRow(std::string_view row, std::int32_t tabStop,
                              std::int64_t clipRight = INT64_MAX);

// Pieces of a file as text-mode reading cuts them: CR LF read as LF, at most 318 bytes, ending
// after an LF when one comes first. complete is false when the file could not be opened or a
// read failed; pieces then holds those read before.
struct PieceRead {
    std::vector<std::string> pieces;
    bool complete = true;
};

// Reads pieces [first, first + count) of the file at path from its first byte, through the
// file layer's text decoding. The reference the index below must agree with.
PieceRead readPiecesFromStart(const std::string& path, std::int64_t first, std::size_t count);

// Reads the same pieces, but remembers the raw offset of every kStride-th piece of the files it
// has read, so that a page near the end of a large file is found without reading the file from
// its start. Before each read the file's device, inode, size and modification and change times
// are compared with those the offsets were taken from, and the offsets are thrown away when any
// differs. A file changed within racyWindow before the offsets were taken could change again
// without a new time stamp; its offsets are not kept.
class PieceIndex {
public:
    static constexpr std::int64_t kStride = 256;
    static constexpr std::size_t kMaxFiles = 4;

    explicit PieceIndex(std::chrono::nanoseconds racyWindow = std::chrono::seconds(2))
        : racyWindow_(racyWindow) {}

    PieceRead read(const std::string& path, std::int64_t first, std::size_t count);
    void clear() { files_.clear(); }

private:
    struct Entry {
        std::string path;
        FileIdentity stamp;
        bool trusted = false;
        std::vector<std::uint64_t> offsets;  // offsets[j]: raw offset of piece j * kStride
        std::uint64_t lastUse = 0;
    };

    Entry& entryFor(const std::string& path);
    bool racy(const FileIdentity& file) const;

    std::chrono::nanoseconds racyWindow_;
    std::vector<Entry> files_;
    std::uint64_t uses_ = 0;
};

// What one paint of the page shows, computed before anything is drawn.
struct PagePaint {
    std::string bottomText;           // status pane 1
    std::string topText;              // status pane 2
    bool draw = false;                // a source is open: rows are drawn
    std::vector<std::string> pieces;  // pieces top, top + 1, ... (rows 0 to g_nLinesPerPage)
};

// Sets g_nTabStopPixels, and while a source is open g_nLinesPerPage from clientHeight, and
// reads the rows of the shown file from its top piece on. A file that cannot be opened or read
// gives the rows read before the failure, without a message.
PagePaint preparePaint(std::int64_t clientHeight, PieceIndex& index);

}  // namespace quelfin
