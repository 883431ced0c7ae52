/*
 * Only picks the Case kind; the base class CChoiceDlg builds the dialog.
 */
#include "convert/casedlg.h"

namespace quelfin {

CCaseDlg::CCaseDlg(QWidget* parent) : CChoiceDlg(parent, OptionsDialog::Case) {}

}  // namespace quelfin
