#pragma once
// The dialogs of one radio group: one class, the texts and layout of each in a table. CCaseDlg,
// CKanaDlg and CTabWidthDlg are its subclasses, each with its field under its own name.

#include "widgets/quelfindialog.h"
#include "workspace/shell.h"

namespace quelfin {

class CChoiceDlg : public QuelfinDialog {
    Q_OBJECT

public:
    // The dialog of which (Case, Kana or TabWidth) with its texts and layout.
    CChoiceDlg(QWidget* parent, OptionsDialog which);

    // The field exchanged with the group: the index of the checked button, -1 for none.
    virtual int& field() = 0;

protected:
    bool exchangeData(bool save) override;

private:
    QButtonGroup* group_ = nullptr;
};

}  // namespace quelfin
