#pragma once
// The user's part of every command: questions, file dialogs, options dialogs, beeps, the wait
// cursor, the status panes, the title and the view. The desktop program implements it with Qt;
// tests implement it with a script. The command logic reaches the user only through it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/fileerror.h"

namespace quelfin {

// One entry of a file dialog's filter: the name shown and its patterns ("*.LOG;*.TXT").
struct FilterEntry {
    std::string name;
    std::string patterns;
};
using FileFilter = std::vector<FilterEntry>;

struct ChosenFile {
    std::string path;   // full path
    std::string title;  // last component of the path
};

// The fields of the scrambling dialog, exchanged both ways.
struct CryptFields {
    std::uint32_t number = 0;  // m_nNumber, 0 to 9999 after validation
    std::string fileName;      // m_strFileName, shown read-only
    int mode = -1;             // m_nMode: 0 encrypt, 1 restore, -1 none
};

// The options dialogs. Each exchanges the 0-based indexes of the checked buttons of its radio
// groups: Width five (hiragana, katakana, letters, digits, other), Symbol seven, the others one.
enum class OptionsDialog { Width, Symbol, Case, Kana, TabWidth };

// Thrown by Shell::progress when the user stops a long command: the command then ends as a
// failed one does, leaving everything as it was, but without a message.
struct Cancelled {};

class Shell {
public:
    virtual ~Shell() = default;

    // Long work of the command in progress: done of total bytes. The user's side shows it once
    // the command takes long, keeps the window alive meanwhile, and throws Cancelled when the
    // user stops the command.
    virtual void progress(std::uint64_t done, std::uint64_t total) {
        (void)done;
        (void)total;
    }

    // The default beep.
    virtual void beep() = 0;
    // A box with Yes and No and no icon; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // The same with No as the default button, for a question whose Yes may lose something.
    virtual bool askYesNoDefaultNo(const std::string& text, const std::string& caption) {
        return askYesNo(text, caption);
    }
    // A box with OK and no icon.
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;
    // A file failure: a critical box naming the operation, the file and the reason.
    virtual void reportFileError(const FileError& error) = 0;
    // A refusal that is not a file failure (a folder in use, a work file as source).
    virtual void reportRefusal(const std::string& text) = 0;

    // The open dialog (the file must exist, read-only box hidden); the first entry preselected.
    virtual std::optional<ChosenFile> chooseOpenFile(const FileFilter& filter) = 0;
    // The save dialog (read-only box hidden, no question before replacing a file).
    virtual std::optional<std::string> chooseSaveFile(const FileFilter& filter) = 0;

    // An options dialog: the fields are filled before and read back after; true when the dialog
    // ended with OK (the fields then hold the radio indexes, -1 for a group without a choice).
    // fields holds one value for each radio group of the dialog.
    virtual bool runOptionsDialog(OptionsDialog dialog, std::span<int> fields) = 0;
    virtual bool runCryptDialog(CryptFields& fields) = 0;

    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;
    // Status bar pane 0, 1 or 2, redrawn at once.
    virtual void setStatusPane(int pane, const std::string& text) = 0;
    virtual void setWindowTitle(const std::string& title) = 0;
    // Repaint the whole view, background erased.
    virtual void invalidateView() = 0;
    // Move the view's pixels by dy (16 or -16) and repaint the uncovered strip.
    virtual void scrollView(int dy) = 0;
};

// Shows the wait cursor for its lifetime, also when a failure ends the command.
class WaitCursor {
public:
    explicit WaitCursor(Shell& shell) : shell_(shell) { shell_.beginWaitCursor(); }
    ~WaitCursor() { end(); }
    void end() {
        if (active_) {
            active_ = false;
            shell_.endWaitCursor();
        }
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    Shell& shell_;
    bool active_ = true;
};

}  // namespace quelfin
