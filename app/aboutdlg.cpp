#include "app/aboutdlg.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "workspace/commandids.h"

namespace quelfin {

namespace {
const QString kIconPath = QStringLiteral(":/quelfin.svg");
}

CAboutDlg::CAboutDlg(QWidget* parent) : QuelfinDialog(parent, kGothicFamily, 12, ID_APP_ABOUT) {
    setWindowTitle(QStringLiteral("Quelfin for Windows95 のﾊﾞｰｼﾞｮﾝ情報"));
    setDialogSize(210, 76);

    // Created without text, as it only holds the picture. It has to exist before the pixmap is
    // made, because the pixmap is requested at the label's own size.
    QLabel* icon = addLabel(QStringLiteral("IDR_MAINFRAME"), QString(), 10, 10, 16, 16);
    if (const QIcon appIcon(kIconPath); !appIcon.isNull()) {
        icon->setPixmap(appIcon.pixmap(icon->size()));
    }
    addLabel(QStringLiteral("labelVersion"), QStringLiteral("Quelfin  Ver.2.1"), 40, 10, 160, 8);
    addLabel(QStringLiteral("labelCopyright"),
             QStringLiteral("Copyright (C) 2026 Quelfin developers"), 40, 22, 160, 8);
    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // A frame made directly has no add helper to place it, so its rectangle goes through dluRect
    // here. 10 + 190 ends at 200, the same right edge as the labels (40 + 160) and the button (160
    // + 40).
    separator->setGeometry(dluRect(10, 36, 190, 1));
    addLabel(QStringLiteral("labelContact"), QStringLiteral("連絡先: quelfin-dev@example.org"), 40,
             42, 160, 8);
    QPushButton* ok = addPushButton(QStringLiteral("IDOK"), QStringLiteral("OK"), 160, 56, 40, 14);
    // Enter presses the default button, so it closes the box like a click.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
}

// No control here holds a value to load or store, so both directions simply succeed.
bool CAboutDlg::exchangeData(bool /*save*/) {
    return true;
}

}  // namespace quelfin
