// quelfin-dialog-shots FOLDER: draws every dialog of the desktop program, with typical choices,
// and the message boxes into PNG files in FOLDER, offscreen, to look at them (development only;
// tools/screenshots.sh shows the same in the real window).

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTranslator>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/aboutdlg.h"
#include "app/fileerrortext.h"
#include "app/helpwindow.h"
#include "app/quelfinapp.h"
#include "convert/casedlg.h"
#include "convert/kanadlg.h"
#include "convert/symboldlg.h"
#include "convert/widthdlg.h"
#include "scramble/cryptdlg.h"
#include "view/tabwidthdlg.h"
#include "widgets/messagebox.h"
#include "workspace/commandids.h"

namespace {

using namespace quelfin;

// Shows widget as it opens and saves what it draws as FOLDER/name.png.
bool shoot(QWidget& widget, const QString& folder, const QString& name) {
    // Showing only queues the layout and paint work, so the event loop is run once before the
    // widget is grabbed. No dialog is run modally, so nothing waits for an answer.
    widget.show();
    QApplication::processEvents();
    // The file format follows from the .png suffix. save() returns false when the file can't be
    // written, for instance in a folder that doesn't exist.
    const bool saved = widget.grab().save(folder + u'/' + name + QStringLiteral(".png"));
    // Hidden again so that the same widget can be changed and shot a second time, as the help
    // window is.
    widget.hide();
    std::printf("%s%s.png\n", saved ? "" : "cannot write ", qPrintable(name));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before QApplication is constructed, which picks its platform plugin then. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: quelfin-dialog-shots FOLDER\n");
        return 2;
    }
    CQuelfinApp::useJapaneseLocale();
    QApplication app(argc, argv);
    std::unique_ptr<QTranslator> translator;
    CQuelfinApp::setUp(app, translator);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and succeeds if the folder exists. If it fails, the saves
    // in shoot() fail and the exit status becomes 1.
    QDir().mkpath(folder);
    // Collected with &=, which doesn't short-circuit: after one failed picture the remaining ones
    // are still drawn.
    bool ok = true;

    CWidthDlg width;
    width.m_nFields = {1, 2, 1, 1, 2};
    ok &= shoot(width, folder, QStringLiteral("widthdlg"));
    CSymbolDlg symbol;
    symbol.m_nFields = {1, 2, 0, 1, 2, 1, 0};
    ok &= shoot(symbol, folder, QStringLiteral("symboldlg"));
    CCaseDlg caseDialog;
    caseDialog.m_nField = 0;
    ok &= shoot(caseDialog, folder, QStringLiteral("casedlg"));
    CKanaDlg kana;
    kana.m_nField = 1;
    ok &= shoot(kana, folder, QStringLiteral("kanadlg"));
    CTabWidthDlg tab;
    tab.m_nTabIndex = 3;
    ok &= shoot(tab, folder, QStringLiteral("tabdlg"));
    CAboutDlg about;
    ok &= shoot(about, folder, QStringLiteral("aboutdlg"));

    CCryptDlg crypt;
    crypt.m_strFileName = QStringLiteral("/home/taro/文書/Memo.TXT");
    crypt.m_nMode = 0;
    // Shown before the number is entered, so nothing done on first showing can overwrite it; the
    // show() in shoot() then finds the dialog already visible.
    crypt.show();
    // The field is found by its object name; with no match the pointer is null and the picture is
    // taken without the number.
    if (auto* number = crypt.findChild<QLineEdit*>(QStringLiteral("IDC_CRYPT_NUMBER"))) {
        number->setText(QStringLiteral("4649"));
    }
    ok &= shoot(crypt, folder, QStringLiteral("cryptdlg"));

    CHelpWindow help;
    help.showCommand(ID_FILE_OPEN);
    ok &= shoot(help, folder, QStringLiteral("help"));
    help.showCommand(ID_CONV_WIDTH);
    ok &= shoot(help, folder, QStringLiteral("help-width"));

    std::unique_ptr<QMessageBox> question(makeMessageBox(nullptr, QStringLiteral("ファイル暗号化"),
                                                         QStringLiteral("ﾌｧｲﾙを暗号化・復元します"),
                                                         QMessageBox::Yes | QMessageBox::No));
    ok &= shoot(*question, folder, QStringLiteral("messagebox"));
    // The error is built by hand with EACCES, so the box can be drawn without any file operation
    // failing.
    std::unique_ptr<QMessageBox> failure(makeMessageBox(
        nullptr, QStringLiteral("Quelfin"),
        fileErrorText(FileError(FileOp::Create, "/home/taro/my_docs/___WORK1.TMP", EACCES),
                      QStringLiteral("___WORK1.TMP")),
        QMessageBox::Ok));
    failure->setIcon(QMessageBox::Critical);
    failure->setInformativeText(QStringLiteral("場所: /home/taro/my_docs"));
    ok &= shoot(*failure, folder, QStringLiteral("errorbox"));
    return ok ? 0 : 1;
}
