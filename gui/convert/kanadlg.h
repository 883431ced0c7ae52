#pragma once
// The options dialog of the katakana/hiragana conversion (IDD_KANA): the direction.

#include "widgets/choicedlg.h"

namespace quelfin {

class CKanaDlg : public CChoiceDlg {
    Q_OBJECT

public:
    explicit CKanaDlg(QWidget* parent = nullptr);
    int& field() override { return m_nField; }

    // 0 katakana to hiragana, 1 hiragana to katakana, -1 when no button is checked. The
    // constructor sets -1.
    int m_nField = -1;
};

}  // namespace quelfin
