#pragma once
// The options dialog of the case unification (IDD_CASE): upper or lower case.

#include "widgets/choicedlg.h"

namespace quelfin {

class CCaseDlg : public CChoiceDlg {
    Q_OBJECT

public:
    explicit CCaseDlg(QWidget* parent = nullptr);
    int& field() override { return m_nField; }

    // 0 upper case, 1 lower case, -1 when no button is checked. The constructor sets -1.
    int m_nField = -1;
};

}  // namespace quelfin
