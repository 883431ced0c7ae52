#pragma once
// The one view of the main window: a read-only page of the source or the converted file, and
// the user's side of every command (message boxes, file and options dialogs, beep, wait cursor,
// status panes, title).

#include <QFont>
#include <QWidget>
#include <functional>

#include "view/page.h"
#include "workspace/settings.h"
#include "workspace/shell.h"

namespace quelfin {

class CMainFrame;

// The beep, counted so that tests can see it (the offscreen platform has no sound).
void soundBeep();
int beepCount();

class CQuelfinView : public QWidget, public Shell {
    Q_OBJECT

public:
    // Loads the options from the profile.
    explicit CQuelfinView(CMainFrame* frame);

    // The page font: BIZ UDGothic at 16 pixels, 8-pixel and 16-pixel cells.
    static QFont pageFont();

    // End of run: removes the work files, then writes the options and rect to the profile.
    void onDestroy(const WindowRect& rect);

    // Shell.
    void beep() override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void reportFileError(const FileError& error) override;
    void reportRefusal(const std::string& text) override;
    std::optional<ChosenFile> chooseOpenFile(const FileFilter& filter) override;
    std::optional<std::string> chooseSaveFile(const FileFilter& filter) override;
    bool runWidthDialog(std::array<int, 5>& fields) override;
    bool runSymbolDialog(std::array<int, 7>& fields) override;
    bool runCaseDialog(int& field) override;
    bool runKanaDialog(int& field) override;
    bool runTabWidthDialog(int& index) override;
    bool runCryptDialog(CryptFields& fields) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void setStatusPane(int pane, const std::string& text) override;
    void setWindowTitle(const std::string& title) override;
    void invalidateView() override;
    void scrollView(int dy) override;

    // What the last paint showed (tests).
    const PagePaint& lastPaint() const { return lastPaint_; }

    // Removes every wait cursor still shown (after a command, whatever ended it).
    void endAllWaitCursors();
    int waitCursorDepth() const { return waitDepth_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The folder a file dialog opens in: the source's, once one is open.
    QString dialogFolder() const;
    void drawRow(QPainter& painter, int row, std::string_view text, int ascent);

    CMainFrame* frame_;
    QFont font_;
    PieceIndex index_;
    PagePaint lastPaint_;
    int waitDepth_ = 0;
    bool destroyed_ = false;
};

}  // namespace quelfin
