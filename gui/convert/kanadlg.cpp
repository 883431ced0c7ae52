/*
 * Only picks the Kana kind; the base class CChoiceDlg builds the dialog.
 */
#include "convert/kanadlg.h"

namespace quelfin {

CKanaDlg::CKanaDlg(QWidget* parent) : CChoiceDlg(parent, OptionsDialog::Kana) {}

}  // namespace quelfin
