#include "platform/fileerror.h"

#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quelfin {

const char* fileOpName(FileOp op) {
    switch (op) {
        case FileOp::Open:
            return "open";
        case FileOp::Create:
            return "create";
        case FileOp::Read:
            return "read";
        case FileOp::Write:
            return "write";
        case FileOp::Sync:
            return "sync";
        case FileOp::Close:
            return "close";
        case FileOp::Rename:
            return "rename";
        case FileOp::Remove:
            return "remove";
        case FileOp::Lock:
            return "lock";
        case FileOp::Stat:
            return "stat";
    }
    return "access";
}

std::string quotedName(const std::string& name) {
    bool plain = true;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        plain = plain && b >= 0x20 && b != 0x7F && c != '\'';
    }
    if (plain) {
        return "'" + name + "'";
    }
    std::string out = "$'";
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    char octal[8];
                    std::snprintf(octal, sizeof octal, "\\%03o", b);
                    out += octal;
                } else {
                    out += c;
                }
        }
    }
    return out + "'";
}

namespace {

// Where the C library has no Japanese text (or no Japanese locale is installed): the errno
// values a file operation meets.
const char* ownJapaneseText(int error) {
    switch (error) {
        case EACCES:
            return "許可がありません";
        case EPERM:
            return "許可されていない操作です";
        case ENOENT:
            return "そのようなファイルやディレクトリはありません";
        case ENOTDIR:
            return "ディレクトリではありません";
        case EISDIR:
            return "ディレクトリです";
        case EEXIST:
            return "ファイルが存在します";
        case EBUSY:
            return "使用中です";
        case EAGAIN:
            return "一時的に利用できません";
        case ENOSPC:
            return "ディスクに空き領域がありません";
        case EDQUOT:
            return "ディスクの使用量制限を超えました";
        case EFBIG:
            return "ファイルが大きすぎます";
        case EROFS:
            return "読み込み専用のファイルシステムです";
        case EIO:
            return "入出力エラーです";
        case ELOOP:
            return "シンボリックリンクの階層が多すぎます";
        case ENAMETOOLONG:
            return "ファイル名が長すぎます";
        case EMFILE:
        case ENFILE:
            return "開いているファイルが多すぎます";
        case ETXTBSY:
            return "実行中のファイルです";
        case EPIPE:
            return "読み手がいなくなりました";
        case ENXIO:
            return "そのようなデバイスやアドレスはありません";
        case ESTALE:
            return "ファイルがもうありません";
        case EXDEV:
            return "別のファイルシステムにあります";
        case EINVAL:
            return "無効な引数です";
        default:
            return nullptr;
    }
}

std::string describe(FileOp op, const std::string& path, int error, FileProblem problem) {
    switch (problem) {
        case FileProblem::Changed:
            return quotedName(path) + " changed while it was read; it is left as it is";
        case FileProblem::Unfinished:
            return quotedName(path) +
                   " has an interrupted rewrite; quelfin-convert --recover finishes it";
        case FileProblem::Stale:
            return quotedName(path) +
                   " changed after its rewrite was interrupted, or the recovery file is "
                   "damaged; it is left as it is";
        case FileProblem::None:
            break;
    }
    return std::string("cannot ") + fileOpName(op) + " " + quotedName(path) + ": " +
           std::strerror(error);
}

}  // namespace

FileError::FileError(FileOp op, std::string path, int error)
    : std::runtime_error(describe(op, path, error, FileProblem::None)),
      op_(op),
      path_(std::move(path)),
      error_(error) {}

FileError::FileError(FileOp op, std::string path, FileProblem problem)
    : std::runtime_error(describe(op, path, 0, problem)),
      op_(op),
      path_(std::move(path)),
      error_(0),
      problem_(problem) {}

std::string reasonInJapanese(int error) {
    if (error == ENOTSUP) {
        return "通常のファイルではありません";
    }
    static const locale_t japanese = ::newlocale(LC_ALL_MASK, "ja_JP.UTF-8", locale_t{});
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (japanese != locale_t{} && plain != locale_t{}) {
        const std::string text = ::strerror_l(error, japanese);
        if (text != ::strerror_l(error, plain)) {
            return text;
        }
    }
    if (const char* own = ownJapaneseText(error)) {
        return own;
    }
    return "エラー番号 " + std::to_string(error);
}

std::string FileError::reason() const {
    return std::strerror(error_);
}

}  // namespace quelfin
