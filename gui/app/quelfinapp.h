#pragma once
// The application object: Japanese texts, the icon, the help of the dialogs, the main window.

#include <QApplication>
#include <memory>

class QTranslator;

namespace quelfin {

class CMainFrame;

class CQuelfinApp : public QApplication {
    Q_OBJECT

public:
    CQuelfinApp(int& argc, char** argv);
    ~CQuelfinApp() override;

    // Makes Japanese the locale Qt takes as the system's (dates, sizes and file types in the file
    // dialogs follow it), whatever the user's: called before the application object exists.
    static void useJapaneseLocale();
    // Qt's own texts in Japanese (message-box buttons, file dialogs), the application icon,
    // the gray of every message box, Qt's own too, and F1 in a dialog opening the help at that
    // dialog's command. Shared with the tests.
    static void setUp(QApplication& app, std::unique_ptr<QTranslator>& translator);

    // Creates and shows the main window at the stored rectangle; the command line is ignored.
    bool initInstance();

private:
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace quelfin
