// quelfin-save-driver SOURCE [TARGET]: what the desktop program does for a user who opens SOURCE,
// converts it to upper case, expands its tabs (width 4) and saves it: over SOURCE, or with Save As
// to TARGET. It calls the same core commands as the desktop program's menu (onFileOpen,
// onConvCase, onTabToSpace, onFileSave / onFileSaveAs), through a shell that answers Yes and
// chooses the names given; the desktop program's Save is exactly onFileSave. Linked with the test
// hooks, so QUELFIN_CRASH_AT=N ends it at its Nth file call.
//
// Exit status: 0 when saved, 1 when a failure was reported (on standard error), 2 on misuse.

#include <cstdio>
#include <string>

#include "convert/convertcommands.h"
#include "workspace/filecommands.h"
#include "workspace/settings.h"
#include "workspace/shell.h"
#include "workspace/workspace.h"

namespace {

using namespace quelfin;

class DriverShell : public Shell {
public:
    DriverShell(std::string source, std::string target)
        : source_(std::move(source)), target_(std::move(target)) {}

    bool failed = false;

    void beep() override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    void showMessage(const std::string&, const std::string&) override {}
    void reportFileError(const FileError& error) override {
        std::fprintf(stderr, "quelfin-save-driver: %s\n", error.what());
        failed = true;
    }
    void reportRefusal(const std::string& text) override {
        std::fprintf(stderr, "quelfin-save-driver: %s\n", text.c_str());
        failed = true;
    }
    std::optional<ChosenFile> chooseOpenFile(const FileFilter&) override {
        const std::size_t slash = source_.rfind('/');
        return ChosenFile{source_,
                          slash == std::string::npos ? source_ : source_.substr(slash + 1)};
    }
    std::optional<std::string> chooseSaveFile(const FileFilter&) override { return target_; }
    bool runOptionsDialog(OptionsDialog dialog, std::span<int> fields) override {
        if (dialog != OptionsDialog::Case) {
            return false;
        }
        fields[0] = 0;  // upper case
        return true;
    }
    bool runCryptDialog(CryptFields&) override { return false; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void setStatusPane(int, const std::string&) override {}
    void setWindowTitle(const std::string&) override {}
    void invalidateView() override {}
    void scrollView(int) override {}

private:
    std::string source_;
    std::string target_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: quelfin-save-driver /ABSOLUTE/SOURCE [TARGET]\n");
        return 2;
    }
    DriverShell shell(argv[1], argc == 3 ? argv[2] : "");
    g_nTabWidth = 4;
    onFileOpen(shell);
    if (!shell.failed) {
        onConvCase(shell);
    }
    if (!shell.failed) {
        onTabToSpace(shell);
    }
    if (!shell.failed) {
        if (argc == 3) {
            onFileSaveAs(shell);
        } else {
            onFileSave(shell);
        }
    }
    removeWorkFiles();
    return shell.failed ? 1 : 0;
}
