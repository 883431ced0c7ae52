#include "view/tabwidthdlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <array>

#include "workspace/commandids.h"

namespace quelfin {

namespace {

struct Button {
    const char* name;
    const char* text;
    int y;
};
constexpr std::array<Button, 5> kButtons = {{
    {"IDC_TAB_2", "×２", 19},
    {"IDC_TAB_4", "×４", 31},
    {"IDC_TAB_6", "×６", 43},
    {"IDC_TAB_8", "×８", 55},
    {"IDC_TAB_10", "×１０", 67},
}};

}  // namespace

CTabWidthDlg::CTabWidthDlg(QWidget* parent)
    : QuelfinDialog(parent, kMinchoFamily, 12, ID_VIEW_TAB_WIDTH), m_nTabIndex(-1) {
    setWindowTitle(QStringLiteral("タブの桁数設定"));
    setDialogSize(137, 93);
    group_ = addRadioGroup(QStringLiteral("radiogroupTab"));
    for (const Button& b : kButtons) {
        addRadioButton(group_, QString::fromLatin1(b.name), QString::fromUtf8(b.text), 26, b.y, 35,
                       10);
    }
    addGroupBox(QStringLiteral("groupTab"), QStringLiteral("タブ桁数"), 10, 9, 60, 76);
    QPushButton* ok = addPushButton(QStringLiteral("IDOK"), QStringLiteral("OK"), 80, 10, 50, 14);
    QPushButton* cancel =
        addPushButton(QStringLiteral("IDCANCEL"), QStringLiteral("ｷｬﾝｾﾙ"), 80, 27, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CTabWidthDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CTabWidthDlg::reject);
}

bool CTabWidthDlg::exchangeData(bool save) {
    if (save) {
        m_nTabIndex = radioIndex(group_);
    } else {
        setRadioIndex(group_, m_nTabIndex);
    }
    return true;
}

}  // namespace quelfin
