#pragma once
// The options dialog of the case unification (IDD_CASE): upper or lower case.

#include "widgets/quelfindialog.h"

namespace quelfin {

class CCaseDlg : public QuelfinDialog {
    Q_OBJECT

public:
    explicit CCaseDlg(QWidget* parent = nullptr);

    // 0 upper case, 1 lower case, -1 when no button is checked. The constructor sets -1.
    int m_nField;

protected:
    bool exchangeData(bool save) override;

private:
    QButtonGroup* group_ = nullptr;
};

}  // namespace quelfin
