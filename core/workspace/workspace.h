#pragma once
// The workspace record and the paging counters: process-wide state of the one source file, its
// pair of work files, the flags and the piece positions of the view.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/replacement.h"

namespace quelfin {

// Paths are native byte strings (UTF-8 on Linux); texts shown to the user are UTF-8.
extern std::string g_strSourcePath;     // full path of the source file
extern std::string g_strSourceTitle;    // its last component
extern std::string g_strSourceDir;      // the path without its title, ending with "/"
extern std::string g_strCurWorkFile;    // the work file holding the newest text
extern std::string g_strOtherWorkFile;  // the other work file of the pair
extern std::string g_strScratch;        // scratch of the name exchange and the paint
extern std::string g_strWindowTitle;    // main window title set by an open

extern int g_bFileOpen;       // 1 once a source has been opened
extern int g_bConverted;      // 1 when a pass ran since the open (or the discard)
extern int g_bSaved;          // 1 when the newest converted text was written out
extern int g_bShowConverted;  // 1: the view shows the current work file; 0: the source

extern std::int32_t g_nTopLineSrc;     // first piece shown while the source is shown
extern std::int32_t g_nTopLineConv;    // the same for the converted file
extern std::int32_t g_nLineCountSrc;   // pieces of the source as opened
extern std::int32_t g_nLineCountConv;  // pieces of the converted file (set by open, case pass)

inline constexpr const char* kWorkFile1 = "___WORK1.TMP";
inline constexpr const char* kWorkFile2 = "___WORK2.TMP";

// Puts every variable above back to its value at program start (tests) and releases the
// folder lock.
void resetWorkspace();

// The exchange of the work-file names through g_strScratch.
void exchangeWorkFileNames();

// End of run: removes the current work file if a source is open, and the other one if the
// workspace was converted or saved; a work file already gone is not an error, and no failure
// is reported. Releases the folder lock. The files are reached through the folder the workspace
// holds, never by their paths again.
void removeWorkFiles();

// What the source was when it was opened (or last saved): device, inode, size and times. Save
// compares the source with it.
FileIdentity& sourceAsOpened();

// The work file at path opened for reading (no link followed, no FIFO waited on), through the
// folder the workspace holds when path lies in it, else by its path.
File openWorkFile(const std::string& path);
// The replacement that makes a new work file at path, reaching its folder the same way.
std::unique_ptr<FileReplacement> newWorkFile(const std::string& path);

}  // namespace quelfin
