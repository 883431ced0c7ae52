#pragma once
// The words of the desktop program's file error boxes: what failed on which file, and why, in
// Japanese. The file layer gives the operation, the file and the error number; this says them.

#include <QString>

#include "platform/fileerror.h"

namespace quelfin {

// The reason for error in Japanese: the C library's own Japanese text where it has one (the
// ja_JP.UTF-8 locale and its messages installed) and that text does not speak of a ディレクトリ,
// else a short text of ours, which always says フォルダー. ENOTSUP, which the file layer gives
// for a FIFO, device or socket where a regular file is needed, reads 「通常のファイルではありま
// せん」; an error number without a text reads 「エラー番号 N」.
QString reasonInJapanese(int error);

// The sentence of a failure's box: the name as the user chose it (shown), what could not be done
// and why, e.g. 「___WORK2.TMP を作成できません: 許可がありません」. An existing file that
// cannot be replaced says 上書きできません; a file that is not as the operation needs it (changed
// while it was read, an interrupted rewrite) says so, e.g. 「a.txt は読み込み中に変更されました」.
QString fileErrorText(const FileError& error, const QString& shown);

}  // namespace quelfin
