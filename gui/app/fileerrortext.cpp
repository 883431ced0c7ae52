/*
 * Turns a FileError and the name to show for its file into one Japanese sentence. fileErrorText
 * joins the name, a space and a phrase that opens with a particle, so the name becomes the
 * sentence's subject or object. If the error carries a problem the sentence ends there; otherwise
 * reasonInJapanese adds the cause after a colon. The cause comes from the C library, then from
 * ownJapaneseText, then as a bare number, except that ENOTSUP goes straight to our own text.
 */
#include "app/fileerrortext.h"

#include <locale.h>

#include <cerrno>
#include <cstring>

namespace quelfin {

namespace {

// Ours, where the C library has no Japanese text (or no Japanese locale is installed), or where
// its text calls a folder a ディレクトリ: the errno values a file operation meets.
const char* ownJapaneseText(int error) {
    // A number without a case gives nullptr, so callers test the result. The ENOTSUP case has to
    // stay, because reasonInJapanese uses its text untested. On Linux EAGAIN equals EWOULDBLOCK
    // and ENOTSUP equals EOPNOTSUPP, so a case for the other name would be a duplicate and not
    // compile.
    switch (error) {
        case EACCES:
            return "許可がありません";
        case EPERM:
            return "許可されていない操作です";
        case ENOENT:
            return "そのようなファイルやフォルダーはありません";
        case ENOTDIR:
            return "フォルダーではありません";
        case EISDIR:
            return "フォルダーです";
        case ENOTEMPTY:
            return "フォルダーは空ではありません";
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
        case ENOTSUP:
            return "通常のファイルではありません";
        default:
            return nullptr;
    }
}

// What failed, as the words after the file's name.
QString failureText(const FileError& error) {
    // There is no default, so a compiler can warn when a new FileOp has no case; a value outside
    // the list gets the general phrase at the end.
    switch (error.op()) {
        case FileOp::Open:
            return error.existingTarget() ? QStringLiteral("を上書きできません")
                                          : QStringLiteral("を開けません");
        case FileOp::Create:
            return error.existingTarget() ? QStringLiteral("を上書きできません")
                                          : QStringLiteral("を作成できません");
        case FileOp::Read:
            return QStringLiteral("を読み込めません");
        case FileOp::Write:
            return QStringLiteral("に書き込めません");
        case FileOp::Sync:
            return QStringLiteral("をディスクに書き出せません");
        case FileOp::Close:
            return QStringLiteral("を閉じられません");
        case FileOp::Rename:
            return QStringLiteral("を置き換えられません");
        case FileOp::Remove:
            return QStringLiteral("を削除できません");
        case FileOp::Lock:
            return QStringLiteral("は使用中です");
        case FileOp::Stat:
            return QStringLiteral("の情報を取得できません");
    }
    return QStringLiteral("を処理できません");
}

// What is wrong with the file when no call failed, as the words after its name.
QString problemText(FileProblem problem) {
    switch (problem) {
        case FileProblem::Changed:
            return QStringLiteral("は読み込み中に変更されました");
        case FileProblem::Unfinished:
            return QStringLiteral(
                "の書き換えが中断されています。quelfin-convert --recover で完了できます。");
        case FileProblem::Stale:
            return QStringLiteral(
                "は書き換えが中断された後で変更されています。ファイルはそのままです。");
        case FileProblem::None:
            break;
    }
    return {};
}

}  // namespace

QString reasonInJapanese(int error) {
    // Handled before the locales are tried, since the library's text would speak of an unsupported
    // operation and not of the kind of file.
    if (error == ENOTSUP) {
        return QString::fromUtf8(ownJapaneseText(error));
    }
    // Both locales are made on the first call and kept for the life of the program. newlocale
    // gives a zero locale when ja_JP.UTF-8 is not installed. Passing them to strerror_l leaves the
    // program's own locale alone.
    static const locale_t japanese = ::newlocale(LC_ALL_MASK, "ja_JP.UTF-8", locale_t{});
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (japanese != locale_t{} && plain != locale_t{}) {
        const QString text = QString::fromUtf8(::strerror_l(error, japanese));
        // Without the Japanese message catalogue strerror_l falls back to the untranslated text
        // even in the Japanese locale, so equality with the "C" text means there is no
        // translation. For ENOENT both calls then give the same English words, and our own text is
        // used.
        if (text != QString::fromUtf8(::strerror_l(error, plain)) &&
            !text.contains(QStringLiteral("ディレクトリ"))) {
            return text;
        }
    }
    if (const char* own = ownJapaneseText(error)) {
        return QString::fromUtf8(own);
    }
    return QStringLiteral("エラー番号 %1").arg(error);
}

QString fileErrorText(const FileError& error, const QString& shown) {
    // A problem takes precedence: the operation and the error number are then left out of the
    // sentence.
    if (error.problem() != FileProblem::None) {
        return shown + u' ' + problemText(error.problem());
    }
    return shown + u' ' + failureText(error) + QStringLiteral(": ") +
           reasonInJapanese(error.error());
}

}  // namespace quelfin
