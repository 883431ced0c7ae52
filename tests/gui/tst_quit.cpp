// The desktop program at a session's end: SIGTERM, SIGHUP or SIGINT end it as closing the window
// does, also in the middle of a command or with a dialog open: the command is cancelled (the text
// and the files as before it), the work files go and the profile is written.

#include <QAction>
#include <QMessageBox>
#include <QTest>
#include <csignal>

#include "app/mainframe.h"
#include "app/progressmeter.h"
#include "app/quitsignals.h"
#include "guitest.h"
#include "platform/faultinject.h"
#include "platform/stream.h"
#include "support/tempdir.h"
#include "workspace/commandids.h"
#include "workspace/workspace.h"

using namespace quelfin;

class QuitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> dir;
    std::unique_ptr<CMainFrame> frame;

private slots:
    void initTestCase() { guitest::setUpApplication(); }
    void init() {
        dir = std::make_unique<test::TempDir>();
        frame = guitest::makeFrame();
        QVERIFY(frame);
        endOnQuitSignals(*frame);
    }
    void cleanup() {
        setIoBufferSize(256 * 1024);
        ProgressMeter::observer() = nullptr;
        ProgressMeter::timing() = {};
        frame.reset();
        resetWorkspace();
        dir.reset();
    }

    void aSignalEndsTheRunAsClosingTheWindowDoes_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("inDialog");  // with the command's question open, not in its pass
        QTest::newRow("SIGTERM during a pass") << SIGTERM << false;
        QTest::newRow("SIGHUP during a pass") << SIGHUP << false;
        QTest::newRow("SIGINT with a question open") << SIGINT << true;
    }
    void aSignalEndsTheRunAsClosingTheWindowDoes() {
        QFETCH(int, signal);
        QFETCH(bool, inDialog);
        std::string source;
        for (int i = 0; i < 300; ++i) {
            source += "a\tb,c\r\n";
        }
        const std::string src = dir->write("s.txt", source);
        QVERIFY(guitest::openThroughDialog(*frame, src));
        const std::string work = g_strCurWorkFile;
        setIoBufferSize(16);
        ProgressMeter::timing() = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        int reports = 0;
        ProgressMeter::observer() = [&](std::uint64_t, std::uint64_t) {
            if (++reports == 5 && !inDialog) {
                ::raise(signal);
            }
        };
        std::shared_ptr<bool> raised;
        std::shared_ptr<guitest::BoxSeen> yes;
        if (inDialog) {
            raised = guitest::whenModal<QMessageBox>([&](QMessageBox*) { ::raise(signal); });
        } else {
            yes = guitest::answerBox(QMessageBox::Yes);
        }
        frame->action(ID_TAB_TO_COMMA)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 5000);
        QCOMPARE(g_bConverted, 0);         // the pass was cancelled, or never ran
        QVERIFY(!test::fileExists(work));  // the work files are gone
        QVERIFY(!test::fileExists(dir->file("___WORK2.TMP")));
        QVERIFY(test::readFile(src) == source);
        QVERIFY(!guitest::profileLines().isEmpty());  // the profile is written
        QVERIFY(inDialog ? *raised : reports >= 5 && reports < 100);
    }
};

QUELFIN_GUI_TEST_MAIN(QuitTest)
#include "tst_quit.moc"
