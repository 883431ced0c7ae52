#include "workspace/filecommands.h"

#include <cerrno>
#include <cstdio>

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

// True when path names one of the two work files of dir (by device and inode).
bool isWorkFileOf(const std::string& path, const std::string& dir) {
    struct stat source;
    if (!statPath(path, source)) {
        return false;
    }
    for (const char* name : {kWorkFile1, kWorkFile2}) {
        struct stat work;
        if (statPath(dir + name, work) && sameFile(source, work)) {
            return true;
        }
    }
    return false;
}

// True when target is, or would become, a work file of the open workspace: one of the two files
// by device and inode, or one of their names in the source's folder.
bool isWorkspaceWorkFile(const std::string& target) {
    if (g_bFileOpen != 1) {
        return false;
    }
    struct stat targetStatus;
    for (const std::string* work : {&g_strCurWorkFile, &g_strOtherWorkFile}) {
        struct stat workStatus;
        if (statPath(target, targetStatus) && statPath(*work, workStatus) &&
            sameFile(targetStatus, workStatus)) {
            return true;
        }
    }
    const std::string name = nameOf(target);
    struct stat targetDir, sourceDir;
    return (name == kWorkFile1 || name == kWorkFile2) && statPath(directoryOf(target), targetDir) &&
           statPath(g_strSourceDir, sourceDir) && sameFile(targetDir, sourceDir);
}

// The lock on dir: the one the workspace holds when dir is its folder, else a new one.
// Returns false (after telling the user) when another program holds it.
bool lockFolder(Shell& shell, const std::string& dir, DirectoryLock& fresh, bool& reused) {
    struct stat st;
    DirectoryLock& held = workspaceFolderLock();
    if (held.held() && statPath(dir, st) && st.st_dev == held.device() &&
        st.st_ino == held.inode()) {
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

// The block copy of Save and Save As: the current work file to target, replaced whole.
void copyWorkFileTo(Shell& shell, const std::string& target) {
    File input = File::open(g_strCurWorkFile, OpenMode::Read,
                            OpenOptions{.lock = true, .noFollow = true, .regularOnly = true});
    const auto total = static_cast<std::uint64_t>(input.status().st_size);
    FileReplacement output(target);
    FileSink sink(output.output());
    PieceOffsets offsets(&sink);
    pump(input, offsets, [&](std::uint64_t done) { shell.progress(done, total); });
    input.close();
    output.commit();
    rememberOffsets(target, output.committedStatus(), offsets.offsets());
}

// Save and Save As to target, under the wait cursor; g_bSaved only once the copy succeeded. A
// cancelled save ends as a failed one, without a message.
void saveTo(Shell& shell, const std::string& target) {
    if (isWorkspaceWorkFile(target)) {
        shell.reportRefusal(nameOf(target) +
                            " は Quelfin の作業ファイルのため、ここには保存できません。");
        return;
    }
    WaitCursor wait(shell);
    try {
        copyWorkFileTo(shell, target);
        g_bSaved = 1;
    } catch (const FileError& error) {
        wait.end();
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

// The open command from the chosen file on.
void openSource(Shell& shell, const ChosenFile& chosen) {
    const std::string& path = chosen.path;
    const std::string& title = chosen.title;
    const std::string dir =
        path.substr(0, path.size() >= title.size() ? path.size() - title.size() : 0);

    if (isWorkFileOf(path, dir)) {
        shell.reportRefusal(title +
                            " は Quelfin の作業ファイルのため、ソースファイルとして開けません。");
        return;
    }
    DirectoryLock fresh;
    bool reused = false;
    if (!lockFolder(shell, dir, fresh, reused)) {
        return;
    }

    // The copy becomes the work file only when complete, so that a failed open leaves the work
    // files, the names and the rest of the workspace exactly as they were.
    const std::string workFile = dir + kWorkFile1;
    std::int32_t pieces = 0;
    bool recovered = false;
    {
        WaitCursor wait(shell);
        PieceOffsets sourceOffsets;
        struct stat sourceStatus {};
        try {
            // Opened without waiting: a FIFO or a device is no source. An interrupted rewrite
            // of the source is finished before it is locked and read.
            File source =
                File::open(path, OpenMode::Read, OpenOptions{.lock = false, .regularOnly = true});
            recovered = recoverBeforeReading(source);
            source.lock();
            FileReplacement copy(workFile, ReplaceOptions{.kind = ReplaceKind::WorkFile});
            FileSink sink(copy.output());
            PieceOffsets workOffsets(&sink);
            const auto total = static_cast<std::uint64_t>(source.status().st_size);
            pieces = openCopy(
                source, workOffsets, [&](std::uint64_t done) { shell.progress(done, total); },
                &sourceOffsets);
            sourceStatus = source.status();
            source.close();
            copy.commit();
            rememberOffsets(workFile, copy.committedStatus(), workOffsets.offsets());
        } catch (const Cancelled&) {
            wait.end();
            if (recovered) {
                shell.reportFileError(FileError(FileOp::Recovered, path, 0));
            }
            return;
        } catch (const FileError& error) {
            wait.end();
            if (error.op() == FileOp::Open && error.error() == ENOTSUP && error.path() == path) {
                // A pipe or a device would block the program or never end.
                shell.reportRefusal(
                    title + " は通常のファイルではないため、ソースファイルとして開けません。");
            } else {
                shell.reportFileError(error);
            }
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
        g_nLineCountSrc = pieces;
        rememberOffsets(path, sourceStatus, sourceOffsets.offsets());
        char text[32];
        std::snprintf(text, sizeof text, "Bottom Line=%d", static_cast<int>(g_nLineCountSrc));
        shell.setStatusPane(1, text);
        g_nLineCountConv = g_nLineCountSrc;
        shell.invalidateView();
    }
    if (recovered) {
        shell.reportFileError(FileError(FileOp::Recovered, path, 0));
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
    saveTo(shell, g_strSourcePath);
}

void onFileSaveAs(Shell& shell) {
    std::optional<std::string> target = shell.chooseSaveFile(sourceFileFilter());
    if (!target) {
        return;
    }
    saveTo(shell, *target);
}

}  // namespace quelfin
