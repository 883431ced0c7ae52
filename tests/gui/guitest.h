#pragma once
// Helpers of the desktop program's tests: a fresh main window per test, and answers to the
// modal dialogs a command opens (file dialogs, message boxes, options dialogs), given before
// the command runs and carried out from the event loop once the dialog is up.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "app/quelfinapp.h"

namespace guitest {

// Japanese translations and the dialogs' help handler, as the program sets them up.
void setUpApplication();

// The beeps sounded since the program started: the test programs link a counting
// quelfin::systemBeep in place of the program's (the offscreen platform has no sound).
int beepCount();

// Repaints the view and returns the pieces its paint shows, as the page reads them.
std::vector<std::string> shownPieces(quelfin::CMainFrame& frame);

// Resets every g_ variable, removes the profile and creates and shows a main window at the
// profile's rectangle.
std::unique_ptr<quelfin::CMainFrame> makeFrame();

// Runs act on the next modal widget of type T once it shows, within five seconds. The flag
// becomes true when it ran; setting it to true beforehand cancels the wait.
template <typename T>
std::shared_ptr<bool> whenModal(std::function<void(T*)> act);
std::shared_ptr<bool> whenModalWidget(const char* className, std::function<void(QWidget*)> act);

template <typename T>
std::shared_ptr<bool> whenModal(std::function<void(T*)> act) {
    return whenModalWidget(T::staticMetaObject.className(),
                           [act](QWidget* w) { act(static_cast<T*>(w)); });
}

// Types path into the next file dialog and presses Return.
std::shared_ptr<bool> chooseFile(const QString& path);
// Presses button in the next message box, keeping its caption, text and icon.
struct BoxSeen {
    std::shared_ptr<bool> watch;  // set to true to stop waiting
    bool seen = false;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};
std::shared_ptr<BoxSeen> answerBox(QMessageBox::StandardButton button);

// Makes frame the active window again, as the window manager does when a dialog closes, so
// that its keys reach it.
bool activate(quelfin::CMainFrame& frame);

// Opens path as the source through Ctrl+O and the real file dialog.
bool openThroughDialog(quelfin::CMainFrame& frame, const std::string& path);

// The profile's lines, without line ends.
QStringList profileLines();

// The text of status pane i.
QString pane(quelfin::CMainFrame& frame, int i);

}  // namespace guitest

// The main of a test program of the desktop program: one time zone whatever the machine's, so
// that shown file times are exact, and the Japanese locale set as the program's main sets it,
// both before the application object and its threads exist, then the tests of Class.
#define QUELFIN_GUI_TEST_MAIN(Class)               \
    int main(int argc, char** argv) {              \
        ::setenv("TZ", "JST-9", 1);                \
        ::tzset();                                 \
        quelfin::CQuelfinApp::useJapaneseLocale(); \
        QApplication app(argc, argv);              \
        QTEST_SET_MAIN_SOURCE_PATH                 \
        Class test;                                \
        return QTest::qExec(&test, argc, argv);    \
    }
