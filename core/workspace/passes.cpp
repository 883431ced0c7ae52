#include "workspace/passes.h"

#include "platform/file.h"
#include "platform/replacement.h"
#include "workspace/stages.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

// Work files are read under their names only when they are plain files of ours: a link or a
// FIFO planted under the name is refused, never followed or waited on.
constexpr OpenOptions kWorkFileReading{.lock = true, .noFollow = true, .regularOnly = true};

// Runs body(input, output) from the other work file into a new current one after the exchange of
// the names; on a file failure undoes the pass as far as the workspace goes. The new work file is
// made as every replaced file is: whatever has its name is only ever replaced, at the end, by
// the complete text.
template <typename Body, typename Done>
bool runPass(Shell& shell, Body body, Done done) {
    WaitCursor wait(shell);
    exchangeWorkFileNames();
    try {
        File input = File::open(g_strOtherWorkFile, OpenMode::Read, kWorkFileReading);
        FileReplacement output(g_strCurWorkFile, ReplaceOptions{.kind = ReplaceKind::WorkFile});
        body(input, output.output());
        input.close();
        output.commit();
    } catch (const FileError& error) {
        exchangeWorkFileNames();
        wait.end();
        shell.reportFileError(error);
        return false;
    }
    done();
    g_bConverted = 1;
    g_bSaved = 0;
    wait.end();
    shell.invalidateView();
    return true;
}

}  // namespace

bool runLinePass(Shell& shell, PieceTransform& transform, bool recountConv) {
    std::int32_t pieces = 0;
    return runPass(
        shell,
        [&](File& input, File& output) {
            FileSink sink(output);
            TextEncoder encoder(sink);
            LineStage stage(transform, encoder);
            TextDecoder decoder(stage);
            pump(input, decoder);
            pieces = stage.pieceCount();
        },
        [&] {
            if (recountConv) {
                g_nLineCountConv = pieces;
            }
        });
}

bool runBlockPass(Shell& shell, BlockTransform& transform) {
    return runPass(
        shell,
        [&](File& input, File& output) {
            FileSink sink(output);
            BlockStage stage(transform, sink);
            pump(input, stage);
        },
        [] {});
}

}  // namespace quelfin
