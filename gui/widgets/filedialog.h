#pragma once
// The program's file dialogs: Qt's own dialog (never the platform's), showing each filter name
// exactly as written while matching the filter's own pattern list, without regard to case.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <optional>

#include "workspace/shell.h"

namespace quelfin {

// The Qt name filters for filter: the shown name followed by a group of its patterns, which
// the dialog hides ("ﾛｸﾞﾌｧｲﾙ(*.LOG)" with *.LOG;*.TXT becomes "ﾛｸﾞﾌｧｲﾙ(*.LOG) (*.LOG *.TXT)").
// "*.*" matches every name, also one without a dot.
QStringList qtNameFilters(const FileFilter& filter);

// A file dialog set up for the program: Qt's dialog, the filters of filter with the first
// selected, opening in folder. Open: the file must exist. Save: no question before a file is
// replaced, no extension added. The caller owns it.
QFileDialog* makeFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const FileFilter& filter,
                            const QString& folder);

// Runs such a dialog; the chosen full path, or nothing when it was cancelled.
std::optional<QString> runFileDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                     const FileFilter& filter, const QString& folder);

}  // namespace quelfin
