#pragma once
// The user's side of every command of the desktop program: message boxes, file and options
// dialogs, the beep, the wait cursor, the status panes, the title and the view's repaints.

#include <functional>
#include <memory>

#include "workspace/shell.h"

class QString;
class QWidget;

namespace quelfin {

class CQuelfinView;
class ProgressMeter;
class StatusPanes;

class GuiShell : public Shell {
public:
    // Dialogs and boxes stand over window, which also takes the title.
    GuiShell(QWidget& window, StatusPanes& panes, CQuelfinView& view);
    ~GuiShell() override;

    void progress(std::uint64_t done, std::uint64_t total) override;
    void beep() override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    bool askYesNoDefaultNo(const std::string& text, const std::string& caption) override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void reportFileError(const FileError& error) override;
    void reportRefusal(const std::string& text) override;
    std::optional<ChosenFile> chooseOpenFile(const FileFilter& filter) override;
    std::optional<std::string> chooseSaveFile(const FileFilter& filter) override;
    bool runOptionsDialog(OptionsDialog dialog, std::span<int> fields) override;
    bool runCryptDialog(CryptFields& fields) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void setStatusPane(int pane, const std::string& text) override;
    void setWindowTitle(const std::string& title) override;
    void invalidateView() override;
    void scrollView(int dy) override;

    // Removes every wait cursor still shown (after a command, whatever ended it).
    void endAllWaitCursors();
    ProgressMeter& progressMeter() { return *meter_; }

private:
    // The folder a file dialog opens in: the source's, once one is open.
    QString dialogFolder() const;

    QWidget& window_;
    StatusPanes& panes_;
    CQuelfinView& view_;
    std::unique_ptr<ProgressMeter> meter_;
    int waitDepth_ = 0;
};

}  // namespace quelfin
