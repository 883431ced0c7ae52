#include "workspace/workspace.h"

#include "platform/file.h"
#include "workspace/folderlock.h"

namespace quelfin {

std::string g_strSourcePath;
std::string g_strSourceTitle;
std::string g_strSourceDir;
std::string g_strCurWorkFile;
std::string g_strOtherWorkFile;
std::string g_strScratch;
std::string g_strWindowTitle;

int g_bFileOpen = 0;
int g_bConverted = 0;
int g_bSaved = 0;
int g_bShowConverted = 1;

std::int32_t g_nTopLineSrc = 0;
std::int32_t g_nTopLineConv = 0;
std::int32_t g_nLineCountSrc = 0;
std::int32_t g_nLineCountConv = 0;

DirectoryLock& workspaceFolderLock() {
    static DirectoryLock lock;
    return lock;
}

FileIdentity& sourceAsOpened() {
    static FileIdentity identity;
    return identity;
}

namespace {

// The folder the workspace holds, when path lies in it.
const File* heldFolderOf(const std::string& path) {
    const DirectoryLock& lock = workspaceFolderLock();
    if (!lock.held() || g_bFileOpen != 1 || directoryOf(path) != g_strSourceDir) {
        return nullptr;
    }
    return &lock.directory();
}

}  // namespace

File openWorkFile(const std::string& path) {
    // Work files are read under their names only when they are plain files of ours: a link or
    // a FIFO planted under the name is refused, never followed or waited on.
    constexpr OpenOptions kReading{.lock = true, .noFollow = true, .regularOnly = true};
    if (const File* folder = heldFolderOf(path)) {
        return File::openAt(*folder, nameOf(path), path, OpenMode::Read, kReading);
    }
    return File::open(path, OpenMode::Read, kReading);
}

std::unique_ptr<FileReplacement> newWorkFile(const std::string& path) {
    const ReplaceOptions options{.kind = ReplaceKind::WorkFile};
    if (const File* folder = heldFolderOf(path)) {
        return std::make_unique<FileReplacement>(*folder, nameOf(path), path, options);
    }
    return std::make_unique<FileReplacement>(path, options);
}

void resetWorkspace() {
    g_strSourcePath.clear();
    g_strSourceTitle.clear();
    g_strSourceDir.clear();
    g_strCurWorkFile.clear();
    g_strOtherWorkFile.clear();
    g_strScratch.clear();
    g_strWindowTitle.clear();
    g_bFileOpen = 0;
    g_bConverted = 0;
    g_bSaved = 0;
    g_bShowConverted = 1;
    g_nTopLineSrc = 0;
    g_nTopLineConv = 0;
    g_nLineCountSrc = 0;
    g_nLineCountConv = 0;
    sourceAsOpened() = {};
    workspaceFolderLock().release();
}

void exchangeWorkFileNames() {
    g_strScratch = g_strOtherWorkFile;
    g_strOtherWorkFile = g_strCurWorkFile;
    g_strCurWorkFile = g_strScratch;
}

void removeWorkFiles() {
    auto remove = [](const std::string& path) {
        try {
            if (const File* folder = heldFolderOf(path)) {
                removeFileAt(*folder, nameOf(path), path, true);
            } else {
                removeFile(path, true);
            }
        } catch (const FileError&) {
            // The end of the run goes on: the settings are still written.
        }
    };
    if (g_bFileOpen == 1) {
        remove(g_strCurWorkFile);
    }
    if (g_bConverted == 1 || g_bSaved == 1) {
        remove(g_strOtherWorkFile);
    }
    workspaceFolderLock().release();
}

}  // namespace quelfin
