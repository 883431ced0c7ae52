#pragma once
// The tab width dialog (IDD_TAB_WIDTH): 2, 4, 6, 8 or 10 columns.

#include "widgets/quelfindialog.h"

namespace quelfin {

class CTabWidthDlg : public QuelfinDialog {
    Q_OBJECT

public:
    explicit CTabWidthDlg(QWidget* parent = nullptr);

    // 0 to 4 for ×２ to ×１０, -1 when no button is checked. The constructor sets -1.
    int m_nTabIndex;

protected:
    bool exchangeData(bool save) override;

private:
    QButtonGroup* group_ = nullptr;
};

}  // namespace quelfin
