// The main window: menus, toolbar, availability and check marks in each workspace state, the
// prompts of pane 0, help, the keys of the page, the title, and the end of the run.

#include <sys/stat.h>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWhatsThis>
#include <limits>
#include <set>

#include "app/commandtable.h"
#include "app/helpwindow.h"
#include "app/mainframe.h"
#include "convert/widthdlg.h"
#include "guitest.h"
#include "support/tempdir.h"
#include "view/page.h"
#include "view/quelfinview.h"
#include "workspace/commandids.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

using namespace quelfin;
using guitest::answerBox;
using guitest::pane;

// Drives the real main window with Qt key, mouse and drop events and compares what it shows with
// what it should show. Each test gets its own window and temporary folder from init(), and
// cleanup() takes both away and resets the workspace. The window and the tests meet in the
// workspace globals (the g_ names), which the tests read to see what a command did and at times
// set themselves. A command that asks a question blocks inside trigger(), keyClick() or click(),
// so its answer is prepared with answerBox() or whenModal() beforehand. Waiting checks (QTRY_)
// stand where the result needs the event loop.
class FrameTest : public QObject {
    Q_OBJECT

private:
    // Normally the window made in init(); the tests of the stored rectangles and of the exit
    // replace it with one built from a rectangle of their own.
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<test::TempDir> dir;

    // The menu and the toolbar share one QAction per command, so its enabled and checked states
    // hold for both places.
    QAction* act(int id) { return frame->action(id); }
    // index is the position in the menu bar: 0 file, 1 conversion, 2 display, 3 help.
    QMenu* menu(int index) { return frame->menuBar()->actions().at(index)->menu(); }
    // widgetForAction() gives null for an action that is not on the bar, so pass only commands
    // that have a button.
    QWidget* button(int id) { return frame->toolBar()->widgetForAction(act(id)); }
    std::string lines(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += "line " + std::to_string(i) + "\r\n";
        }
        return dir->write("src.txt", text);
    }
    // Paints at once instead of queueing an update. Call it before reading the line panes,
    // g_nLinesPerPage or lastPaint(), which are compared here only after a paint.
    void repaint() { frame->view().repaint(); }

private slots:
    void initTestCase() { guitest::setUpApplication(); }
    // Runs before every test function. When the QVERIFY fails, Qt skips that function, so the
    // tests may use frame without checking it.
    void init() {
        dir = std::make_unique<test::TempDir>();
        frame = guitest::makeFrame();
        QVERIFY(frame);
    }
    // Runs after a failed test too. The window goes first, while the workspace and the files it
    // was using are still there; the folder goes last.
    void cleanup() {
        frame.reset();
        resetWorkspace();
        dir.reset();
    }

    void startsWithTheDefaultTitleAndRect() {
        QCOMPARE(frame->windowTitle(),
                 QStringLiteral("Quelfin - Windows アプリケーション Quelfin"));
        // The outer rectangle, with the frame the platform draws around the window.
        QCOMPARE(frame->frameGeometry(), QRect(0, 0, 620, 380));
        QCOMPARE(pane(*frame, 0), QStringLiteral("ﾚﾃﾞｲ"));
        repaint();
        QCOMPARE(pane(*frame, 1), QStringLiteral("Bottom Line=0"));
        QCOMPARE(pane(*frame, 2), QStringLiteral("Top Line=0"));
        // The line-count panes: a quarter of the screen, never more than a quarter of the window.
        QCOMPARE(frame->pane(1)->width(), frame->width() / 4);
        // At 620 wide a pane takes 155. At 1600 the window's quarter is 400, so a narrower screen
        // sets the limit: one of 1280 gives 320. The new width arrives with the layout, hence the
        // wait.
        frame->resize(1600, 400);
        QTRY_COMPARE(frame->pane(2)->width(), frame->screen()->geometry().width() / 4);
    }

    void menusHoldEveryItemInOrder() {
        const QStringList want[] = {
            {"開く(&O)...", "上書き保存(&S)", "名前を付けて保存(&A)...", "-", "終了(&X)"},
            {"全角←→半角(&C)...", "半角記号変換(&G)...", "大文字←→小文字(&U)...",
             "カタカナ←→ひらがな(&H)...", "-", "ﾀﾌﾞ→ｽﾍﾟｰｽ(&T)", "-", "ﾀﾌﾞ→ｶﾝﾏ(&M)", "ｶﾝﾏ→ﾀﾌﾞ(&K)",
             "-", "ﾌｧｲﾙの暗号化(&A)..."},
            {"変換ファイル表示(&C)", "ソースファイル表示(&M)", "-", "ﾌｧｲﾙ先頭に(&U)",
             "ﾌｧｲﾙ最終行に(&E)", "-", "タブ設定(&B)...", "-", "ツールバー(&T)",
             "ステータス バー(&S)"},
            {"ヘルプ(&G)", "-", "バージョン情報(&A)..."},
        };
        QStringList titles;
        for (QAction* m : frame->menuBar()->actions()) {
            titles << m->text();
        }
        // Compared before the loop, because menu(i) below takes the four menus by position.
        QCOMPARE(titles, QStringList({"ﾌｧｲﾙ(&F)", "変換(&E)", "表示(&V)", "ﾍﾙﾌﾟ(&H)"}));
        for (int i = 0; i < 4; ++i) {
            QStringList items;
            for (QAction* a : menu(i)->actions()) {
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
            }
            QCOMPARE(items, want[i]);
        }
        QCOMPARE(act(ID_FILE_OPEN)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(act(ID_FILE_SAVE)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    }

    // The 22 positions are 18 buttons and 4 separators. Each button is compared by command name,
    // status prompt, tool tip and help text, so a changed order fails as well as a changed text.
    void toolbarHasTwentyTwoPositions() {
        // prompt is expected as the status tip and as the "What's This" text, tip only as the tool
        // tip. The two differ in some rows, as in the first, so they can't be merged.
        const struct {
            const char* name;
            const char* prompt;
            const char* tip;
        } want[] = {
            {"ID_FILE_OPEN", "ｿｰｽﾌｧｲﾙを読込む", "ｿｰｽﾌｧｲﾙを読み込む"},
            {"ID_FILE_SAVE", "ﾌｧｲﾙを上書きして保存", "ﾌｧｲﾙを上書きして保存"},
            {"ID_FILE_SAVE_AS", "ﾌｧｲﾙを新しい名前で保存", "ﾌｧｲﾙを新しい名前で保存"},
            {"-", "", ""},
            {"ID_CONV_WIDTH", "全角・半角変換", "全角･半角変換"},
            {"ID_CONV_SYMBOL", "半角記号変換", "半角記号変換"},
            {"ID_CONV_CASE", "大文字・小文字変換", "大文字･小文字変換"},
            {"ID_CONV_KANA", "カタカナ･ひらがな変換", "カタカナ･ひらがな変換"},
            {"ID_TAB_TO_SPACE", "ﾀﾌﾞ停止位置までｽﾍﾟｰｽ挿入", "ﾀﾌﾞ停止位置までｽﾍﾟｰｽを挿入"},
            {"ID_TAB_TO_COMMA", "ﾀﾌﾞをｶﾝﾏに変換", "ﾀﾌﾞをｶﾝﾏに変換"},
            {"ID_COMMA_TO_TAB", "ｶﾝﾏをﾀﾌﾞに変換", "ｶﾝﾏをﾀﾌﾞに変換"},
            {"-", "", ""},
            {"ID_FILE_CRYPT", "ﾌｧｲﾙの暗号化", "ﾌｧｲﾙの暗号化"},
            {"-", "", ""},
            {"ID_VIEW_CONVERTED", "変換されたﾌｧｲﾙ表示", "変換されたﾌｧｲﾙを表示"},
            {"ID_VIEW_SOURCE", "ｿｰｽﾌｧｲﾙ表示", "ｿｰｽﾌｧｲﾙを表示"},
            {"ID_VIEW_TOP", "ﾌｧｲﾙ先頭に", "ﾌｧｲﾙ先頭に"},
            {"ID_VIEW_LAST_LINE", "ﾌｧｲﾙの最終行に", "ﾌｧｲﾙ最終行に"},
            {"ID_VIEW_TAB_WIDTH", "ﾀﾌﾞの桁数設定", "ﾀﾌﾞの桁数設定"},
            {"-", "", ""},
            {"ID_HELP_FINDER", "ヘルプ", "ヘルプ"},
            {"ID_APP_EXIT", "終了", "終了"},
        };
        QToolBar* bar = frame->toolBar();
        const QList<QAction*> actions = bar->actions();
        QCOMPARE(actions.size(), 22);
        // Holds one hash per distinct picture: two buttons with the same pixels would leave 17
        // entries instead of 18.
        std::set<qint64> icons;
        for (int i = 0; i < 22; ++i) {
            QAction* a = actions.at(i);
            QCOMPARE(a->isSeparator() ? QStringLiteral("-") : a->objectName(),
                     QString::fromUtf8(want[i].name));
            if (a->isSeparator()) {
                continue;
            }
            auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            QVERIFY(b);
            QCOMPARE(b->statusTip(), QString::fromUtf8(want[i].prompt));
            QCOMPARE(b->toolTip(), QString::fromUtf8(want[i].tip));
            QCOMPARE(b->whatsThis(), QString::fromUtf8(want[i].prompt));
            QImage image = a->icon().pixmap(16, 16).toImage();
            QVERIFY2(!image.isNull(), qPrintable(a->objectName()));
            icons.insert(static_cast<qint64>(
                qHashBits(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()))));
        }
        QCOMPARE(icons.size(), std::size_t{18});  // every button its own image
        QVERIFY(bar->isMovable());
        QVERIFY(bar->isFloatable());
        QCOMPARE(bar->allowedAreas(), Qt::AllToolBarAreas);
        QCOMPARE(frame->toolBarArea(bar), Qt::TopToolBarArea);
        // addToolBar() moves a bar that the window already holds. The bar ends at the right, which
        // touches no other test because each has its own window.
        for (Qt::ToolBarArea area :
             {Qt::LeftToolBarArea, Qt::BottomToolBarArea, Qt::RightToolBarArea}) {
            frame->addToolBar(area, bar);
            QCOMPARE(frame->toolBarArea(bar), area);
        }
    }

    // Walks the workspace from no source through opened, converted and saved to the source
    // display, and checks the whole command table at every stop. A new command must be entered in
    // one of the three sets below, unless it is to be disabled in all these states.
    void availabilityFollowsEachWorkspaceState() {
        const std::set<int> always = {
            ID_FILE_OPEN, ID_FILE_CRYPT,   ID_VIEW_TAB_WIDTH,  ID_APP_EXIT,
            ID_APP_ABOUT, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_HELP_FINDER,
            ID_FILE_NEW,  ID_HELP,         ID_CONTEXT_HELP};
        const std::set<int> withSource = {ID_CONV_WIDTH,   ID_CONV_SYMBOL,    ID_CONV_CASE,
                                          ID_CONV_KANA,    ID_TAB_TO_SPACE,   ID_TAB_TO_COMMA,
                                          ID_COMMA_TO_TAB, ID_VIEW_CONVERTED, ID_VIEW_SOURCE,
                                          ID_VIEW_TOP,     ID_VIEW_LAST_LINE};
        const std::set<int> withConverted = {ID_FILE_SAVE, ID_FILE_SAVE_AS};
        // Compares every command's action, and its button if it has one, with the state given. A
        // failing check leaves only this lambda: the test is marked as failed but goes on, and the
        // state name in the message tells which call it was.
        auto check = [&](const char* state, bool open, bool converted, bool showConverted) {
            // The menus ask again before they open.
            for (int i = 0; i < 4; ++i) {
                // Sends the signal by hand, so that the menus update their items without being
                // opened.
                emit menu(i)->aboutToShow();
            }
            for (const CommandRow& row : commandTable()) {
                const bool want = always.count(row.id) || (open && withSource.count(row.id)) ||
                                  (converted && withConverted.count(row.id));
                QAction* a = act(row.id);
                const QByteArray what = QByteArray(state) + " " + commandName(row.id);
                QVERIFY2(a->isEnabled() == want, what.constData());
                // Null for commands that stand only in the menus.
                if (QWidget* b = frame->toolBar()->widgetForAction(a)) {
                    QVERIFY2(b->isEnabled() == want, what.constData());
                }
            }
            QCOMPARE(act(ID_VIEW_CONVERTED)->isChecked(), showConverted);
            // The two display commands exclude each other, so one flag decides both marks.
            QCOMPARE(act(ID_VIEW_SOURCE)->isChecked(), !showConverted);
            QCOMPARE(qobject_cast<QToolButton*>(button(ID_VIEW_SOURCE))->isChecked(),
                     !showConverted);
            QVERIFY(act(ID_VIEW_TOOLBAR)->isChecked());
            QVERIFY(act(ID_VIEW_STATUS_BAR)->isChecked());
        };
        // The converted text is the display marked at the start, even before there is a file.
        check("no source", false, false, true);

        // A disabled command's key does nothing: no save question appears.
        auto box = answerBox(QMessageBox::No);
        // Without a source Save is disabled, and Qt does not run the shortcut of a disabled
        // action.
        QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!box->seen);
        *box->watch = true;

        QVERIFY(guitest::openThroughDialog(*frame, lines(3)));
        check("opened", true, false, true);
        // Prepared before trigger(), which does not return until the question has been answered.
        answerBox(QMessageBox::Yes);
        act(ID_TAB_TO_SPACE)->trigger();
        QCOMPARE(g_bConverted, 1);
        check("converted", true, true, true);
        // Shortcuts reach only the active window, and the question box has just had the focus.
        QVERIFY(guitest::activate(*frame));
        answerBox(QMessageBox::Yes);
        QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(g_bSaved, 1);
        // Saving leaves both save commands enabled: they depend on the conversion, not on whether
        // its result is already on disk.
        check("saved", true, true, true);
        // Clicked on the bar rather than triggered, so that the button's own path to the command
        // is covered.
        qobject_cast<QToolButton*>(button(ID_VIEW_SOURCE))->click();
        QCOMPARE(g_bShowConverted, 0);
        check("saved, source shown", true, true, false);

        // The bars' check marks follow the bars.
        act(ID_VIEW_TOOLBAR)->trigger();
        // isHidden() tells whether the bar itself was hidden; isVisible() would also be false when
        // only its window is not shown.
        QVERIFY(frame->toolBar()->isHidden());
        QVERIFY(!act(ID_VIEW_TOOLBAR)->isChecked());
        act(ID_VIEW_STATUS_BAR)->trigger();
        QVERIFY(frame->statusBar()->isHidden());
        QVERIFY(!act(ID_VIEW_STATUS_BAR)->isChecked());
        act(ID_VIEW_TOOLBAR)->trigger();
        act(ID_VIEW_STATUS_BAR)->trigger();
        QVERIFY(!frame->toolBar()->isHidden());
        QVERIFY(act(ID_VIEW_TOOLBAR)->isChecked());
        QVERIFY(act(ID_VIEW_STATUS_BAR)->isChecked());
    }

    // Three sources write to the same pane: the button under the pointer, the highlighted menu
    // item and the help mode. After each of them the idle prompt has to come back.
    void paneZeroShowsThePrompts() {
        QLabel* prompt = frame->pane(0);
        QVERIFY(prompt->isVisible());
        QVERIFY(prompt->width() > 0);
        QCOMPARE(prompt->text(), QStringLiteral("ﾚﾃﾞｲ"));

        // The pointer resting on a button.
        QTest::mouseMove(button(ID_CONV_WIDTH));
        QTRY_COMPARE(prompt->text(), QStringLiteral("全角・半角変換"));
        QTest::mouseMove(&frame->view());
        QTRY_COMPARE(prompt->text(), QStringLiteral("ﾚﾃﾞｲ"));

        // A highlighted menu item.
        QMenu* view = menu(2);
        // Making the title active opens its menu, as a click on it would.
        frame->menuBar()->setActiveAction(frame->menuBar()->actions().at(2));
        QTRY_VERIFY(view->isVisible());
        // actionGeometry() is in the menu's own coordinates, so the pointer is moved relative to
        // the menu and not to the window.
        QTest::mouseMove(view, view->actionGeometry(act(ID_VIEW_LAST_LINE)).center());
        QTRY_COMPARE(prompt->text(), QStringLiteral("ﾌｧｲﾙの最終行に"));
        // A temporary message of QStatusBar hides the widgets added with addWidget(). The prompt
        // therefore has to be written into the pane, and the pane has to stay visible while a menu
        // is open.
        QVERIFY(prompt->isVisible());
        QVERIFY(prompt->width() > 0);
        QTest::mouseMove(view, view->actionGeometry(act(ID_VIEW_STATUS_BAR)).center());
        QTRY_COMPARE(prompt->text(), QStringLiteral("ｽﾃｰﾀｽﾊﾞｰの表示または非表示"));
        view->close();
        frame->menuBar()->setActiveAction(nullptr);
        QTRY_COMPARE(prompt->text(), QStringLiteral("ﾚﾃﾞｲ"));

        // Help mode.
        QTest::keyClick(frame.get(), Qt::Key_F1, Qt::ShiftModifier);
        QVERIFY(QWhatsThis::inWhatsThisMode());
        // Compared without a wait: the prompt has to change in the same call that enters or leaves
        // the mode.
        QCOMPARE(prompt->text(), QStringLiteral("ﾍﾙﾌﾟのﾄﾋﾟｯｸを指定してください。"));
        QWhatsThis::leaveWhatsThisMode();
        QCOMPARE(prompt->text(), QStringLiteral("ﾚﾃﾞｲ"));
    }

    void helpListsEveryCommand() {
        act(ID_HELP_FINDER)->trigger();
        CHelpWindow* help = frame->helpWindow();
        QVERIFY(help && help->isVisible());
        std::set<int> listed;
        // Each entry carries its command number in the user data of column 0.
        for (QTreeWidgetItemIterator it(help->list()); *it; ++it) {
            listed.insert((*it)->data(0, Qt::UserRole).toInt());
        }
        // Only one direction is checked: the list may hold entries that belong to no command.
        for (const CommandRow& row : commandTable()) {
            QVERIFY2(listed.count(row.id), commandName(row.id));
        }

        // F1 on a highlighted menu item: the help at that command.
        frame->menuBar()->setActiveAction(frame->menuBar()->actions().at(1));
        QTRY_VERIFY(menu(1)->isVisible());
        QTest::mouseMove(menu(1), menu(1)->actionGeometry(act(ID_CONV_KANA)).center());
        // F1 asks about the highlighted item, so the key must wait until the menu has taken up the
        // pointer's move.
        QTRY_COMPARE(menu(1)->activeAction(), act(ID_CONV_KANA));
        // The key goes to the menu and not to the window, since an open popup receives the
        // keyboard input.
        QTest::keyClick(menu(1), Qt::Key_F1);
        QCOMPARE(help->currentCommand(), int(ID_CONV_KANA));

        // F1 in a dialog: the help at the dialog's command, usable while the dialog is up.
        g_bFileOpen = 1;
        // The width command needs an open source, and for showing its dialog the flag alone is
        // enough. This call carries the flag over to the actions; without it the command would
        // stay disabled and trigger() would do nothing.
        frame->updateCommandStates();
        int shown = 0;
        QSize shownSize;
        // Runs while the dialog is up and trigger() below is still waiting. What it finds is
        // copied to shown and shownSize, because the help window belongs to the dialog and may go
        // with it.
        auto ran = guitest::whenModal<CWidthDlg>([&](CWidthDlg* dialog) {
            QTest::keyClick(dialog, Qt::Key_F1);
            // A window of the dialog's own, so that the modal dialog does not block it.
            auto* own = dialog->findChild<CHelpWindow*>();
            if (own != nullptr && own->isVisible() && own->isWindow()) {
                shown = own->currentCommand();
                shownSize = own->size();
            }
            // Closes the dialog without a conversion, which lets trigger() return.
            dialog->reject();
        });
        act(ID_CONV_WIDTH)->trigger();
        QVERIFY(*ran);
        QCOMPARE(shown, int(ID_CONV_WIDTH));
        QCOMPARE(shownSize, help->size());  // as large as from the main window
        // Set back because no real file stands behind the flag.
        g_bFileOpen = 0;
    }

    void helpShowsEveryTextWholeAtAReadableSize() {
        CHelpWindow help;
        // Asks for the size only, for a small screen of 640 by 480; the next line applies one for
        // a larger screen.
        const QSize small = help.fittingSize(QRect(0, 0, 640, 480));
        QVERIFY(small.width() <= 640 && small.height() <= 480);
        help.fitTo(QRect(0, 0, 1280, 1024));
        QVERIFY2(help.width() >= 760 && help.height() >= 560,
                 qPrintable(QStringLiteral("%1x%2").arg(help.width()).arg(help.height())));
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QTreeWidget* list = help.list();
        // Every text of the list in full, 説明 included, and every description without scrolling.
        const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const QFontMetrics metrics(list->font());
        for (int c = 0; c < list->columnCount(); ++c) {
            // The right edge of every column lies inside the view, so nothing needs scrolling
            // sideways.
            QVERIFY(list->header()->sectionPosition(c) + list->header()->sectionSize(c) <=
                    list->viewport()->width());
        }
        for (QTreeWidgetItemIterator it(list); *it; ++it) {
            const QString prompt = (*it)->text(2);
            QVERIFY2(metrics.horizontalAdvance(prompt) + margin <= list->header()->sectionSize(2),
                     qPrintable(prompt));
            // Selecting an entry puts its description beside the list. The events are processed
            // first so that the scroll range belongs to the new text; a maximum of 0 means that
            // all of it fits.
            list->setCurrentItem(*it);
            QApplication::processEvents();
            QVERIFY2(help.details()->verticalScrollBar()->maximum() == 0,
                     qPrintable((*it)->text(0)));
        }
    }

    // Follows the top line through 40 lines: single steps, the jump past either end and the empty
    // page behind the last line. With 15 rows to a page it goes 0, 2, 25, 40 and back to 0.
    void keysMoveThePage() {
        QVERIFY(guitest::openThroughDialog(*frame, lines(40)));
        QCOMPARE(g_nLineCountConv, 40);
        repaint();
        // Known only after a paint. It must be below 40, or there would be no last page apart from
        // the first.
        const int rows = g_nLinesPerPage;
        QVERIFY(rows > 2 && rows < 40);
        QWidget* view = &frame->view();
        // The count runs on through the whole program, so only differences from this value are
        // compared.
        const int beeps = guitest::beepCount();

        QTest::keyClick(view, Qt::Key_Up);  // at the first piece: a beep, nothing moves
        QCOMPARE(guitest::beepCount(), beeps + 1);
        QCOMPARE(g_nTopLineConv, 0);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(g_nTopLineConv, 2);
        repaint();
        QCOMPARE(pane(*frame, 2), QStringLiteral("Top Line=2"));
        // A piece ends in a single LF although the file has CR LF.
        QCOMPARE(QString::fromStdString(frame->view().lastPaint().pieces.at(0)),
                 QStringLiteral("line 2\n"));

        QTest::keyClick(view, Qt::Key_PageUp);  // the last page
        QCOMPARE(g_nTopLineConv, 40 - rows);
        for (int i = 0; i < rows; ++i) {
            QTest::keyClick(view, Qt::Key_Down);  // to the count itself: an empty page
        }
        QCOMPARE(g_nTopLineConv, 40);
        QCOMPARE(guitest::beepCount(), beeps + 1);
        QTest::keyClick(view, Qt::Key_Down);  // beyond: a beep
        QCOMPARE(guitest::beepCount(), beeps + 2);
        QCOMPARE(g_nTopLineConv, 40);
        repaint();
        // With the top equal to the line count there is nothing left to draw.
        QVERIFY(frame->view().lastPaint().pieces.empty());
        QCOMPARE(pane(*frame, 2), QStringLiteral("Top Line=40"));

        // Keys the page does not handle, and the edit and pane keys, change nothing.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> idle[] = {
            {Qt::Key_Home, Qt::NoModifier},   {Qt::Key_End, Qt::NoModifier},
            {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Right, Qt::NoModifier},
            {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ControlModifier},
            {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
            {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ShiftModifier},
            {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Backspace, Qt::AltModifier},
            {Qt::Key_F6, Qt::NoModifier},     {Qt::Key_F6, Qt::ShiftModifier},
        };
        for (auto [key, mods] : idle) {
            QTest::keyClick(view, key, mods);
        }
        QCOMPARE(g_nTopLineConv, 40);
        QCOMPARE(guitest::beepCount(), beeps + 2);
        QVERIFY(!act(ID_EDIT_COPY)->isEnabled());

        // From the empty page at 40 the key goes round to the beginning.
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(g_nTopLineConv, 0);
        act(ID_VIEW_LAST_LINE)->trigger();
        QCOMPARE(g_nTopLineConv, 40 - rows);
        act(ID_VIEW_SOURCE)->trigger();  // the source keeps its own top
        QCOMPARE(g_nTopLineSrc, 0);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(g_nTopLineSrc, 1);
        act(ID_VIEW_CONVERTED)->trigger();
        repaint();
        // The steps in the source display have left the converted text's top where it was.
        QCOMPARE(pane(*frame, 2), QStringLiteral("Top Line=%1").arg(40 - rows));
    }

    // Ctrl+N resets the title and nothing else seen here: the three lines are still drawn and the
    // conversions stay enabled.
    void newDocumentKeyRestoresTheTitle() {
        QVERIFY(guitest::openThroughDialog(*frame, lines(3)));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Quelfin for Win95  変換ファイル:src.txt"));
        QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(frame->windowTitle(),
                 QStringLiteral("Quelfin - Windows アプリケーション Quelfin"));
        repaint();
        QCOMPARE(frame->view().lastPaint().pieces.size(), std::size_t{3});
        QVERIFY(act(ID_CONV_WIDTH)->isEnabled());
    }

    // A file dropped on the window opens as if chosen in the open dialog: the same question
    // before converted text is given up, the same refusals and the same title.
    void aDroppedFileOpensLikeAChosenOne() {
        // Plays one drag as Qt delivers it: the drop follows only if the drag was accepted on
        // entering. Returns whether the window took the data, which does not mean that the file
        // was opened.
        auto drop = [&](const QList<QUrl>& urls) {
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(frame.get(), &enter);
            if (!enter.isAccepted()) {
                return false;
            }
            QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                               Qt::NoModifier);
            QApplication::sendEvent(frame.get(), &dropped);
            return dropped.isAccepted();
        };
        const std::string first = lines(3);
        const std::string second = dir->write("二番目.txt", "x\r\ny\r\n");
        QVERIFY(drop({QUrl::fromLocalFile(QString::fromStdString(first))}));
        // The wait allows for a file that is opened only after the drop event has returned.
        QTRY_COMPARE(g_strSourcePath, first);
        QCOMPARE(frame->windowTitle().toStdString(), g_strWindowTitle);

        // Converted and not saved: the discard question; No keeps everything.
        answerBox(QMessageBox::Yes);
        act(ID_TAB_TO_SPACE)->trigger();
        QCOMPARE(g_bConverted, 1);
        auto no = answerBox(QMessageBox::No);
        // The drop is accepted even though the answer will be No, because the question belongs to
        // the opening and not to the drag.
        QVERIFY(drop({QUrl::fromLocalFile(QString::fromStdString(second))}));
        QTRY_VERIFY(no->seen);
        QCOMPARE(no->caption, QStringLiteral("変換ファイルの処理"));
        QCOMPARE(g_strSourcePath, first);
        auto yes = answerBox(QMessageBox::Yes);
        QVERIFY(drop({QUrl::fromLocalFile(QString::fromStdString(second))}));
        QTRY_COMPARE(g_strSourcePath, second);
        QVERIFY(yes->seen);
        QCOMPARE(frame->windowTitle(),
                 QStringLiteral("Quelfin for Win95  変換ファイル:二番目.txt"));

        // A FIFO is refused as the dialog's choice would be; several files or a web address are
        // not taken at all.
        const std::string fifo = dir->file("pipe");
        // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever; the
        // refusal has to come before that.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        auto refusal = answerBox(QMessageBox::Ok);
        // A single local path is taken as a drop whatever it names. The kind of file is judged on
        // opening, and the message box gives the reason.
        QVERIFY(drop({QUrl::fromLocalFile(QString::fromStdString(fifo))}));
        QTRY_VERIFY(refusal->seen);
        QVERIFY(refusal->text.contains(QStringLiteral("通常のファイルではない")));
        QCOMPARE(g_strSourcePath, second);
        QVERIFY(!drop({QUrl::fromLocalFile(QString::fromStdString(first)),
                       QUrl::fromLocalFile(QString::fromStdString(second))}));
        QVERIFY(!drop({QUrl(QStringLiteral("https://example.org/a.txt"))}));
    }

    // The menus show no icons, so the display commands show their check marks; the toolbar keeps
    // its icons.
    void menusShowCheckMarksAndNoIcons() {
        // Searches all levels below the window, so actions inside menus and other child widgets
        // are covered too.
        for (QAction* a : frame->findChildren<QAction*>()) {
            if (!a->icon().isNull()) {
                QVERIFY2(!a->isIconVisibleInMenu(), qPrintable(a->objectName()));
            }
        }
        // Makes sure that the loop above met at least one action with an icon.
        QVERIFY(!act(ID_VIEW_CONVERTED)->icon().isNull());
        QVERIFY(!static_cast<QToolButton*>(button(ID_VIEW_CONVERTED))->icon().isNull());
        QVERIFY(act(ID_VIEW_CONVERTED)->isCheckable());
        QVERIFY(act(ID_VIEW_CONVERTED)->isChecked());
        QVERIFY(!act(ID_VIEW_SOURCE)->isChecked());
        // Drawn: the checked item and the unchecked one differ in the place of the mark.
        QMenu* view = nullptr;
        for (QAction* top : frame->menuBar()->actions()) {
            if (top->menu() != nullptr && top->menu()->actions().contains(act(ID_VIEW_SOURCE))) {
                view = top->menu();
            }
        }
        QVERIFY(view != nullptr);
        // popup() returns at once, where exec() would block until the menu closes.
        view->popup(QPoint(0, 0));
        QTRY_VERIFY(view->isVisible());
        const QImage shot = view->grab().toImage();
        const QRect checked = view->actionGeometry(act(ID_VIEW_CONVERTED));
        const QRect unchecked = view->actionGeometry(act(ID_VIEW_SOURCE));
        // A square as high as the row: for a row of 20 pixels the leftmost 20 by 20 are compared.
        const int mark = checked.height();  // the check mark stands at the left of the row
        QVERIFY(shot.copy(checked.x(), checked.y(), mark, checked.height()) !=
                shot.copy(unchecked.x(), unchecked.y(), mark, unchecked.height()));
        view->close();
    }

    void storedRectanglesLargerThanTheScreenAreFittedToIt() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The second rectangle runs from -2147483648 to 2147483647. The difference, 4294967295,
        // does not fit in 32 bits, so fitting must not work it out in that type. Writing -big - 1
        // reaches the lowest value without an overflow.
        const std::int32_t big = std::numeric_limits<std::int32_t>::max();
        for (const WindowRect& stored :
             {WindowRect{0, 0, 40000, 40000}, WindowRect{-big - 1, -big - 1, big, big}}) {
            // The new window is built before the old one is destroyed, so two exist for a moment.
            frame = std::make_unique<CMainFrame>(stored);
            frame->show();
            // Placed once the frame's margins are known.
            QTRY_VERIFY2(area.contains(frame->frameGeometry()),
                         qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                        .arg(frame->frameGeometry().width())
                                        .arg(frame->frameGeometry().height())
                                        .arg(area.width())
                                        .arg(area.height())));
        }
    }

    // Leaves with converted text that was never saved, then checks what remains: no work files, an
    // unchanged source and a profile from which the next window takes its place.
    void exitAsksNothingRemovesWorkFilesAndWritesTheProfile() {
        std::string src = lines(3);
        const std::string before = test::readFile(src);
        QVERIFY(guitest::openThroughDialog(*frame, src));
        answerBox(QMessageBox::Yes);
        act(ID_TAB_TO_SPACE)->trigger();  // converted, never saved
        // The work files lie in the source's folder; their presence now gives the later check for
        // their absence its meaning.
        QVERIFY(test::fileExists(dir->file("___WORK1.TMP")));
        QVERIFY(test::fileExists(dir->file("___WORK2.TMP")));
        // Differs from the width of 4 used otherwise, so the profile line shows that the current
        // value was written.
        g_nTabWidth = 8;
        frame->move(30, 40);
        frame->resize(600, 400);
        // The window system applies size and position in its own time; outer must not be read
        // before both have arrived.
        QTRY_COMPARE(frame->size(), QSize(600, 400));
        QTRY_COMPARE(frame->frameGeometry().topLeft(), QPoint(30, 40));
        const QRect outer = frame->frameGeometry();
        // If both rectangles were equal, the test could not tell whether the outer or the inner
        // one was stored.
        QVERIFY(outer != frame->geometry());  // the platform draws a frame
        frame->showMaximized();               // the normal rectangle is written all the same
        QTRY_VERIFY(frame->frameGeometry() != outer);

        // Ready to answer a question that must not come; seen staying false is the proof.
        auto box = answerBox(QMessageBox::Yes);
        act(ID_APP_EXIT)->trigger();
        QVERIFY(!frame->isVisible());
        QVERIFY(!box->seen);
        *box->watch = true;
        QCOMPARE(test::fileExists(dir->file("___WORK1.TMP")), false);
        QCOMPARE(test::fileExists(dir->file("___WORK2.TMP")), false);
        // The order counts, and SW1=0 stands twice because it occurs in two sections.
        const QStringList options = {
            "[TAB]",          "TAB桁数=8", "[ALPHA]", "UP_LOW=0", "[CHG_STR]",   "HIRAGANA=0",
            "KATAKANA=0",     "ALPH=0",    "NO=0",    "KIGOU=0",  "[CHG_KIGOU]", "SW1=0",
            "SW2=0",          "SW3=0",     "SW4=0",   "SW5=0",    "SW6=0",       "SW7=0",
            "[CHG_HIRAGANA]", "SW1=0",     "[WINDOW]"};
        // RIGHT and BOTTOM are position plus size, one more than QRect::right() and bottom() give:
        // x = 30 and a width of 604 write RIGHT=634, not 633.
        QCOMPARE(
            guitest::profileLines(),
            options + QStringList({QStringLiteral("LEFT=%1").arg(outer.x()),
                                   QStringLiteral("TOP=%1").arg(outer.y()),
                                   QStringLiteral("RIGHT=%1").arg(outer.x() + outer.width()),
                                   QStringLiteral("BOTTOM=%1").arg(outer.y() + outer.height())}));
        QVERIFY(test::readFile(src) == before);  // the source untouched

        // The next run starts at the written rectangle.
        frame.reset();
        // Reads the profile just written, as a new start would. The window must come back at the
        // normal rectangle although it was maximized when it closed.
        frame = std::make_unique<CMainFrame>(loadWindowRect(profilePath()));
        frame->show();
        QTRY_COMPARE(frame->frameGeometry(), outer);
    }
};

QUELFIN_GUI_TEST_MAIN(FrameTest)
#include "tst_frame.moc"
