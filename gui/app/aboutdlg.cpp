/*
 * Builds a fixed dialog with an icon, three lines of text, a rule and an OK button, all placed in
 * the constructor. It edits no data, so its exchangeData has nothing to move and simply succeeds.
 */
#include "app/aboutdlg.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "version.h"
#include "workspace/commandids.h"

namespace quelfin {

namespace {
const QString kIconPath = QStringLiteral(":/quelfin.svg");
}

CAboutDlg::CAboutDlg(QWidget* parent) : QuelfinDialog(parent, kGothicFamily, 12, ID_APP_ABOUT) {
    setWindowTitle(QStringLiteral("Quelfin for Windows95 のﾊﾞｰｼﾞｮﾝ情報"));
    setDialogSize(210, 76);

    QLabel* icon = addLabel(QStringLiteral("IDR_MAINFRAME"), QString(), 10, 10, 16, 16);
    // With a null icon the label stays empty and the box still opens. The pixmap is requested at
    // the label's own size, so the label has to be made first.
    if (const QIcon appIcon(kIconPath); !appIcon.isNull()) {
        icon->setPixmap(appIcon.pixmap(icon->size()));
    }
    addLabel(QStringLiteral("labelVersion"),
             QStringLiteral("Quelfin  Ver.") + QString::fromLatin1(kVersion), 40, 10, 160, 8);
    addLabel(QStringLiteral("labelCopyright"), QStringLiteral("著作権 © 2026 Quelfin 開発者一同"),
             40, 22, 160, 8);
    // The dialog is the frame's parent, so Qt deletes the frame along with it.
    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(dluRect(10, 36, 190, 1));
    // No public address yet: the line names the licence and where the program explains itself
    // (F1 here opens the help too).
    addLabel(QStringLiteral("labelContact"),
             QStringLiteral("MIT ライセンス・使い方はヘルプ (F1) で"), 40, 42, 160, 8);
    QPushButton* ok = addPushButton(QStringLiteral("IDOK"), QStringLiteral("OK"), 160, 56, 40, 14);
    // As the default button, OK also answers the Enter key.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
}

bool CAboutDlg::exchangeData(bool /*save*/) {
    return true;
}

}  // namespace quelfin
