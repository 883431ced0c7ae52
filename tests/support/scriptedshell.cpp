/*
 * Plays the user's part for a command under test. Calls leave a short line in log, except
 * progress, which is only counted. Those that need a decision take it from the front of a queue
 * the test filled beforehand, so answers must be queued in the order the questions come. Dialogs
 * also store the fields they were opened with, which lets a test check both what was offered and
 * what came back.
 */
#include "support/scriptedshell.h"

#include <algorithm>

namespace quelfin::test {

namespace {

// Takes the front answer off the queue. A scripted nullopt is used up like any other answer, while
// an empty queue gives nullopt again and again; callers treat both as Cancel.
template <typename T>
std::optional<T> next(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) {
        return std::nullopt;
    }
    std::optional<T> answer = answers.front();
    answers.pop_front();
    return answer;
}

// The ints of a dialog's answer: one, or an array of them.
std::span<int> intsOf(int& value) {
    return std::span<int>(&value, 1);
}
template <std::size_t N>
std::span<int> intsOf(std::array<int, N>& values) {
    return values;
}

// Records the fields a dialog was opened with and leaves the next answer in them.
template <typename T>
bool runDialog(std::deque<std::optional<T>>& answers, std::vector<T>& shown,
               std::span<int> fields) {
    // Zeroed first, so ints of T beyond fields.size() are recorded as 0. fields must not be longer
    // than T's ints (5 for the width dialog), since neither copy checks it.
    T opened{};
    const std::span<int> held = intsOf(opened);
    std::copy(fields.begin(), fields.end(), held.begin());
    // Recorded before the answer is looked at, so a cancelled dialog shows up too; on Cancel the
    // caller's fields stay as they were.
    shown.push_back(opened);
    std::optional<T> answer = next(answers);
    if (!answer) {
        return false;
    }
    const std::span<int> given = intsOf(*answer);
    std::copy(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(fields.size()),
              fields.begin());
    return true;
}

}  // namespace

int ScriptedShell::count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : log) {
        // A line shorter than prefix doesn't match, and an empty prefix matches every line. "ask"
        // counts both kinds of question, "ask:" leaves out the "ask-no:" ones.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            ++n;
        }
    }
    return n;
}

void ScriptedShell::progress(std::uint64_t, std::uint64_t) {
    // The counter is raised before the comparison, so 0 never matches on a fresh shell. With
    // cancelAtProgress 3, the third report throws and later ones pass.
    if (++progressReports == cancelAtProgress) {
        throw Cancelled{};
    }
}

void ScriptedShell::beep() {
    ++beeps;
    log.push_back("beep");
}

bool ScriptedShell::askYesNo(const std::string& text, const std::string& caption) {
    log.push_back("ask:" + caption + ":" + text);
    if (yesNoAnswers.empty()) {
        return false;
    }
    bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

// Shares yesNoAnswers with askYesNo, so a test that meets both kinds of question queues their
// answers in one sequence.
bool ScriptedShell::askYesNoDefaultNo(const std::string& text, const std::string& caption) {
    log.push_back("ask-no:" + caption + ":" + text);
    if (yesNoAnswers.empty()) {
        return false;
    }
    bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

void ScriptedShell::showMessage(const std::string& text, const std::string& caption) {
    log.push_back("message:" + caption + ":" + text);
}

void ScriptedShell::reportFileError(const FileError& error) {
    fileErrors.push_back(error);
    log.push_back(std::string("error:") + fileOpName(error.op()) + ":" + error.path());
}

void ScriptedShell::reportRefusal(const std::string& text) {
    log.push_back("refusal:" + text);
}

std::optional<ChosenFile> ScriptedShell::chooseOpenFile(const FileFilter& filter) {
    filtersShown.push_back(filter);
    log.push_back("open-dialog");
    return next(openChoices);
}

std::optional<std::string> ScriptedShell::chooseSaveFile(const FileFilter& filter) {
    filtersShown.push_back(filter);
    log.push_back("save-dialog");
    return next(saveChoices);
}

bool ScriptedShell::runOptionsDialog(OptionsDialog dialog, std::span<int> fields) {
    switch (dialog) {
        case OptionsDialog::Width:
            log.push_back("width-dialog");
            return runDialog(widthAnswers, widthShown, fields);
        case OptionsDialog::Symbol:
            log.push_back("symbol-dialog");
            return runDialog(symbolAnswers, symbolShown, fields);
        case OptionsDialog::Case:
            log.push_back("case-dialog");
            return runDialog(caseAnswers, caseShown, fields);
        case OptionsDialog::Kana:
            log.push_back("kana-dialog");
            return runDialog(kanaAnswers, kanaShown, fields);
        case OptionsDialog::TabWidth:
            log.push_back("tab-width-dialog");
            return runDialog(tabWidthAnswers, tabWidthShown, fields);
    }
    // Reached only for a value without a case above: nothing is logged and fields are untouched,
    // as on Cancel.
    return false;
}

bool ScriptedShell::runCryptDialog(CryptFields& fields) {
    log.push_back("crypt-dialog");
    cryptShown.push_back(fields);
    std::optional<CryptFields> answer = next(cryptAnswers);
    if (!answer) {
        return false;
    }
    fields = *answer;
    return true;
}

// Paired with endWaitCursor: waitDepth is back at 0 once every begin has had its end.
void ScriptedShell::beginWaitCursor() {
    ++waitDepth;
    log.push_back("wait+");
}

void ScriptedShell::endWaitCursor() {
    --waitDepth;
    log.push_back("wait-");
}

void ScriptedShell::setStatusPane(int pane, const std::string& text) {
    // A pane outside 0 to 2 has no slot in panes, but the call is still logged.
    if (pane >= 0 && pane < 3) {
        panes[static_cast<std::size_t>(pane)] = text;
    }
    log.push_back("pane" + std::to_string(pane) + ":" + text);
}

void ScriptedShell::setWindowTitle(const std::string& text) {
    title = text;
    log.push_back("title:" + text);
}

void ScriptedShell::invalidateView() {
    ++invalidations;
    log.push_back("invalidate");
}

void ScriptedShell::scrollView(int dy) {
    log.push_back("scroll:" + std::to_string(dy));
}

ChosenFile choose(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "/a/b.txt" gives the title "b.txt", and a path without a slash is its own title.
    return ChosenFile{path, slash == std::string::npos ? path : path.substr(slash + 1)};
}

}  // namespace quelfin::test
