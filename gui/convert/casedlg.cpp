#include "convert/casedlg.h"

#include <QButtonGroup>
#include <QPushButton>

#include "workspace/commandids.h"

namespace quelfin {

CCaseDlg::CCaseDlg(QWidget* parent)
    : QuelfinDialog(parent, kMinchoFamily, 12, ID_CONV_CASE), m_nField(-1) {
    setWindowTitle(QStringLiteral("英字の大文字・小文字変換"));
    setDialogSize(185, 43);
    group_ = addRadioGroup(QStringLiteral("radiogroup113"));
    addRadioButton(group_, QStringLiteral("radio113"), QStringLiteral("Ａ／A"), 15, 20, 33, 10);
    addRadioButton(group_, QStringLiteral("radio114"), QStringLiteral("ａ／a"), 75, 20, 33, 10);
    addGroupBox(QStringLiteral("groupCase"), QStringLiteral("英字は大文字・小文字で統一"), 6, 5,
                119, 30);
    QPushButton* ok = addPushButton(QStringLiteral("IDOK"), QStringLiteral("実行"), 129, 6, 50, 14);
    QPushButton* cancel =
        addPushButton(QStringLiteral("IDCANCEL"), QStringLiteral("ｷｬﾝｾﾙ"), 129, 23, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CCaseDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCaseDlg::reject);
}

bool CCaseDlg::exchangeData(bool save) {
    if (save) {
        m_nField = radioIndex(group_);
    } else {
        setRadioIndex(group_, m_nField);
    }
    return true;
}

}  // namespace quelfin
