// Times the desktop program on large generated Shift_JIS files in the real main window (offscreen
// unless QT_QPA_PLATFORM says otherwise): the open, every conversion, Save As and the jump to the
// last page, each against the same step of quelfin-convert on the same file in the same run; the
// longest gap between two repaints while each command works (the view is asked to repaint every
// 10 ms, as a window moved over it would); and the page keys at the end of the file right after
// each pass. Each figure is the median of RUNS runs taken in turns with quelfin-convert's (the
// gap the longest of all).
//
//   quelfin-view-bench QUELFIN_CONVERT [megabytes...]   (default 100 1000)
//
// Environment: QUELFIN_VIEW_RUNS (default 5).

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/guishell.h"
#include "app/mainframe.h"
#include "app/quelfinapp.h"
#include "convert/convertcommands.h"
#include "engine/sink.h"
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

// The frame's shell as the user's side of the commands, with the files and the options chosen
// and every question answered Yes.
class ChosenShell : public Shell {
public:
    ChosenShell(GuiShell& view, std::string source, std::string saveAs)
        : view_(view), source_(std::move(source)), saveAs_(std::move(saveAs)) {}

    void progress(std::uint64_t done, std::uint64_t total) override { view_.progress(done, total); }
    void beep() override { view_.beep(); }
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    void showMessage(const std::string& t, const std::string& c) override {
        view_.showMessage(t, c);
    }
    void reportFileError(const FileError& e) override {
        std::fprintf(stderr, "file error: %s\n", e.what());
        failed = true;
    }
    void reportRefusal(const std::string& t) override {
        std::fprintf(stderr, "refused: %s\n", t.c_str());
        failed = true;
    }
    std::optional<ChosenFile> chooseOpenFile(const FileFilter&) override {
        return ChosenFile{source_, source_.substr(source_.rfind('/') + 1)};
    }
    std::optional<std::string> chooseSaveFile(const FileFilter&) override { return saveAs_; }
    bool runOptionsDialog(OptionsDialog dialog, std::span<int> fields) override {
        switch (dialog) {
            case OptionsDialog::Width:
                std::copy_n(std::array{1, 1, 2, 2, 1}.begin(), 5, fields.begin());
                return true;
            case OptionsDialog::Symbol:
                std::fill(fields.begin(), fields.end(), 1);
                return true;
            case OptionsDialog::Case:
            case OptionsDialog::Kana:
                fields[0] = 0;
                return true;
            case OptionsDialog::TabWidth:
                break;
        }
        return false;
    }
    bool runCryptDialog(CryptFields&) override { return false; }
    void beginWaitCursor() override { view_.beginWaitCursor(); }
    void endWaitCursor() override { view_.endWaitCursor(); }
    void setStatusPane(int p, const std::string& t) override { view_.setStatusPane(p, t); }
    void setWindowTitle(const std::string& t) override { view_.setWindowTitle(t); }
    void invalidateView() override { view_.invalidateView(); }
    void scrollView(int dy) override { view_.scrollView(dy); }

    bool failed = false;

private:
    GuiShell& view_;
    std::string source_, saveAs_;
};

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Notes the time of every paint of the view.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget& view) { view.installEventFilter(this); }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
    }
    // The longest time without a paint from start() to now.
    double longest() const { return std::max(longest_, ms(clock_) - last_); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && clock_.isValid()) {
            const double now = ms(clock_);
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        }
        return false;
    }

private:
    QElapsedTimer clock_;
    double last_ = 0, longest_ = 0;
};

// A key pressed in the view and the repaint it causes, in milliseconds.
double keyAndRepaint(CQuelfinView& view, Qt::Key key) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(&view, key);
    view.repaint();
    return ms(t);
}

// quelfin-convert's wall time for args, its output going to a file (not synced, as work files
// are not), or -1 when it fails.
double cliMs(const QString& program, const QStringList& args, const QString& output) {
    QProcess process;
    process.setStandardOutputFile(output);
    QElapsedTimer t;
    t.start();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "quelfin-convert %s failed\n", qPrintable(args.join(u' ')));
        return -1;
    }
    return ms(t);
}

struct Row {
    const char* name;
    double window = 0, cli = 0, gap = 0, pageUp = 0, arrows = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int runsWanted() {
    const int runs = qEnvironmentVariableIntValue("QUELFIN_VIEW_RUNS");
    return runs > 0 ? runs : 5;
}

void printRow(const Row& r) {
    char ratio[16] = "";
    if (r.cli > 0) {
        std::snprintf(ratio, sizeof ratio, "%5.2f", r.window / r.cli);
    }
    std::printf("| %-22s | %9.0f | %9.0f | %5s | %8.0f | %9.1f | %9.1f |\n", r.name, r.window,
                r.cli, ratio, r.gap, r.pageUp, r.arrows);
}

void writeCorpus(const std::string& path, std::uint64_t bytes) {
    FileReplacement file(path, ReplaceOptions{.kind = ReplaceKind::WorkFile});
    FileSink sink(file.output());
    corpus::generate(7, bytes,
                     [&](const unsigned char* data, std::size_t n) { sink.write(data, n); });
    sink.finish();
    file.commit();
}

int benchSize(const QString& convert, std::uint64_t megabytes) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const std::string path = folder + "large.txt";
    writeCorpus(path, megabytes * 1000 * 1000);

    CMainFrame frame(WindowRect{0, 0, 820, 620});
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    CQuelfinView& view = frame.view();
    ChosenShell shell(frame.shell(), path, folder + "saved.txt");
    PaintClock paints(view);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &view, [&view] { view.update(); });
    ticker.start(10);

    std::printf("\n%llu MB (%s), %d rows a page\n", static_cast<unsigned long long>(megabytes),
                "generated Shift_JIS, seed 7", linesPerPage(view.height()));
    std::printf("| %-22s | %9s | %9s | %5s | %8s | %9s | %9s |\n", "command", "window ms", "CLI ms",
                "ratio", "gap ms", "PgUp ms", "Up/Dn ms");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", "------------------------", "-----------",
                "-----------", "-------", "----------", "-----------", "-----------");

    // The command in the window, timed with the repaints it allowed, in turns with the command
    // line's (cli() returns its time); after each run the jump to the last page and a step up
    // and down there.
    const int runs = runsWanted();
    auto timed = [&](Row& row, auto&& cli, auto&& command) {
        std::vector<double> window, line, pageUp, arrows;
        for (int i = 0; i < runs; ++i) {
            // Each timing starts with nothing of the earlier ones left to write back: a gigabyte
            // of dirty pages would otherwise throttle whichever comes next.
            ::sync();
            line.push_back(cli());
            ::sync();
            paints.start();
            QElapsedTimer t;
            t.start();
            command();
            window.push_back(ms(t));
            row.gap = std::max(row.gap, paints.longest());
            pageUp.push_back(keyAndRepaint(view, Qt::Key_PageUp));
            arrows.push_back(
                std::max(keyAndRepaint(view, Qt::Key_Up), keyAndRepaint(view, Qt::Key_Down)));
        }
        row.window = median(window);
        row.cli = median(line);
        row.pageUp = median(pageUp);
        row.arrows = median(arrows);
        printRow(row);
        std::fflush(stdout);
    };
    const QString cliOutput = dir.filePath("cli.txt");

    // Open: the open copy against quelfin-convert with no step (read as a source, saved).
    Row open{"open"};
    timed(
        open, [&] { return cliMs(convert, {QString::fromStdString(path)}, cliOutput); },
        [&] { onFileOpen(shell); });

    struct Pass {
        const char* name;
        QStringList args;
        void (*run)(Shell&);
    };
    const Pass passes[] = {
        {"width 1,1,2,2,1", {"--width=1,1,2,2,1"}, onConvWidth},
        {"symbol 1,1,1,1,1,1,1", {"--symbol=1,1,1,1,1,1,1"}, onConvSymbol},
        {"case upper", {"--case=upper"}, onConvCase},
        {"kana to hiragana", {"--kana=to-hiragana"}, onConvKana},
        {"tabs to spaces (4)", {"--tabs-to-spaces", "--tab-width=4"}, onTabToSpace},
        {"tabs to commas", {"--tabs-to-commas"}, onTabToComma},
        {"commas to tabs", {"--commas-to-tabs"}, onCommaToTab},
    };
    for (const Pass& p : passes) {
        Row row{p.name};
        // The same step on the file the pass reads.
        timed(
            row,
            [&] {
                return cliMs(convert,
                             QStringList(p.args) << QString::fromStdString(g_strCurWorkFile),
                             cliOutput);
            },
            [&] { p.run(shell); });
    }
    Row save{"Save As"};
    timed(
        save,
        [&] {
            // A plain copy of the bytes, for comparison.
            QFile::remove(dir.filePath("copy.txt"));
            QElapsedTimer t;
            t.start();
            QFile::copy(QString::fromStdString(g_strCurWorkFile), dir.filePath("copy.txt"));
            return ms(t);
        },
        [&] { onFileSaveAs(shell); });
    std::printf("(open: CLI with no step; Save As: against QFile::copy of the work file)\n");
    return shell.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: quelfin-view-bench QUELFIN_CONVERT [megabytes...]\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::unique_ptr<QTranslator> translator;
    CQuelfinApp::setUp(app, translator);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());  // the user's profile stays untouched

    const QString convert = QString::fromLocal8Bit(argv[1]);
    std::vector<std::uint64_t> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    if (sizes.empty()) {
        sizes = {100, 1000};
    }
    std::printf(
        "window: the command in the main window; CLI: quelfin-convert, same step, same "
        "file; gap: longest time without a repaint meanwhile; PgUp: the jump to the last "
        "page afterwards; Up/Dn: the slower arrow there\n");
    int status = 0;
    for (std::uint64_t mb : sizes) {
        status |= benchSize(convert, mb);
    }
    return status;
}
