#pragma once
// The options dialog of the width conversion (IDD_WIDTH): one row of radio buttons for each of
// hiragana, katakana, Latin letters, digits and other characters.

#include <array>

#include "widgets/quelfindialog.h"

namespace quelfin {

class CWidthDlg : public QuelfinDialog {
    Q_OBJECT

public:
    explicit CWidthDlg(QWidget* parent = nullptr);

    // The radio indexes of the rows: hiragana, katakana, letters, digits, other; -1 for a row
    // without a checked button. The constructor sets -1.
    std::array<int, 5> m_nFields;

protected:
    bool exchangeData(bool save) override;

private:
    std::array<QButtonGroup*, 5> groups_{};
};

}  // namespace quelfin
