/*
 * Prepares the process-wide Qt settings, then builds the main window. The constructor passes
 * itself to setUp, which takes any QApplication and so does not depend on this class. initInstance
 * afterwards creates the frame, ties the quit signals to it and shows it.
 */
#include "app/quelfinapp.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

#include "app/helpwindow.h"
#include "app/mainframe.h"
#include "app/quitsignals.h"
#include "widgets/quelfindialog.h"
#include "workspace/settings.h"

namespace quelfin {

CQuelfinApp::CQuelfinApp(int& argc, char** argv) : QApplication(argc, argv) {
    setUp(*this, translator_);
}

CQuelfinApp::~CQuelfinApp() = default;

void CQuelfinApp::useJapaneseLocale() {
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ::setenv("LANGUAGE", "ja", 1);
}

void CQuelfinApp::setUp(QApplication& app, std::unique_ptr<QTranslator>& translator) {
    QApplication::setApplicationName(QStringLiteral("quelfin"));
    QApplication::setPalette(dialogPalette(), "QMessageBox");
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    translator = std::make_unique<QTranslator>();
    // If Qt's catalogue can't be loaded, nothing is installed and Qt's own texts keep their
    // default language. installTranslator takes no ownership, so the caller's unique_ptr has to
    // outlive the use of these texts.
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(translator.get());
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quelfin.svg")));
    QuelfinDialog::setHelpHandler([](int command) {
        // A help window of the dialog's own, so that the modal dialog does not block it.
        QWidget* dialog = QApplication::activeModalWidget();
        auto* help = new CHelpWindow(dialog);
        // No pointer to the window is kept here, so it deletes itself once closed.
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->showCommand(command);
    });
}

bool CQuelfinApp::initInstance() {
    frame_ = std::make_unique<CMainFrame>(loadWindowRect(profilePath()));
    endOnQuitSignals(*frame_);
    frame_->show();
    return true;
}

}  // namespace quelfin
