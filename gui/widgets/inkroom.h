#pragma once
// Room for the ink of a font's glyphs. A line box is the font's ascent plus its descent, but the
// glyphs of some fonts reach beyond it: BIZ UDGothic at 12 pixels has a descent of 1, and its
// underscore and descenders are drawn in the row below. A label exactly one line box high would
// clip them away ("___WORK1.TMP" read "WORK1.TMP").

#include <QMargins>

class QFont;
class QLabel;

namespace quelfin {

// The pixels the font's glyphs (underscore, descenders, accents, the double-byte ones) are drawn
// above its ascent and below its descent, measured from the glyphs' own outlines.
QMargins inkOverhang(const QFont& font);

// Gives a plain-text label room above and below its lines for its font's ink (the overhang as its
// contents margins) and draws its text into that room too.
void keepInkInside(QLabel& label);

}  // namespace quelfin
