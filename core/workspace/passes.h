#pragma once
// The two skeletons every conversion of the desktop program runs in, from the newest work file
// into the other one.

#include "workspace/shell.h"
#include "workspace/transform.h"

namespace quelfin {

// The line pass: exchanges the work-file names, reads the other work file in text mode piece by
// piece, writes each transformed piece to the current work file in text mode, marks the
// workspace converted and not saved and repaints the view. With recountConv, g_nLineCountConv
// becomes the number of pieces read. On a file failure the output is removed, the names are
// exchanged back, flags and counters keep their values, the failure is reported and nothing is
// repainted. Returns true on success.
bool runLinePass(Shell& shell, PieceTransform& transform, bool recountConv = false);

// The block pass: as the line pass, untranslated, in blocks of kBlockSize bytes.
bool runBlockPass(Shell& shell, BlockTransform& transform);

}  // namespace quelfin
