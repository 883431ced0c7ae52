#pragma once
// The options dialog of the katakana/hiragana conversion (IDD_KANA): the direction.

#include "widgets/quelfindialog.h"

namespace quelfin {

class CKanaDlg : public QuelfinDialog {
    Q_OBJECT

public:
    explicit CKanaDlg(QWidget* parent = nullptr);

    // 0 katakana to hiragana, 1 hiragana to katakana, -1 when no button is checked. The
    // constructor sets -1.
    int m_nField;

protected:
    bool exchangeData(bool save) override;

private:
    QButtonGroup* group_ = nullptr;
};

}  // namespace quelfin
