#pragma once
// ID_FILE_CRYPT: scrambling or restoring any file chosen by the user under a number.

#include "workspace/shell.h"

namespace quelfin {

// The filter of the scrambling command's file dialog, the entry for all files first.
const FileFilter& cryptFileFilter();

// The whole dialogue: the Yes/No question, the file dialog, the number and mode dialog, the
// rewrite of the file under the wait cursor and the completion box. A cancel on the way is
// announced by a beep and a box; a file failure is reported and leaves the file untouched. It
// reads and changes no workspace state and does not repaint the view.
void onFileCrypt(Shell& shell);

}  // namespace quelfin
