#pragma once
// The bytes of a recovery file: the complete new content, then the record of the rewrite as text,
// the digests of every block's old and new bytes, and a footer that finds both from the end.

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/recovery.h"

namespace quelfin::recovery {

// The copy's blocks: one page, so that a write the kernel cuts short (a kill arriving during it)
// still ends at a block's edge.
constexpr std::uint64_t kBlock = 4096;
constexpr char kFooterMagic[8] = {'Q', 'L', 'F', 'N', 'R', 'W', '0', '2'};
constexpr std::size_t kFooterSize = 48;
constexpr std::size_t kTableChunk = 64 * 1024;
// The names of recovery files beside their file and in the state folder.
constexpr char kBesidePrefix[] = ".quelfin-recovery-";
constexpr char kStatePrefix[] = "recovery-";

// A path with its backslashes and line feeds escaped, for one line of text.
std::string escape(const std::string& path);
// The path an escaped text stands for.
std::string unescape(const std::string& text);
// Stores v at p in 8 bytes, the least significant first.
void put64(unsigned char* p, std::uint64_t v);
// The 8-byte value at p, the least significant first.
std::uint64_t get64(const unsigned char* p);
// The digests of a block's old and new bytes, chained over the table in chunks.
std::uint64_t chainDigest(std::uint64_t previous, const unsigned char* data, std::size_t n);
// The record's text: its header line, then a line for each field.
std::string formatText(const RewriteRecord& r);
// Reads the fields of a record's text into r; false when the text is none of ours or incomplete.
bool parseText(const std::string& text, RewriteRecord& r);
// The record at the end of the open recovery file fd (named path); nothing when it is none of
// ours or not whole.
std::optional<RewriteRecord> readRecordOf(int fd, const std::string& path);
// The record of the recovery file at path; nothing when it is none of ours or not whole.
std::optional<RewriteRecord> readRecordAt(const std::string& path);
// The record of a recovery file at path that is ours but holds no whole record, for the file
// open as target (-1: unknown).
std::optional<RewriteRecord> damagedRecord(const std::string& path, int target);
// Opens the record's recovery file with flags; FileError(Open) when it cannot be, or is another.
File openRecovery(const RewriteRecord& r, int flags);

// Reads the digest table of a record in chunks, checking it as a whole at its end.
class TableReader {
public:
    TableReader(File& recovery, const RewriteRecord& r) : file_(recovery), r_(r) {}
    // The digests of block k (in order); false when the table is damaged.
    bool next(std::uint64_t& oldDigest, std::uint64_t& newDigest) {
        if (pos_ == len_) {
            const std::uint64_t left = r_.tableLength - read_;
            if (left == 0) {
                return false;
            }
            buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kTableChunk)));
            len_ = file_.readAt(buffer_.data(), buffer_.size(), r_.tableOffset + read_);
            if (len_ != buffer_.size()) {
                return false;
            }
            chain_ = chainDigest(chain_, buffer_.data(), len_);
            read_ += len_;
            pos_ = 0;
        }
        oldDigest = get64(buffer_.data() + pos_);
        newDigest = get64(buffer_.data() + pos_ + 8);
        pos_ += 16;
        return true;
    }
    // True once every digest was read and the table is the one written.
    bool whole() const { return read_ == r_.tableLength && chain_ == r_.tableDigest; }

private:
    File& file_;
    const RewriteRecord& r_;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t read_ = 0;
    std::uint64_t chain_ = 0;
};

}  // namespace quelfin::recovery
