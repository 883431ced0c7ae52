#pragma once
// The one place the desktop program sounds the default beep, in a source of its own: the
// desktop program's tests link a counting one in its place, since the offscreen platform they
// run on has no sound.

namespace quelfin {

void systemBeep();

}  // namespace quelfin
