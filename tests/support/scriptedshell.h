#pragma once
// A Shell that answers from a script and records what the command did with the user.

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "workspace/shell.h"

namespace quelfin::test {

class ScriptedShell : public Shell {
public:
    // Answers, consumed in order; an empty queue answers No / Cancel.
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<ChosenFile>> openChoices;
    std::deque<std::optional<std::string>> saveChoices;
    // Each dialog answer: the fields to leave in the dialog (nullopt = Cancel).
    std::deque<std::optional<std::array<int, 5>>> widthAnswers;
    std::deque<std::optional<std::array<int, 7>>> symbolAnswers;
    std::deque<std::optional<int>> caseAnswers, kanaAnswers, tabWidthAnswers;
    std::deque<std::optional<CryptFields>> cryptAnswers;

    // What happened, in order, as short lines: "beep", "ask:<caption>:<text>",
    // "message:<caption>:<text>", "error:<op>:<path>", "refusal:<text>", "open-dialog",
    // "save-dialog", "width-dialog", ..., "wait+", "wait-", "pane1:<text>", "title:<text>",
    // "invalidate", "scroll:<dy>".
    std::vector<std::string> log;
    // The fields each dialog was opened with.
    std::vector<std::array<int, 5>> widthShown;
    std::vector<std::array<int, 7>> symbolShown;
    std::vector<int> caseShown, kanaShown, tabWidthShown;
    std::vector<CryptFields> cryptShown;
    std::vector<FileFilter> filtersShown;
    std::vector<FileError> fileErrors;
    std::array<std::string, 3> panes;
    std::string title;
    int beeps = 0;
    int waitDepth = 0;
    int invalidations = 0;
    // Progress reports received; at report cancelAtProgress (1-based, 0: never) the user cancels.
    int progressReports = 0;
    int cancelAtProgress = 0;

    // Number of log lines starting with prefix.
    int count(const std::string& prefix) const;
    void clearLog() { log.clear(); }

    void progress(std::uint64_t done, std::uint64_t total) override;
    void beep() override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    // Logged as "ask-no:<caption>:<text>"; answered from yesNoAnswers as well.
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
};

// A ChosenFile for a path (title = last component).
ChosenFile choose(const std::string& path);

}  // namespace quelfin::test
