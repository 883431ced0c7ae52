#include "workspace/filecommands.h"

#include <cerrno>
#include <cstdio>

#include "workspace/folderlock.h"
#include "workspace/opencopy.h"
#include "workspace/platform/atomicfile.h"
#include "workspace/platform/file.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

constexpr const char* kTitlePrefix = "Quelfin for Win95  変換ファイル:";

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

// The temporary file the open copy is written to; a failure names the work file it stands for.
File createWorkCopy(const std::string& dir, const std::string& workFile) {
    try {
        return File::createTemp(dir, ".quelfin-open-");
    } catch (const FileError& error) {
        throw FileError(FileOp::Create, workFile, error.error());
    }
}

// The block copy of Save and Save As: the current work file to target, atomically.
void copyWorkFileTo(const std::string& target) {
    File input = File::open(g_strCurWorkFile, OpenMode::Read, OpenOptions{true, true});
    try {
        AtomicFile output(target);
        FileSink sink(output.file());
        pump(input, sink);
        input.close();
        output.commit();
    } catch (const FileError& error) {
        // The temporary file and the resolved path are ours: the report names the target as the
        // user chose it.
        if (error.path() == g_strCurWorkFile) {
            throw;
        }
        throw FileError(error.op(), target, error.error());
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

void onFileOpen(Shell& shell) {
    if (g_bConverted == 1 && g_bSaved == 0) {
        shell.beep();
        if (!shell.askYesNo("変換されたファイルは破棄しますか？", "変換ファイルの処理")) {
            return;
        }
        g_bConverted = 0;
        g_bSaved = 0;
    }
    std::optional<ChosenFile> chosen = shell.chooseOpenFile(sourceFileFilter());
    if (!chosen) {
        return;
    }
    const std::string& path = chosen->path;
    const std::string& title = chosen->title;
    const std::string dir =
        path.substr(0, path.size() >= title.size() ? path.size() - title.size() : 0);

    struct stat sourceStatus;
    if (statPath(path, sourceStatus) && !S_ISREG(sourceStatus.st_mode)) {
        // A pipe or a device would block the program or never end; only files are sources.
        shell.reportRefusal(title +
                            " は通常のファイルではないため、ソースファイルとして開けません。");
        return;
    }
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

    // The copy goes to a temporary file first, so that a failed open leaves the work files, the
    // names and the rest of the workspace exactly as they were.
    const std::string workFile = dir + kWorkFile1;
    std::int32_t pieces = 0;
    {
        WaitCursor wait(shell);
        try {
            File source = File::open(path, OpenMode::Read);
            File temp = createWorkCopy(dir, workFile);
            bool renamed = false;
            try {
                FileSink sink(temp);
                pieces = openCopy(source, sink);
                temp.close();
                source.close();
                if (isSymlink(workFile)) {
                    // Never replace a link planted under the work file's name.
                    throw FileError(FileOp::Create, workFile, ELOOP);
                }
                renameFile(temp.path(), workFile);
                renamed = true;
            } catch (...) {
                if (!renamed) {
                    try {
                        removeFile(temp.path(), true);
                    } catch (const FileError&) {
                        // The failure that brought us here is the one to report.
                    }
                }
                try {
                    throw;
                } catch (const FileError& error) {
                    // The temporary file is ours: the user knows it as the work file.
                    if (error.path() == temp.path()) {
                        throw FileError(error.op(), workFile, error.error());
                    }
                    throw;
                }
            }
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
        g_nLineCountSrc = pieces;
        char text[32];
        std::snprintf(text, sizeof text, "Bottom Line=%d", static_cast<int>(g_nLineCountSrc));
        shell.setStatusPane(1, text);
        g_nLineCountConv = g_nLineCountSrc;
        shell.invalidateView();
    }
}

void onFileSave(Shell& shell) {
    if (!shell.askYesNo("変換されたファイルを上書き保存します", "上書き保存")) {
        return;
    }
    WaitCursor wait(shell);
    try {
        copyWorkFileTo(g_strSourcePath);
        g_bSaved = 1;
    } catch (const FileError& error) {
        wait.end();
        shell.reportFileError(error);
    }
}

void onFileSaveAs(Shell& shell) {
    std::optional<std::string> target = shell.chooseSaveFile(sourceFileFilter());
    if (!target) {
        return;
    }
    WaitCursor wait(shell);
    try {
        copyWorkFileTo(*target);
        g_bSaved = 1;
    } catch (const FileError& error) {
        wait.end();
        shell.reportFileError(error);
    }
}

}  // namespace quelfin
