/*
 * Selects the tab width row of the shared choice dialog.
 */
#include "view/tabwidthdlg.h"

namespace quelfin {

CTabWidthDlg::CTabWidthDlg(QWidget* parent) : CChoiceDlg(parent, OptionsDialog::TabWidth) {}

}  // namespace quelfin
