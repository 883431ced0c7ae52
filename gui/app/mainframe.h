#pragma once
// The main window: menu bar, toolbar and status bar around the one view. Every command of the
// command table is one QAction, shared by menu, toolbar and key, named after its id.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <map>
#include <memory>

#include "app/commandtable.h"
#include "workspace/settings.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace quelfin {

class CHelpWindow;
class CQuelfinView;
class FramePlacement;
class GuiShell;
class StatusPanes;

class CMainFrame : public QMainWindow, public FrameCommands {
    Q_OBJECT

public:
    // The window title before the first open, and after the new-document key.
    static QString defaultTitle();
    // The prompts of pane 0 when nothing is highlighted, and in help mode.
    static QString idlePrompt();
    static QString helpModePrompt();

    // A main window at the stored outer rectangle rect (kept on the screen, see
    // framegeometry.h); loads the options from the profile.
    explicit CMainFrame(const WindowRect& rect, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CQuelfinView& view() { return *view_; }
    GuiShell& shell() { return *shell_; }
    QAction* action(int id) const;
    QToolBar* toolBar() const { return toolBar_; }
    QLabel* pane(int index) const;
    StatusPanes& panes() { return *panes_; }
    CHelpWindow* helpWindow() const;

    // Sets status pane 0, 1 or 2; now asks for its repaint at once.
    void setPaneText(int index, const QString& text, bool now = false);

    // Carries a command out when it is available, then brings every action up to date.
    void runCommand(int id);
    // Enables, disables and checks every action by the availability rule and the bars.
    void updateCommandStates();

    // The frame's commands.
    Shell& commandShell() override;
    void closeWindow() override { close(); }
    void newDocument() override;
    void toggleToolBar() override;
    void toggleStatusBar() override;
    void showHelp(int id) override;
    void contextHelp() override;
    void about() override;

    // The outer rectangle of the window in its normal state (not minimized or maximized).
    WindowRect normalOuterRect() const;
    // True while a command is being carried out.
    bool commandRunning() const { return running_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // One local file dropped on the window is opened as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void updatePaneWidths();
    void showPrompt(const QString& tip);
    // End of run: removes the work files and writes the settings, once.
    void finish();

    CQuelfinView* view_ = nullptr;
    std::unique_ptr<GuiShell> shell_;
    QToolBar* toolBar_ = nullptr;
    std::unique_ptr<StatusPanes> panes_;
    std::map<int, QAction*> actions_;
    QPointer<CHelpWindow> help_;
    FramePlacement* placement_ = nullptr;
    bool helpMode_ = false;
    bool finished_ = false;
    bool running_ = false;  // a command is being carried out
};

}  // namespace quelfin
