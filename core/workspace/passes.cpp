#include "workspace/passes.h"

#include "platform/replacement.h"
#include "workspace/pieceoffsets.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

// Work files are read under their names only when they are plain files of ours: a link or a
// FIFO planted under the name is refused, never followed or waited on.
constexpr OpenOptions kWorkFileReading{.lock = true, .noFollow = true, .regularOnly = true};

}  // namespace

bool runPass(Shell& shell, const PassBody& body, bool recountConv) {
    WaitCursor wait(shell);
    std::int32_t pieces = 0;
    try {
        // The current work file stays what the view shows until the new one is complete.
        File input = File::open(g_strCurWorkFile, OpenMode::Read, kWorkFileReading);
        const auto total = static_cast<std::uint64_t>(input.status().st_size);
        FileReplacement output(g_strOtherWorkFile, ReplaceOptions{.kind = ReplaceKind::WorkFile});
        FileSink sink(output.output());
        PieceOffsets offsets(&sink);
        pieces = body(input, offsets, [&](std::uint64_t done) { shell.progress(done, total); });
        input.close();
        output.commit();
        rememberOffsets(g_strOtherWorkFile, output.committedStatus(), offsets.offsets());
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
    g_bSaved = 0;
    wait.end();
    shell.invalidateView();
    return true;
}

}  // namespace quelfin
