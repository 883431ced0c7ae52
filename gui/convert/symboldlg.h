#pragma once
// The options dialog of the symbol conversion (IDD_SYMBOL): seven groups of symbols, each left
// alone, made double-byte or made one-byte.

#include <array>

#include "widgets/quelfindialog.h"

namespace quelfin {

class CSymbolDlg : public QuelfinDialog {
    Q_OBJECT

public:
    explicit CSymbolDlg(QWidget* parent = nullptr);

    // The radio index of each group in group order; -1 for a group without a checked button.
    // The constructor sets -1.
    std::array<int, 7> m_nFields;

protected:
    bool exchangeData(bool save) override;

private:
    std::array<QButtonGroup*, 7> groups_{};
};

}  // namespace quelfin
