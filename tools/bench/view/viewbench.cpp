// Times the desktop program on a large file: the open copy, a width conversion, and repaints of
// the page near the end of the file after Page Up and the arrow keys, in the real main window
// (offscreen unless QT_QPA_PLATFORM says otherwise).
//
//   quelfin-view-bench [megabytes, default 100]

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "app/guishell.h"
#include "app/mainframe.h"
#include "app/quelfinapp.h"
#include "convert/convertcommands.h"
#include "gen-corpus/corpus.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "view/navigation.h"
#include "view/page.h"
#include "view/quelfinview.h"
#include "workspace/commandids.h"
#include "workspace/filecommands.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace {

using namespace quelfin;

// The frame's shell as the user's side of the commands, with the file and the width options
// chosen.
class ChosenShell : public Shell {
public:
    ChosenShell(GuiShell& view, std::string path) : view_(view), path_(std::move(path)) {}

    void beep() override { view_.beep(); }
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    void showMessage(const std::string& t, const std::string& c) override {
        view_.showMessage(t, c);
    }
    void reportFileError(const FileError& e) override {
        std::fprintf(stderr, "file error: %s\n", e.what());
    }
    void reportRefusal(const std::string& t) override {
        std::fprintf(stderr, "refused: %s\n", t.c_str());
    }
    std::optional<ChosenFile> chooseOpenFile(const FileFilter&) override {
        return ChosenFile{path_, path_.substr(path_.rfind('/') + 1)};
    }
    std::optional<std::string> chooseSaveFile(const FileFilter&) override { return std::nullopt; }
    bool runWidthDialog(std::array<int, 5>& f) override {
        f = {1, 1, 2, 2,
             2};  // hiragana to half width, katakana to full, letters, digits, other to half
        return true;
    }
    bool runSymbolDialog(std::array<int, 7>&) override { return false; }
    bool runCaseDialog(int&) override { return false; }
    bool runKanaDialog(int&) override { return false; }
    bool runTabWidthDialog(int&) override { return false; }
    bool runCryptDialog(CryptFields&) override { return false; }
    void beginWaitCursor() override { view_.beginWaitCursor(); }
    void endWaitCursor() override { view_.endWaitCursor(); }
    void setStatusPane(int p, const std::string& t) override { view_.setStatusPane(p, t); }
    void setWindowTitle(const std::string& t) override { view_.setWindowTitle(t); }
    void invalidateView() override { view_.invalidateView(); }
    void scrollView(int dy) override { view_.scrollView(dy); }

private:
    GuiShell& view_;
    std::string path_;
};

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A key pressed in the view and the repaint it causes, in milliseconds.
double keyAndRepaint(CQuelfinView& view, Qt::Key key) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(&view, key);
    view.repaint();
    return ms(t);
}

struct Stats {
    double median, max;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    QApplication app(argc, argv);
    std::unique_ptr<QTranslator> translator;
    CQuelfinApp::setUp(app, translator);

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());  // the user's profile stays untouched
    const std::string path = dir.path().toStdString() + "/large.txt";
    {
        const std::vector<unsigned char> text = corpus::make(7, megabytes * 1000 * 1000);
        FileReplacement file(path, ReplaceOptions{.kind = ReplaceKind::WorkFile});
        file.output().write(text.data(), text.size());
        file.commit();
    }
    // The source as an older file, whose time stamps the page can trust at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    CMainFrame frame(WindowRect{0, 0, 820, 620});
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    CQuelfinView& view = frame.view();
    ChosenShell shell(frame.shell(), path);

    QElapsedTimer t;
    t.start();
    onFileOpen(shell);
    const double openMs = ms(t);
    t.restart();
    view.repaint();
    const double firstPaintMs = ms(t);
    std::printf("file: %zu MB, %d pieces, %d rows a page\n", megabytes, g_nLineCountSrc,
                g_nLinesPerPage);
    std::printf("open (copy into the work file)        %8.1f ms\n", openMs);
    std::printf("first paint of the new work file      %8.1f ms\n", firstPaintMs);

    t.restart();
    onConvWidth(shell);
    const double convertMs = ms(t);
    std::printf("width conversion (line pass)          %8.1f ms\n", convertMs);

    // Right after the pass the work file is too fresh for its offsets to be kept: each paint
    // reads from the start.
    std::printf("Page Up just after the conversion     %8.1f ms\n",
                keyAndRepaint(view, Qt::Key_PageUp));
    std::printf("Down just after the conversion        %8.1f ms\n",
                keyAndRepaint(view, Qt::Key_Down));

    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::printf("Page Up, offsets taken afresh         %8.1f ms\n",
                keyAndRepaint(view, Qt::Key_PageUp));
    std::vector<double> page, arrows;
    for (int i = 0; i < 20; ++i) {
        page.push_back(keyAndRepaint(view, Qt::Key_PageDown));
        page.push_back(keyAndRepaint(view, Qt::Key_PageUp));
        arrows.push_back(keyAndRepaint(view, Qt::Key_Up));
        arrows.push_back(keyAndRepaint(view, Qt::Key_Down));
    }
    Stats p = stats(page), a = stats(arrows);
    std::printf("Page Up / Page Down, kept offsets     %8.1f ms median, %6.1f ms max\n", p.median,
                p.max);
    std::printf("Up / Down near the end, kept offsets  %8.1f ms median, %6.1f ms max\n", a.median,
                a.max);

    frame.action(ID_VIEW_SOURCE)->trigger();
    std::printf("source: Page Up                       %8.1f ms\n",
                keyAndRepaint(view, Qt::Key_PageUp));
    std::printf("source: Down                          %8.1f ms\n",
                keyAndRepaint(view, Qt::Key_Down));

    t.restart();
    PieceRead plain =
        readPiecesFromStart(path, g_nTopLineSrc, static_cast<std::size_t>(g_nLinesPerPage) + 1);
    std::printf("for comparison: a page read from the start of the source %6.1f ms (%zu rows)\n",
                ms(t), plain.pieces.size());
    return 0;
}
