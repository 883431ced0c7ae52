#include "convert/kanadlg.h"

#include <QButtonGroup>
#include <QPushButton>

#include "workspace/commandids.h"

namespace quelfin {

CKanaDlg::CKanaDlg(QWidget* parent)
    : QuelfinDialog(parent, kGothicFamily, 10, ID_CONV_KANA), m_nField(-1) {
    setWindowTitle(QStringLiteral("全角カタカナ←→ひらがな"));
    setDialogSize(172, 58);
    // The push buttons come first in tab order.
    QPushButton* ok = addPushButton(QStringLiteral("IDOK"), QStringLiteral("OK"), 115, 15, 50, 14);
    QPushButton* cancel =
        addPushButton(QStringLiteral("IDCANCEL"), QStringLiteral("ｷｬﾝｾﾙ"), 115, 32, 50, 14);
    group_ = addRadioGroup(QStringLiteral("radiogroup145"));
    addRadioButton(group_, QStringLiteral("radio145"), QStringLiteral("カタカナ→ひらがな"), 15, 15,
                   83, 10);
    addRadioButton(group_, QStringLiteral("radio146"), QStringLiteral("ひらがな→カタカナ"), 15, 30,
                   83, 10);
    addGroupBox(QStringLiteral("groupMode"), QStringLiteral("変換モード"), 5, 5, 100, 45);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CKanaDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CKanaDlg::reject);
}

bool CKanaDlg::exchangeData(bool save) {
    if (save) {
        m_nField = radioIndex(group_);
    } else {
        setRadioIndex(group_, m_nField);
    }
    return true;
}

}  // namespace quelfin
