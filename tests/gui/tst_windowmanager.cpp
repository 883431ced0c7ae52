// The program under a real window manager (openbox on a private Xvfb). The main window's stored
// rectangle: the frame is put where the profile says and the frame's rectangle is written back,
// so that a start and an exit leave the profile as it was; a rectangle off the screen is fitted
// once and then stays. The desktop's style gives dialog buttons icons: message boxes show none.
// Fixed-size dialogs ask for a title and a close button only.

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <memory>

#include "app/aboutdlg.h"
#include "app/mainframe.h"
#include "guitest.h"
#include "support/resetoptions.h"
#include "widgets/messagebox.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"
#include "xsession.h"

using namespace quelfin;

Q_DECLARE_METATYPE(quelfin::WindowRect)

namespace {

guitest::XSession* g_session = nullptr;

// The value of an X property of window id as xprop prints it (after " = ").
QString xProperty(const QString& id, const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QString::fromLatin1(name)});
    xprop.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
    const qsizetype at = out.indexOf(QStringLiteral(" = "));
    return at < 0 ? QString() : out.mid(at + 3);
}

QRect toQRect(const WindowRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CMainFrame> frame;

    // Starts the program's window at the profile's rectangle and waits until the window manager
    // has framed it at want.
    void start(const WindowRect& want) {
        resetWorkspace();
        test::resetOptions();
        frame = std::make_unique<CMainFrame>(loadWindowRect(profilePath()));
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QWindow* window = frame->windowHandle();
        QTRY_VERIFY_WITH_TIMEOUT(!window->frameMargins().isNull(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry(), toQRect(want), 5000);
        QTest::qWait(50);  // and it stays there
        QCOMPARE(window->frameGeometry(), toQRect(want));
        QCOMPARE(frame->frameGeometry(), toQRect(want));
    }

    // Ends the run as closing the window does.
    void exitProgram() {
        frame->close();
        frame.reset();
    }

private slots:
    void initTestCase() {
        if (!g_session->serverRunning()) {
            QSKIP("Xvfb cannot start here");
        }
        QVERIFY2(g_session->error().empty(), g_session->error().c_str());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        guitest::setUpApplication();
    }

    void theStoredRectangleIsTheFrameBothWays_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<WindowRect>("rect");
        QTest::addColumn<WindowRect>("want");
        QTest::newRow("default") << false << WindowRect{} << WindowRect{0, 0, 620, 380};
        QTest::newRow("inside") << true << WindowRect{100, 100, 720, 480}
                                << WindowRect{100, 100, 720, 480};
        QTest::newRow("above and left of the screen")
            << true << WindowRect{-50, -30, 570, 350} << WindowRect{0, 0, 620, 380};
        QTest::newRow("below and right of the screen")
            << true << WindowRect{900, 700, 1500, 1100} << WindowRect{680, 624, 1280, 1024};
    }
    void theStoredRectangleIsTheFrameBothWays() {
        QFETCH(bool, stored);
        QFETCH(WindowRect, rect);
        QFETCH(WindowRect, want);
        QFile::remove(QString::fromStdString(profilePath()));
        if (stored) {
            writeSettings(profilePath(), rect);
        }
        // The first run fits a rectangle off the screen, every later one keeps it exactly.
        for (int run = 1; run <= 2; ++run) {
            start(want);
            if (QTest::currentTestFailed()) {
                return;
            }
            const QRect area = frame->screen()->availableGeometry();
            QVERIFY(frame->frameGeometry().left() >= area.left());
            QVERIFY(frame->frameGeometry().top() >= area.top());
            exitProgram();
            QCOMPARE(loadWindowRect(profilePath()), want);
        }
    }

    void aMaximizedWindowWritesItsNormalFrame() {
        const WindowRect normal{100, 100, 720, 480};
        writeSettings(profilePath(), normal);
        start(normal);
        if (QTest::currentTestFailed()) {
            return;
        }
        frame->showMaximized();
        QTRY_VERIFY(frame->windowHandle()->frameGeometry() != toQRect(normal));
        exitProgram();
        QCOMPARE(loadWindowRect(profilePath()), normal);
    }

    void messageBoxButtonsCarryNoIcons() {
        std::unique_ptr<QMessageBox> box(
            makeMessageBox(nullptr, QStringLiteral("上書き保存"),
                           QStringLiteral("変換されたファイルを上書き保存します"),
                           QMessageBox::Yes | QMessageBox::No));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        for (QAbstractButton* button : box->buttons()) {
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
        }
    }

    void fixedSizeDialogsAskForATitleAndACloseButtonOnly() {
        CAboutDlg about;
        std::unique_ptr<QMessageBox> box(makeMessageBox(nullptr, QStringLiteral("Quelfin"),
                                                        QStringLiteral("x"), QMessageBox::Ok));
        for (QWidget* dialog : {static_cast<QWidget*>(&about), static_cast<QWidget*>(box.get())}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QTRY_VERIFY(!dialog->windowHandle()->frameMargins().isNull());
            const QString id = QString::number(dialog->winId());
            // Motif hints: flags, functions, decorations; 0x20 minimize, 0x40 maximize.
            const QStringList motif = xProperty(id, "_MOTIF_WM_HINTS").split(u',');
            QCOMPARE(motif.size(), 5);
            QCOMPARE(motif[2].trimmed().toUInt(nullptr, 16) & 0x60u, 0u);
            // What the window manager lets the user do with it.
            const QString allowed = xProperty(id, "_NET_WM_ALLOWED_ACTIONS");
            QVERIFY2(allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(allowed));
            QVERIFY2(!allowed.contains(QStringLiteral("MAXIMIZE")), qPrintable(allowed));
            QVERIFY2(!allowed.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")),
                     qPrintable(allowed));
            dialog->hide();
        }
    }
};

// The server and the window manager come first: the application connects to them.
int main(int argc, char** argv) {
    quelfin::CQuelfinApp::useJapaneseLocale();
    guitest::XSession session;
    g_session = &session;
    if (session.serverRunning()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    QApplication app(argc, argv);
    WindowManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowmanager.moc"
