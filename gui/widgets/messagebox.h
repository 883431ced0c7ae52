#pragma once
// The program's message boxes: no icon, the gray dialog colours, buttons without icons, and
// every glyph of the texts inside their lines.

#include <QMessageBox>
#include <QString>

namespace quelfin {

// A message box without an icon in the gray dialog colours. Return presses Yes (or OK) and
// Escape presses No (or OK when it is the only button). The caller owns the box.
QMessageBox* makeMessageBox(QWidget* parent, const QString& caption, const QString& text,
                            QMessageBox::StandardButtons buttons);

}  // namespace quelfin
