#pragma once
// The tab width dialog (IDD_TAB_WIDTH): 2, 4, 6, 8 or 10 columns.

#include "widgets/choicedlg.h"

namespace quelfin {

class CTabWidthDlg : public CChoiceDlg {
    Q_OBJECT

public:
    explicit CTabWidthDlg(QWidget* parent = nullptr);
    int& field() override { return m_nTabIndex; }

    // 0 to 4 for ×２ to ×１０, -1 when no button is checked. The constructor sets -1.
    int m_nTabIndex = -1;
};

}  // namespace quelfin
