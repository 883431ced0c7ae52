/*
 * Collects the file, number and direction through the Shell, then lets scrambleFile do the
 * rewrite. Each step runs only if the one before it was accepted, so nothing touches the file
 * until both dialogs are confirmed.
 */
#include "scramble/scramblecommands.h"

#include "scramble/cryptfile.h"

namespace quelfin {

namespace {

constexpr const char* kCancelled = "ﾌｧｲﾙの暗号化・復元を中止します";

}  // namespace

const FileFilter& cryptFileFilter() {
    static const FileFilter filter = {
        {"全部(*.*)", "*.*"},
        {"文章ﾌｧｲﾙ(*.DOC *.TXT)", "*.DOC;*.TXT"},
        {"C++ﾌｧｲﾙ(*.cpp *.h)", "*.cpp;*.h"},
        {"Cﾌｧｲﾙ(*.c *.h)", "*.c;*.h"},
    };
    return filter;
}

void onFileCrypt(Shell& shell) {
    if (!shell.askYesNo("ﾌｧｲﾙを暗号化・復元します", "ファイル暗号化")) {
        return;
    }
    const std::optional<ChosenFile> chosen = shell.chooseOpenFile(cryptFileFilter());
    if (!chosen) {
        shell.beep();
        shell.showMessage(kCancelled, "ファイル選択なし");
        return;
    }
    CryptFields fields;
    fields.fileName = chosen->path;
    // Mode 0 means encrypt, so the dialog starts out on encryption; any other value it leaves here
    // restores.
    fields.mode = 0;
    if (!shell.runCryptDialog(fields)) {
        shell.beep();
        shell.showMessage(kCancelled, "暗証番号入力なし");
        return;
    }
    const bool encrypt = fields.mode == 0;
    {
        // The scope ends the wait cursor before the completion box below appears.
        WaitCursor wait(shell);
        try {
            // The file dialog's path, not the dialog's read-only field.
            scrambleFile(
                chosen->path, fields.number, encrypt,
                [&](std::uint64_t done, std::uint64_t total) { shell.progress(done, total); });
        } catch (const FileError& error) {
            // The handler still runs inside the cursor's scope, so the wait is ended by hand
            // before the error is shown.
            wait.end();
            shell.reportFileError(error);
            return;
        } catch (const Cancelled&) {
            return;  // the file as it was
        }
    }
    if (encrypt) {
        shell.showMessage("ﾌｧｲﾙは暗号化されました", "暗号化終了");
    } else {
        shell.showMessage("ﾌｧｲﾙは復元されました", "復元終了");
    }
}

}  // namespace quelfin
