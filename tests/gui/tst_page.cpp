// The page and the files: a user's path from the open dialog through the width conversion to
// Save As, the geometry of the drawn page, the file dialogs' filters, and a file failure.

#include <fcntl.h>
#include <sys/stat.h>
#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <cerrno>
#include <set>

#include "app/guishell.h"
#include "app/mainframe.h"
#include "app/progressmeter.h"
#include "convert/widthdlg.h"
#include "guitest.h"
#include "platform/faultinject.h"
#include "scramble/scramblecommands.h"
#include "support/bytes.h"
#include "support/tempdir.h"
#include "view/page.h"
#include "view/quelfinview.h"
#include "widgets/filedialog.h"
#include "widgets/messagebox.h"
#include "workspace/commandids.h"
#include "workspace/filecommands.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

using namespace quelfin;
using test::hex;

class PageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<test::TempDir> dir;

    QAction* act(int id) { return frame->action(id); }
    std::vector<std::string> shownPieces() {
        frame->view().repaint();
        return frame->view().lastPaint().pieces;
    }
    QImage render() {
        frame->view().repaint();
        return frame->view().grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // text drawn alone in the page font with its top-left cell corner at (x, y).
    QImage reference(QSize size, int x, int y, const QString& text) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(CQuelfinView::pageFont());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(x, y + QFontMetrics(CQuelfinView::pageFont()).ascent()), text);
        return image;
    }
    static bool sameIn(const QImage& a, const QImage& b, const QRect& area) {
        return a.copy(area) == b.copy(area);
    }

private slots:
    void initTestCase() { guitest::setUpApplication(); }
    void init() {
        dir = std::make_unique<test::TempDir>();
        frame = guitest::makeFrame();
        QVERIFY(frame);
    }
    void cleanup() {
        fault::disarm();
        setIoBufferSize(256 * 1024);
        ProgressMeter::observer() = nullptr;
        ProgressMeter::timing() = {};
        frame.reset();
        resetWorkspace();
        dir.reset();
    }

    void aUsersPathFromOpenToSaveAs() {
        // ｶﾞｲﾄﾞ ＡＢＣ CR LF, x TAB ｱ LF
        const std::string source = hex("B6 DE B2 C4 DE 20 82 60 82 61 82 62 0D 0A 78 09 B1 0A");
        const std::string src = dir->write("memo.txt", source);
        const std::string out = dir->write("out.txt", "an older file");
        QVERIFY(guitest::openThroughDialog(*frame, src));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Quelfin for Win95  変換ファイル:memo.txt"));
        QCOMPARE(guitest::pane(*frame, 1), QStringLiteral("Bottom Line=2"));
        const std::vector<std::string> sourcePieces = {
            hex("B6 DE B2 C4 DE 20 82 60 82 61 82 62 0A"), hex("78 09 B1 0A")};
        QVERIFY(shownPieces() == sourcePieces);

        // Katakana half to full width, letters full to half width, through the real dialog.
        std::array<int, 5> opened{};
        auto ran = guitest::whenModal<CWidthDlg>([&](CWidthDlg* dialog) {
            const QList<QButtonGroup*> groups = dialog->findChildren<QButtonGroup*>();
            for (int i = 0; i < 5; ++i) {
                opened[static_cast<std::size_t>(i)] = groups.at(i)->checkedId();
            }
            groups.at(1)->button(1)->click();
            groups.at(2)->button(2)->click();
            dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
        });
        act(ID_CONV_WIDTH)->trigger();
        QVERIFY(*ran);
        QVERIFY(opened == (std::array<int, 5>{0, 0, 0, 0, 0}));  // the options as loaded
        QCOMPARE(g_nKatakana, 1);
        QCOMPARE(g_nAlph, 2);
        QCOMPARE(g_bConverted, 1);
        // ガイド ABC, x TAB ア
        QVERIFY(shownPieces() == (std::vector<std::string>{hex("83 4B 83 43 83 68 20 41 42 43 0A"),
                                                           hex("78 09 83 41 0A")}));
        act(ID_VIEW_SOURCE)->trigger();
        QVERIFY(shownPieces() == sourcePieces);
        act(ID_VIEW_CONVERTED)->trigger();

        // Save As over an existing file: no question, the converted bytes with CR LF.
        auto chosen = guitest::chooseFile(QString::fromStdString(out));
        auto box = guitest::answerBox(QMessageBox::Yes);
        act(ID_FILE_SAVE_AS)->trigger();
        QVERIFY(*chosen);
        QVERIFY(!box->seen);
        *box->watch = true;
        QCOMPARE(test::toHex(test::readFile(out)),
                 test::toHex(hex("83 4B 83 43 83 68 20 41 42 43 0D 0A 78 09 83 41 0D 0A")));
        QVERIFY(test::readFile(src) == source);
        QCOMPARE(g_bSaved, 1);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void longCommandsShowProgressAndEscOrTheButtonCancels() {
        std::string source;
        for (int i = 0; i < 200; ++i) {
            source += "a\tb,c\r\n";
        }
        const std::string src = dir->write("long.txt", source);
        QVERIFY(guitest::openThroughDialog(*frame, src));
        // Many reads, each pumping the events, the progress shown from the first one.
        setIoBufferSize(16);
        ProgressMeter::timing() = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        ProgressMeter& meter = frame->shell().progressMeter();
        const QString idle = guitest::pane(*frame, 0);
        const std::string work = test::readFile(g_strCurWorkFile);
        const std::string curName = g_strCurWorkFile;

        // A pass that runs to its end shows the bytes done beside the button, and the input given
        // meanwhile starts nothing: a click on the toolbar's open button opens no dialog.
        int reports = 0;
        QString shownText;
        bool buttonShown = false;
        bool shownWhole = false;
        auto dialog = guitest::whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        ProgressMeter::observer() = [&](std::uint64_t, std::uint64_t) {
            if (++reports == 3) {
                shownText = guitest::pane(*frame, 0);
                const QLabel* pane = frame->pane(0);
                // A file of gigabytes fits beside the button in a window of the default size.
                const QString longest = progressText(9'999'000'000, 9'999'000'000);
                shownWhole = pane->fontMetrics().horizontalAdvance(longest) <=
                             pane->contentsRect().width() - pane->indent();
                buttonShown = meter.cancelButton() != nullptr && meter.cancelButton()->isVisible();
                QTest::mouseClick(frame->toolBar()->widgetForAction(act(ID_FILE_OPEN)),
                                  Qt::LeftButton);
            }
        };
        auto yes = guitest::answerBox(QMessageBox::Yes);
        act(ID_TAB_TO_COMMA)->trigger();
        QVERIFY(yes->seen);
        QVERIFY(reports > 3);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ / \\d+ MB$")).match(shownText).hasMatch(),
                 qPrintable(shownText));
        QVERIFY2(shownWhole, "the progress is cut short in the window of the default size");
        QVERIFY(buttonShown);
        QVERIFY(!*dialog);
        *dialog = true;
        QCOMPARE(g_bConverted, 1);
        QCOMPARE(guitest::pane(*frame, 0), idle);
        QVERIFY(!meter.cancelButton()->isVisible());

        // Esc in the middle of a pass, and the button in the middle of a Save, cancel them: no
        // message, the work files, the source and the workspace as they were.
        const std::string converted = test::readFile(g_strCurWorkFile);
        const std::string names[2] = {g_strCurWorkFile, g_strOtherWorkFile};
        const struct {
            int id;
            bool escape;
        } cancels[] = {{ID_TAB_TO_COMMA, true}, {ID_FILE_SAVE, false}, {ID_FILE_SAVE, true}};
        for (const auto& c : cancels) {
            reports = 0;
            ProgressMeter::observer() = [&](std::uint64_t, std::uint64_t) {
                if (++reports != 5) {
                    return;
                }
                if (c.escape) {
                    QCoreApplication::postEvent(
                        &frame->view(),
                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                } else {
                    QTest::mouseClick(meter.cancelButton(), Qt::LeftButton);
                }
            };
            auto ask = guitest::answerBox(QMessageBox::Yes);
            act(c.id)->trigger();
            QVERIFY(ask->seen);
            auto after = guitest::answerBox(QMessageBox::Ok);
            QTest::qWait(50);
            QVERIFY2(!after->seen, qPrintable(after->text));
            *after->watch = true;
            QCOMPARE(reports, 5);
            QCOMPARE(g_bConverted, 1);
            QCOMPARE(g_bSaved, 0);
            QVERIFY(g_strCurWorkFile == names[0] && g_strOtherWorkFile == names[1]);
            QVERIFY(test::readFile(g_strCurWorkFile) == converted);
            QVERIFY(test::readFile(src) == source);
            QCOMPARE(guitest::pane(*frame, 0), idle);
            QCOMPARE(QApplication::overrideCursor(), nullptr);
        }
        QVERIFY(curName != g_strCurWorkFile && work != converted);
    }

    void rowsAndTabStopsFallOnTheirCells() {
        // Under the Japanese locale the font's family reads in Japanese.
        const QString family = QFontInfo(CQuelfinView::pageFont()).family();
        QVERIFY2(
            family == QStringLiteral("BIZ UDGothic") || family == QStringLiteral("BIZ UDゴシック"),
            qPrintable(family));
        QCOMPARE(QFontMetrics(CQuelfinView::pageFont()).horizontalAdvance(QStringLiteral("ｱa")),
                 16);
        QCOMPARE(QFontMetrics(CQuelfinView::pageFont()).horizontalAdvance(QStringLiteral("あ")),
                 16);
        const std::string src =
            dir->write("t.txt", "abc\tX\r\nY\r\nab\tZ\r\n" + hex("B1 82 A0 09 57 0A"));
        QVERIFY(guitest::openThroughDialog(*frame, src));
        QCOMPARE(g_nTabWidth, 4);
        QImage page = render();
        QCOMPARE(g_nTabStopPixels, 32);
        const QSize size = page.size();
        // Row r starts at y = 16 r; a tab after three one-byte characters goes to x = 32.
        QVERIFY(sameIn(page, reference(size, 0, 0, QStringLiteral("abc")), QRect(0, 0, 32, 16)));
        QVERIFY(sameIn(page, reference(size, 32, 0, QStringLiteral("X")), QRect(24, 0, 40, 16)));
        QVERIFY(sameIn(page, reference(size, 0, 16, QStringLiteral("Y")), QRect(0, 16, 64, 16)));
        QVERIFY(sameIn(page, reference(size, 32, 32, QStringLiteral("Z")), QRect(16, 32, 48, 16)));
        // ｱあ take three cells: the tab goes to 32 as well.
        QVERIFY(sameIn(page, reference(size, 0, 48, QStringLiteral("ｱあ")), QRect(0, 48, 24, 16)));
        QVERIFY(sameIn(page, reference(size, 32, 48, QStringLiteral("W")), QRect(24, 48, 40, 16)));

        // A tab width below 1 draws a tab as one blank cell.
        g_nTabWidth = 0;
        page = render();
        QVERIFY(sameIn(page, reference(size, 24, 32, QStringLiteral("Z")), QRect(16, 32, 48, 16)));
        g_nTabWidth = 4;
    }

    // 0x5C and 0x7E are the yen sign and the overline of JIS X 0201 Roman; as trail bytes they
    // are part of a double-byte character (表 0x95 0x5C, ソ 0x83 0x5C).
    void oneByteCodes5CAnd7EShowAsYenAndOverline() {
        const std::string src = dir->write("y.txt", hex("5C 7E 41 0D 0A 95 5C 83 5C 0D 0A"));
        QVERIFY(guitest::openThroughDialog(*frame, src));
        QImage page = render();
        const QSize size = page.size();
        QVERIFY(sameIn(page, reference(size, 0, 0, QStringLiteral("¥‾A")), QRect(0, 0, 64, 16)));
        QVERIFY(!sameIn(page, reference(size, 0, 0, QStringLiteral("\\~A")), QRect(0, 0, 24, 16)));
        QVERIFY(sameIn(page, reference(size, 0, 16, QStringLiteral("表ソ")), QRect(0, 16, 64, 16)));
        QCOMPARE(test::readFile(src), hex("5C 7E 41 0D 0A 95 5C 83 5C 0D 0A"));  // display only
    }

    void bytesWithoutACharacterShowAPlaceholder() {
        // A lone lead byte, 0x80, 0xA0 and 0xFD between letters: each one cell.
        const std::string src = dir->write("p.txt", hex("41 81 0A 42 80 A0 FD 43 0A"));
        QVERIFY(guitest::openThroughDialog(*frame, src));
        QImage page = render();
        const QSize size = page.size();
        QVERIFY(sameIn(page, reference(size, 0, 0, QStringLiteral("A")), QRect(0, 0, 8, 16)));
        QVERIFY(sameIn(page, reference(size, 0, 16, QStringLiteral("B")), QRect(0, 16, 8, 16)));
        QVERIFY(sameIn(page, reference(size, 32, 16, QStringLiteral("C")), QRect(32, 16, 32, 16)));
        const QImage blank = reference(size, 0, 0, QString());
        QVERIFY(!sameIn(page, blank, QRect(8, 0, 8, 16)));  // the lone lead byte
        for (int cell : {1, 2, 3}) {  // something is drawn in each of the three cells
            QVERIFY(!sameIn(page, blank, QRect(8 * cell, 16, 8, 16)));
        }
    }

    void fileDialogsShowTheNamesAndMatchThePatterns() {
        for (const char* name :
             {"a.LOG", "b.txt", "c.Doc", "d.cpp", "e.h", "f.c", "noext", "g.TXT"}) {
            dir->write(name, "x");
        }
        const QString folder = QString::fromStdString(dir->path());
        struct Case {
            const char* name;
            const FileFilter* filter;
            std::vector<std::set<QString>> want;  // per entry
        };
        const std::set<QString> all = {"a.LOG", "b.txt", "c.Doc", "d.cpp",
                                       "e.h",   "f.c",   "noext", "g.TXT"};
        const Case cases[] = {
            {"open and save",
             &sourceFileFilter(),
             {{"a.LOG", "b.txt", "g.TXT"},
              {"b.txt", "c.Doc", "g.TXT"},
              {"d.cpp", "e.h"},
              {"e.h", "f.c"},
              all}},
            {"scrambling",
             &cryptFileFilter(),
             {all, {"b.txt", "c.Doc", "g.TXT"}, {"d.cpp", "e.h"}, {"e.h", "f.c"}}},
        };
        for (const Case& c : cases) {
            std::unique_ptr<QFileDialog> dialog(
                makeFileDialog(frame.get(), QFileDialog::AcceptOpen, *c.filter, folder));
            dialog->show();
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(combo && list);
            QCOMPARE(combo->count(), int(c.filter->size()));
            QCOMPARE(combo->currentIndex(), 0);  // the first entry preselected
            const QStringList filters = qtNameFilters(*c.filter);
            auto shown = [&] {
                std::set<QString> names;
                QAbstractItemModel* model = list->model();
                for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                    QModelIndex index = model->index(row, 0, list->rootIndex());
                    if (model->flags(index) & Qt::ItemIsEnabled) {
                        names.insert(index.data().toString());
                    }
                }
                return names;
            };
            for (std::size_t i = 0; i < c.filter->size(); ++i) {
                QCOMPARE(combo->itemText(int(i)), QString::fromStdString((*c.filter)[i].name));
                dialog->selectNameFilter(filters.at(int(i)));
                QTRY_VERIFY2(shown() == c.want[i],
                             qPrintable(QStringLiteral("%1: %2").arg(c.name).arg(i)));
            }
        }
    }

    // Qt's parts follow the program's Japanese whatever the system's language (the tests run
    // under the C locale): types, sizes and dates of the file dialog, every column as wide as
    // it needs; Qt's own message boxes in the program's gray; no empty margin before a text.
    void qtsOwnPartsAreJapaneseAndFinished() {
        ::mkdir((dir->path() + "sub").c_str(), 0700);
        const std::string small = dir->write("small.txt", std::string(180, 'x'));
        dir->write("middle.txt", std::string(1536, 'x'));
        dir->write("large.bin", std::string(2621440, 'x'));
        // A fixed time with an hour of one digit, 2026-03-04 05:06 in the tests' zone (JST).
        const struct timespec times[2] = {{1772568360, 0}, {1772568360, 0}};
        QVERIFY(::utimensat(AT_FDCWD, small.c_str(), times, 0) == 0);
        std::unique_ptr<QFileDialog> dialog(makeFileDialog(frame.get(), QFileDialog::AcceptOpen,
                                                           sourceFileFilter(),
                                                           QString::fromStdString(dir->path())));
        dialog->selectNameFilter(qtNameFilters(sourceFileFilter()).last());
        dialog->show();
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(tree != nullptr);
        QAbstractItemModel* model = tree->model();
        auto cell = [&](const QString& name, int column) {
            for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, tree->rootIndex());
                if (index.data().toString() == name) {
                    return model->index(row, column, tree->rootIndex()).data().toString();
                }
            }
            return QString();
        };
        QTRY_COMPARE(cell(QStringLiteral("sub"), 2), QStringLiteral("フォルダー"));
        QCOMPARE(cell(QStringLiteral("small.txt"), 1), QStringLiteral("180 バイト"));
        QCOMPARE(cell(QStringLiteral("small.txt"), 3), QStringLiteral("2026/03/04 5:06"));
        QCOMPARE(cell(QStringLiteral("large.bin"), 1), QStringLiteral("2.50 MB"));
        QCOMPARE(cell(QStringLiteral("middle.txt"), 1), QStringLiteral("1.50 KB"));
        // Every text's ink whole, every column inside the view at the dialog's first size.
        QHeaderView* header = tree->header();
        const QFontMetrics metrics(tree->font());
        const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        QApplication::processEvents();
        for (int column = 1; column < header->count(); ++column) {
            QVERIFY(header->sectionPosition(column) + header->sectionSize(column) <=
                    tree->viewport()->width());
            for (const char* name : {"sub", "small.txt", "middle.txt", "large.bin"}) {
                const QString text = cell(QString::fromLatin1(name), column);
                QVERIFY2(
                    metrics.boundingRect(text).right() + 1 + margin <= header->sectionSize(column),
                    qPrintable(text));
            }
        }

        QCOMPARE(QApplication::palette("QMessageBox").color(QPalette::Window),
                 QColor(192, 192, 192));
        std::unique_ptr<QMessageBox> box(makeMessageBox(frame.get(), QStringLiteral("c"),
                                                        QStringLiteral("ﾌｧｲﾙを暗号化・復元します"),
                                                        QMessageBox::Yes | QMessageBox::No));
        box->show();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label != nullptr);
        QTRY_COMPARE(label->x(), box->layout()->contentsMargins().left());
    }

    void aFileFailureIsReportedNamingOperationFileAndReason() {
        const std::string src = dir->write("src.txt", "one\r\n");
        auto chosen = guitest::chooseFile(QString::fromStdString(src));
        auto box = guitest::answerBox(QMessageBox::Ok);
        fault::Plan plan;
        plan.failAt = 1;
        plan.error = EACCES;
        plan.onlyKind = true;
        plan.kind = fault::Call::Read;
        fault::arm(plan);
        act(ID_FILE_OPEN)->trigger();
        fault::disarm();
        QVERIFY(*chosen);
        QVERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("src.txt を読み込めません: 許可がありません"));
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(QApplication::overrideCursor(), nullptr);  // removed after the failure too
        QCOMPARE(frame->windowTitle(),
                 QStringLiteral("Quelfin - Windows アプリケーション Quelfin"));
        QCOMPARE(g_bFileOpen, 0);
    }
};

QUELFIN_GUI_TEST_MAIN(PageTest)
#include "tst_page.moc"
