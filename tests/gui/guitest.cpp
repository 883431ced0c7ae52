/*
 * Lets a test drive the main window as a user would and read back what it shows. A modal dialog
 * holds up its opener while its own event loop runs, so answers are queued beforehand: chooseFile
 * and answerBox hand an action to whenModalWidget, whose timer fires inside that loop.
 * openThroughDialog joins such an answer to a key press and then checks the program's globals.
 * Those globals and the profile outlive a window, which is why makeFrame clears them before
 * building one.
 */
#include "guitest.h"

#include "app/systembeep.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "app/quelfinapp.h"
#include "platform/file.h"
#include "support/resetoptions.h"
#include "view/page.h"
#include "view/quelfinview.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace guitest {

namespace {
// Nothing sets this back to zero, not even makeFrame, so a test compares the count before and
// after a step.
int g_beeps = 0;
}  // namespace

int beepCount() {
    return g_beeps;
}

std::vector<std::string> shownPieces(quelfin::CMainFrame& frame) {
    frame.view().repaint();
    quelfin::PieceIndex index;
    return quelfin::preparePaint(frame.view().height(), index).pieces;
}

void setUpApplication() {
    // Static, so that the translator outlives this call; once it is filled, later calls only set
    // the locale again.
    static std::unique_ptr<QTranslator> translator;
    quelfin::CQuelfinApp::useJapaneseLocale();
    if (!translator) {
        quelfin::CQuelfinApp::setUp(*qApp, translator);
    }
}

std::unique_ptr<quelfin::CMainFrame> makeFrame() {
    quelfin::resetWorkspace();
    quelfin::test::resetOptions();
    quelfin::g_nLinesPerPage = 0;
    quelfin::g_nTabStopPixels = 0;
    // Has to go before loadWindowRect reads the profile, or the previous test's settings would
    // shape this window.
    QFile::remove(QString::fromStdString(quelfin::profilePath()));
    auto frame =
        std::make_unique<quelfin::CMainFrame>(quelfin::loadWindowRect(quelfin::profilePath()));
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) {
        return nullptr;
    }
    return frame;
}

// The lambda holds copies of both shared pointers, so the caller may drop the returned flag.
// Waiting is counted in ticks of 10 ms: the 501st tick without a match passes 5000 and ends it,
// with the flag still false.
std::shared_ptr<bool> whenModalWidget(const char* className, std::function<void(QWidget*)> act) {
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (*done) {  // cancelled by the test
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        // inherits also accepts subclasses, which keeps the static_cast in whenModal valid.
        if (w != nullptr && w->inherits(className) && w->isVisible()) {
            // The timer stops before act runs, because act may enter another event loop, where a
            // further tick would act twice. deleteLater is needed since this is the timer's own
            // signal.
            timer->stop();
            timer->deleteLater();
            *done = true;
            act(w);
        } else if ((*waited += 10) > 5000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return done;
}

std::shared_ptr<bool> chooseFile(const QString& path) {
    return whenModal<QFileDialog>([path](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

std::shared_ptr<BoxSeen> answerBox(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<BoxSeen>();
    seen->watch = whenModal<QMessageBox>([seen, button](QMessageBox* box) {
        seen->seen = true;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        // Clicked last, after the fields are copied, because the click closes the box.
        box->button(button)->click();
    });
    return seen;
}

bool activate(quelfin::CMainFrame& frame) {
    frame.activateWindow();
    return QTest::qWaitForWindowActive(&frame);
}

bool openThroughDialog(quelfin::CMainFrame& frame, const std::string& path) {
    if (!activate(frame)) {
        return false;
    }
    auto chosen = chooseFile(QString::fromStdString(path));
    QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
    // The flag is read straight after the key click, so the command must have run its dialog to
    // the end within that key event.
    return *chosen && quelfin::g_bFileOpen == 1 && quelfin::g_strSourcePath == path &&
           activate(frame);
}

QStringList profileLines() {
    QFile file(QString::fromStdString(quelfin::profilePath()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Shift_JIS bytes; only TAB桁数 is not ASCII.
    QByteArray bytes = file.readAll();
    // Done before fromUtf8, which would turn these bytes into replacement characters.
    bytes.replace("TAB\x8c\x85\x90\x94", "TAB桁数");
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // "a\r\nb\r\n" splits into "a", "b" and an empty string; an empty profile gives one empty
    // string and so ends as an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QString pane(quelfin::CMainFrame& frame, int i) {
    return frame.pane(i)->text();
}

}  // namespace guitest

// The program's beep, counted: linked in place of the one of gui/app/systembeep.cpp.
void quelfin::systemBeep() {
    ++guitest::g_beeps;
}
