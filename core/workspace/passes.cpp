/*
 * Runs one conversion pass from the current work file into a replacement of the other one, then
 * exchanges the two names and updates the flags. A FileError or a cancel returns false before the
 * exchange, leaving names, counts and flags as they were.
 */
#include "workspace/passes.h"

#include "platform/replacement.h"
#include "workspace/pieceoffsets.h"
#include "workspace/workspace.h"

namespace quelfin {

bool runPass(Shell& shell, const PassBody& body, bool recountConv) {
    WaitCursor wait(shell);
    std::int32_t pieces = 0;
    try {
        // The current work file stays what the view shows until the new one is complete.
        File input = openWorkFile(g_strCurWorkFile);
        const std::uint64_t total = input.identity().size;
        const std::unique_ptr<FileReplacement> output = newWorkFile(g_strOtherWorkFile);
        FileSink sink(output->output());
        PieceOffsets offsets(&sink);
        pieces = body(input, offsets, [&](std::uint64_t done) { shell.progress(done, total); });
        input.close();
        output->commit();
        // Must come before the exchange, while g_strOtherWorkFile still names the file just
        // written.
        rememberOffsets(g_strOtherWorkFile, output->committedIdentity(), offsets.offsets());
    } catch (const FileError& error) {
        wait.end();
        shell.reportFileError(error);
        return false;
    } catch (const Cancelled&) {
        return false;
    }
    exchangeWorkFileNames();
    if (recountConv) {
        g_nLineCountConv = pieces;
    }
    g_bConverted = 1;
    // With g_bConverted at 1, this makes the next open ask before discarding the text.
    g_bSaved = 0;
    wait.end();
    shell.invalidateView();
    return true;
}

}  // namespace quelfin
