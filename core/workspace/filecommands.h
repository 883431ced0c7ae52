#pragma once
// The file commands of the workspace: open a source, save over it, save under a new name.

#include "workspace/shell.h"

namespace quelfin {

// The filter of the open and save dialogs, first entry preselected.
const FileFilter& sourceFileFilter();

// ID_FILE_OPEN: discard question, file dialog, reset, names, title, open copy, status, repaint.
void onFileOpen(Shell& shell);
// A file dropped on the main window: the open command with file as the dialog's choice (the same
// discard question, refusals, messages and title).
void onFileDropped(Shell& shell, const ChosenFile& file);
// ID_FILE_SAVE: confirmation, then the current work file over the source, atomically.
void onFileSave(Shell& shell);
// ID_FILE_SAVE_AS: save dialog, then the current work file to the chosen name, atomically.
void onFileSaveAs(Shell& shell);

}  // namespace quelfin
