/*
 * Drives the program through its main window: it sets up the view, the shell, the panes and the
 * actions, and carries out commands. runCommand() looks a command up, runs its handler with
 * running_ set, and then calls updateCommandStates(), which sets the actions by the availability
 * rule. A dropped file takes a similar path through a zero timer. While a handler works, running_
 * keeps a second command or drop from starting. Closing or destroying the window goes through
 * finish(), which removes the work files and writes the settings once.
 */
#include "app/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>
#include <algorithm>
#include <memory>

#include "app/aboutdlg.h"
#include "app/commandtable.h"
#include "app/framegeometry.h"
#include "app/guishell.h"
#include "app/helpwindow.h"
#include "view/quelfinview.h"
#include "widgets/messagebox.h"
#include "widgets/statuspanes.h"
#include "workspace/availability.h"
#include "workspace/commandids.h"
#include "workspace/filecommands.h"
#include "workspace/workspace.h"

// The resources live in the static UI library; naming them here keeps them linked in.
static void initQuelfinResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands before quelfin is
    // opened.
    Q_INIT_RESOURCE(quelfin);
}

namespace quelfin {

namespace {

// Marks a command as being carried out for its lifetime.
class Busy {
public:
    explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
    // Cleared in the destructor, so an exception that leaves the handler clears it too. Busy
    // objects must not be nested: the inner one would clear the flag while the outer command still
    // runs, hence the test of running_ before one is made.
    ~Busy() { flag_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& flag_;
};

}  // namespace

QString CMainFrame::defaultTitle() {
    return QStringLiteral("Quelfin - Windows アプリケーション Quelfin");
}

QString CMainFrame::idlePrompt() {
    return QStringLiteral("ﾚﾃﾞｲ");
}

QString CMainFrame::helpModePrompt() {
    return QStringLiteral("ﾍﾙﾌﾟのﾄﾋﾟｯｸを指定してください。");
}

CMainFrame::CMainFrame(const WindowRect& rect, QWidget* parent) : QMainWindow(parent) {
    initQuelfinResources();
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/quelfin.svg")));
    setWindowTitle(defaultTitle());
    placement_ = new FramePlacement(*this, rect);

    loadOptions(profilePath());
    view_ = new CQuelfinView(this);
    createStatusBar();
    shell_ = std::make_unique<GuiShell>(*this, *panes_, *view_);
    view_->setShell(*shell_);
    setCentralWidget(view_);
    setAcceptDrops(true);
    connect(view_, &CQuelfinView::statusTexts, this,
            [this](const QString& bottom, const QString& top) {
                setPaneText(1, bottom);
                setPaneText(2, top);
            });
    createActions();
    createMenus();
    createToolBar();
    // Comes after the toolbar, because the check mark of its command is read from toolBar_, which
    // starts as null.
    updateCommandStates();
    view_->setFocus();
}

CMainFrame::~CMainFrame() {
    finish();
}

CHelpWindow* CMainFrame::helpWindow() const {
    return help_.data();
}

QAction* CMainFrame::action(int id) const {
    // A lookup that adds nothing: an entry made for an unknown id would hold a null pointer, which
    // updateCommandStates() would then follow.
    auto it = actions_.find(id);
    return it != actions_.end() ? it->second : nullptr;
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("AFX_IDW_STATUS_BAR"));
    panes_ = std::make_unique<StatusPanes>(*bar);
    setPaneText(0, idlePrompt());
    setPaneText(1, QString::fromStdString(bottomLineText(0)));
    setPaneText(2, QString::fromStdString(topLineText(0)));
    updatePaneWidths();
}

Shell& CMainFrame::commandShell() {
    return *shell_;
}

QLabel* CMainFrame::pane(int index) const {
    return panes_->pane(index);
}

void CMainFrame::setPaneText(int index, const QString& text, bool now) {
    panes_->setText(index, text, now);
}

void CMainFrame::updatePaneWidths() {
    // A quarter of the screen, but never more than a quarter of the window.
    const int screenWidth = screen() != nullptr ? screen()->geometry().width() : 1280;
    // With a screen of 1920 and a window of 800 the width is min(480, 200) = 200; a very narrow
    // window still gets 1.
    panes_->setLinePaneWidth(std::max(1, std::min(screenWidth / 4, width() / 4)));
}

void CMainFrame::showPrompt(const QString& tip) {
    setPaneText(0, !tip.isEmpty() ? tip : helpMode_ ? helpModePrompt() : idlePrompt());
}

void CMainFrame::runCommand(int id) {
    const CommandRow* row = findCommand(id);
    // An unknown id, a command without a handler, an unavailable one or one that comes while
    // another runs is dropped without a message.
    if (row == nullptr || row->handler == nullptr || !availability(id, currentFlags()).enabled ||
        running_) {
        return;
    }
    // A long command handles the window's events while it works; none starts another one.
    const Busy busy(running_);
    try {
        row->handler(*this);
    } catch (const FileError& error) {
        // The wait cursors end before the message box opens, so the pointer over it is the normal
        // one.
        shell_->endAllWaitCursors();
        shell_->reportFileError(error);
    } catch (const std::exception& error) {
        shell_->endAllWaitCursors();
        std::unique_ptr<QMessageBox> box(makeMessageBox(this, QStringLiteral("Quelfin"),
                                                        QString::fromLocal8Bit(error.what()),
                                                        QMessageBox::Ok));
        box->setIcon(QMessageBox::Critical);
        box->exec();
    }
    shell_->endAllWaitCursors();
    updateCommandStates();
}

namespace {

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile()) {
        return {};
    }
    return data->urls().front().toLocalFile();
}

}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // Path and bare name are both encoded as the file system expects them: "/tmp/a.txt" gives
    // "/tmp/a.txt" and "a.txt".
    const ChosenFile file{QFile::encodeName(path).toStdString(),
                          QFile::encodeName(QFileInfo(path).fileName()).toStdString()};
    // Later, out of the drag's own event: the discard question and the copy may take a while.
    QTimer::singleShot(0, this, [this, file] {
        // A command may have begun between the drop and this call; the file is then ignored. With
        // this as its context, the timer makes no call once the window has been deleted.
        if (running_) {
            return;
        }
        const Busy busy(running_);
        try {
            onFileDropped(*shell_, file);
        } catch (const FileError& error) {
            shell_->reportFileError(error);
        }
        shell_->endAllWaitCursors();
        updateCommandStates();
    });
}

void CMainFrame::updateCommandStates() {
    const WorkspaceFlags flags = currentFlags();
    for (auto& [id, a] : actions_) {
        CommandState state = availability(id, flags);
        if (id == ID_VIEW_TOOLBAR) {
            // isHidden() tells whether the bar was switched off, while isVisible() also depends on
            // the window: the constructor comes here before the window is shown, when a bar that
            // is switched on is not visible yet.
            state.checked = !toolBar_->isHidden();
        } else if (id == ID_VIEW_STATUS_BAR) {
            state.checked = !statusBar()->isHidden();
        }
        a->setEnabled(state.enabled);
        if (a->isCheckable()) {
            a->setChecked(state.checked);
        }
    }
}

void CMainFrame::newDocument() {
    setWindowTitle(defaultTitle());
    view_->update();
}

void CMainFrame::toggleToolBar() {
    toolBar_->setVisible(toolBar_->isHidden());
}

void CMainFrame::toggleStatusBar() {
    statusBar()->setVisible(statusBar()->isHidden());
}

void CMainFrame::showHelp(int id) {
    // Made at the first request and kept; help_ turns null by itself if the window is deleted, and
    // a new one is then made.
    if (help_ == nullptr) {
        help_ = new CHelpWindow(this);
    }
    help_->showCommand(id);
}

void CMainFrame::contextHelp() {
    QWhatsThis::enterWhatsThisMode();
}

void CMainFrame::about() {
    CAboutDlg dialog(this);
    dialog.exec();
}

bool CMainFrame::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::StatusTip:
            // Answered here and not passed on, because QMainWindow would show the tip as a
            // temporary message of the status bar.
            showPrompt(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::EnterWhatsThisMode:
            // The flag changes first, since showPrompt() with an empty tip chooses its text by it.
            helpMode_ = true;
            showPrompt(QString());
            break;
        case QEvent::LeaveWhatsThisMode:
            helpMode_ = false;
            showPrompt(QString());
            break;
        default:
            break;
    }
    return QMainWindow::event(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    updatePaneWidths();
}

WindowRect CMainFrame::normalOuterRect() const {
    return placement_->normalOuterRect();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    finish();
    event->accept();
}

void CMainFrame::finish() {
    if (finished_) {
        return;
    }
    // After a close the destructor comes here again; the flag makes that second call do nothing.
    finished_ = true;
    if (help_ != nullptr) {
        help_->close();
    }
    // End of run: the work files go, the options and the rectangle are written.
    removeWorkFiles();
    writeSettings(profilePath(), normalOuterRect());
}

}  // namespace quelfin
