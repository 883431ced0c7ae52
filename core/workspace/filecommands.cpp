#include "workspace/filecommands.h"

#include <cerrno>
#include <cstdio>

#include <memory>
#include <optional>

#include "platform/file.h"
#include "platform/recovery.h"
#include "platform/replacement.h"
#include "workspace/folderlock.h"
#include "workspace/opencopy.h"
#include "workspace/pieceoffsets.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

constexpr const char* kTitlePrefix = "Quelfin for Win95  変換ファイル:";

// True when file is one of the two work files of the folder open as dir (by device and inode).
bool isWorkFileIn(const FileIdentity& file, const File& dir) {
    for (const char* name : {kWorkFile1, kWorkFile2}) {
        const std::optional<FileIdentity> work = identityAt(dir, name);
        if (work && work->sameFile(file)) {
            return true;
        }
    }
    return false;
}

// The folder the workspace holds, when target lies in it.
bool inHeldFolder(const std::string& target) {
    const DirectoryLock& held = workspaceFolderLock();
    const std::optional<FileIdentity> dir = identityAt(directoryOf(target));
    return held.held() && dir && dir->device == held.device() && dir->inode == held.inode();
}

// True when target is, or would become, a work file of the open workspace: one of the two files
// by device and inode, or one of their names in the source's folder.
bool isWorkspaceWorkFile(const std::string& target) {
    if (g_bFileOpen != 1) {
        return false;
    }
    const std::optional<FileIdentity> targetFile = identityAt(target);
    for (const std::string* work : {&g_strCurWorkFile, &g_strOtherWorkFile}) {
        const std::optional<FileIdentity> workFile = identityAt(*work);
        if (targetFile && workFile && targetFile->sameFile(*workFile)) {
            return true;
        }
    }
    const std::string name = nameOf(target);
    return (name == kWorkFile1 || name == kWorkFile2) && inHeldFolder(target);
}

// The lock on dir: the one the workspace holds when dir is its folder, else a new one.
// Returns false (after telling the user) when another program holds it.
bool lockFolder(Shell& shell, const std::string& dir, DirectoryLock& fresh, bool& reused) {
    const DirectoryLock& held = workspaceFolderLock();
    const std::optional<FileIdentity> folder = identityAt(dir.empty() ? "." : dir);
    if (held.held() && folder && folder->device == held.device() && folder->inode == held.inode()) {
        reused = true;
        return true;
    }
    reused = false;
    try {
        fresh = DirectoryLock::acquire(dir);
    } catch (const FileError& error) {
        if (error.op() == FileOp::Lock && error.error() == EBUSY) {
            shell.reportRefusal("フォルダー " + dir +
                                " は別の Quelfin が作業中のため、ここのファイルは開けません。");
        } else {
            shell.reportFileError(error);
        }
        return false;
    }
    return true;
}

// The replacement of the Save or Save As target: the source is reached through the folder the
// workspace holds, any other file by the path chosen. toSource tells whether it is the source.
std::unique_ptr<FileReplacement> openTarget(const std::string& target, bool save, bool& toSource) {
    toSource = save || (nameOf(target) == g_strSourceTitle && inHeldFolder(target));
    std::unique_ptr<FileReplacement> output;
    if (toSource && workspaceFolderLock().held()) {
        output = std::make_unique<FileReplacement>(workspaceFolderLock().directory(),
                                                   g_strSourceTitle, g_strSourcePath);
    } else {
        output = std::make_unique<FileReplacement>(target);
        toSource =
            toSource || (output->existed() && output->currentIdentity().sameFile(sourceAsOpened()));
    }
    return output;
}

// The block copy of Save and Save As: the current work file into output, replaced whole.
void copyWorkFileTo(Shell& shell, FileReplacement& output, const std::string& target) {
    File input = openWorkFile(g_strCurWorkFile);
    const std::uint64_t total = input.identity().size;
    FileSink sink(output.output());
    PieceOffsets offsets(&sink);
    pump(input, offsets, [&](std::uint64_t done) { shell.progress(done, total); });
    input.close();
    output.commit();
    rememberOffsets(target, output.committedIdentity(), offsets.offsets());
}

// A rewrite in place that failed before its copy leaves the source's bytes as they were, though
// its times moved (the space reserved, the attribute set and taken away): it is still the source
// as opened, and the next Save asks nothing.
void renewUntouchedSource(FileReplacement& output, bool toSource, const FileError& error) {
    if (!toSource || !output.inPlace() || !error.recoveryPath().empty() || !output.existed() ||
        !(output.currentIdentity() == sourceAsOpened()) || !workspaceFolderLock().held()) {
        return;
    }
    const std::optional<FileIdentity> now =
        identityAt(workspaceFolderLock().directory(), g_strSourceTitle);
    if (now && now->sameFile(sourceAsOpened()) && now->size == sourceAsOpened().size &&
        now->modified == sourceAsOpened().modified) {
        sourceAsOpened() = *now;
    }
}

// Save and Save As to target, under the wait cursor; g_bSaved only once the copy succeeded. A
// source that changed since it was opened is written over only when the user says so. A
// cancelled save ends as a failed one, without a message.
void saveTo(Shell& shell, const std::string& target, bool save) {
    if (isWorkspaceWorkFile(target)) {
        shell.reportRefusal(nameOf(target) +
                            " は Quelfin の作業ファイルのため、ここには保存できません。");
        return;
    }
    std::unique_ptr<FileReplacement> output;
    bool toSource = false;
    try {
        WaitCursor wait(shell);
        output = openTarget(target, save, toSource);
    } catch (const FileError& error) {
        shell.reportFileError(error);
        return;
    }
    if (toSource && !(output->existed() && output->currentIdentity() == sourceAsOpened()) &&
        !shell.askYesNoDefaultNo("ソースファイルは開いた後で変更されています。上書きしますか？",
                                 "上書き保存")) {
        return;
    }
    WaitCursor wait(shell);
    try {
        copyWorkFileTo(shell, *output, target);
        g_bSaved = 1;
        if (toSource) {
            sourceAsOpened() = output->committedIdentity();
        }
    } catch (const FileError& error) {
        wait.end();
        renewUntouchedSource(*output, toSource, error);
        shell.reportFileError(error);
    } catch (const Cancelled&) {
    }
}

}  // namespace

const FileFilter& sourceFileFilter() {
    static const FileFilter filter = {
        {"ﾛｸﾞﾌｧｲﾙ(*.LOG)", "*.LOG;*.TXT"},
        {"文章ﾌｧｲﾙ(*.DOC)", "*.DOC;*.TXT"},
        {"C++ﾌｧｲﾙ(*.cpp *.h)", "*.cpp;*.h"},
        {"Cﾌｧｲﾙ(*.c *.h)", "*.c;*.h"},
        {"全部(*.*)", "*.*"},
    };
    return filter;
}

namespace {

// Asks before converted text that was never saved is given up; false when the user keeps it.
bool mayDiscard(Shell& shell) {
    if (g_bConverted == 1 && g_bSaved == 0) {
        shell.beep();
        if (!shell.askYesNo("変換されたファイルは破棄しますか？", "変換ファイルの処理")) {
            return false;
        }
        g_bConverted = 0;
        g_bSaved = 0;
    }
    return true;
}

// The source opened for reading in the folder open as folder, without waiting (a FIFO or a
// device is no source).
File openSourceIn(const File& folder, const ChosenFile& chosen) {
    return File::openAt(folder, chosen.title, chosen.path, OpenMode::Read,
                        OpenOptions{.lock = false, .regularOnly = true});
}

// A source whose rewrite in place was interrupted is opened only once the user had it finished;
// false when the open goes no further (the user said no, or the rewrite could not be finished).
bool finishInterrupted(Shell& shell, const File& folder, const ChosenFile& chosen) {
    std::optional<RewriteRecord> record;
    {
        File source = openSourceIn(folder, chosen);
        record = interruptedRewrite(source, directoryOf(chosen.path));
    }
    if (!record) {
        return true;
    }
    if (!shell.askYesNoDefaultNo(
            chosen.title + " の書き換えが中断されています。完了してから開きますか？", "開く")) {
        return false;
    }
    WaitCursor wait(shell);
    File target = File::openAt(folder, chosen.title, chosen.path, OpenMode::ReadWrite,
                               OpenOptions{.lock = true, .regularOnly = true});
    finishRewrite(*record, target);
    target.close();
    return true;
}

// The open command from the chosen file on.
void openSource(Shell& shell, const ChosenFile& chosen) {
    const std::string& path = chosen.path;
    const std::string& title = chosen.title;
    const std::string dir =
        path.substr(0, path.size() >= title.size() ? path.size() - title.size() : 0);

    DirectoryLock fresh;
    bool reused = false;
    if (!lockFolder(shell, dir, fresh, reused)) {
        return;
    }
    const File& folder = reused ? workspaceFolderLock().directory() : fresh.directory();

    // The copy becomes the work file only when complete, so that a failed open leaves the work
    // files, the names and the rest of the workspace exactly as they were.
    const std::string workFile = dir + kWorkFile1;
    std::int32_t pieces = 0;
    FileIdentity opened;
    try {
        {
            const File source = openSourceIn(folder, chosen);
            if (isWorkFileIn(source.identity(), folder)) {
                shell.reportRefusal(
                    title + " は Quelfin の作業ファイルのため、ソースファイルとして開けません。");
                return;
            }
        }
        if (!finishInterrupted(shell, folder, chosen)) {
            return;
        }
    } catch (const FileError& error) {
        if (error.op() == FileOp::Open && error.error() == ENOTSUP && error.path() == path) {
            // A pipe or a device would block the program or never end.
            shell.reportRefusal(title +
                                " は通常のファイルではないため、ソースファイルとして開けません。");
        } else {
            shell.reportFileError(error);
        }
        return;
    }
    {
        WaitCursor wait(shell);
        PieceOffsets sourceOffsets;
        try {
            File source = openSourceIn(folder, chosen);
            source.lock();
            opened = source.identity();
            FileReplacement copy(folder, kWorkFile1, workFile,
                                 ReplaceOptions{.kind = ReplaceKind::WorkFile});
            FileSink sink(copy.output());
            PieceOffsets workOffsets(&sink);
            pieces = openCopy(
                source, workOffsets, [&](std::uint64_t done) { shell.progress(done, opened.size); },
                &sourceOffsets);
            if (!(source.identity() == opened)) {
                // Another program wrote it meanwhile: the copy is no text anyone wrote.
                throw FileError(FileOp::Read, path, FileProblem::Changed);
            }
            source.close();
            copy.commit();
            rememberOffsets(workFile, copy.committedIdentity(), workOffsets.offsets());
        } catch (const Cancelled&) {
            return;
        } catch (const FileError& error) {
            wait.end();
            shell.reportFileError(error);
            return;
        }

        g_nTopLineConv = 0;
        g_nTopLineSrc = 0;
        g_nLineCountConv = 0;
        g_nLineCountSrc = 0;
        g_bConverted = 0;
        g_bFileOpen = 1;
        g_bSaved = 0;
        g_strSourcePath = path;
        g_strSourceTitle = title;
        g_strSourceDir = dir;
        g_strCurWorkFile = dir + kWorkFile1;
        g_strOtherWorkFile = dir + kWorkFile2;
        g_strScratch.clear();
        g_strWindowTitle = kTitlePrefix + title;
        shell.setWindowTitle(g_strWindowTitle);
        if (!reused) {
            workspaceFolderLock() = std::move(fresh);
        }
        sourceAsOpened() = opened;
        g_nLineCountSrc = pieces;
        rememberOffsets(path, opened, sourceOffsets.offsets());
        char text[32];
        std::snprintf(text, sizeof text, "Bottom Line=%d", static_cast<int>(g_nLineCountSrc));
        shell.setStatusPane(1, text);
        g_nLineCountConv = g_nLineCountSrc;
        shell.invalidateView();
    }
}

}  // namespace

void onFileOpen(Shell& shell) {
    if (!mayDiscard(shell)) {
        return;
    }
    if (std::optional<ChosenFile> chosen = shell.chooseOpenFile(sourceFileFilter())) {
        openSource(shell, *chosen);
    }
}

void onFileDropped(Shell& shell, const ChosenFile& file) {
    if (mayDiscard(shell)) {
        openSource(shell, file);
    }
}

void onFileSave(Shell& shell) {
    if (!shell.askYesNo("変換されたファイルを上書き保存します", "上書き保存")) {
        return;
    }
    saveTo(shell, g_strSourcePath, true);
}

void onFileSaveAs(Shell& shell) {
    std::optional<std::string> target = shell.chooseSaveFile(sourceFileFilter());
    if (!target) {
        return;
    }
    saveTo(shell, *target, false);
}

}  // namespace quelfin
