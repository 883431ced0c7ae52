#include "workspace/passes.h"

#include <sys/stat.h>

#include "workspace/platform/file.h"
#include "workspace/stages.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

constexpr OpenOptions kWorkFileOptions{true, true};

// Runs body(input, output) from the other work file into the current one after the exchange of
// the names; on a file failure undoes the pass as far as the workspace goes.
template <typename Body, typename Done>
bool runPass(Shell& shell, Body body, Done done) {
    WaitCursor wait(shell);
    exchangeWorkFileNames();
    // A file the failed pass created, or opened for writing, is removed; one it never got to
    // (held by another program) is left alone.
    struct stat st;
    bool outputOpened = !statPath(g_strCurWorkFile, st);
    try {
        File input = File::open(g_strOtherWorkFile, OpenMode::Read, kWorkFileOptions);
        File output = File::open(g_strCurWorkFile, OpenMode::Write, kWorkFileOptions);
        outputOpened = true;
        body(input, output);
        input.close();
        output.close();
    } catch (const FileError& error) {
        if (outputOpened) {
            try {
                removeFile(g_strCurWorkFile, true);
            } catch (const FileError&) {
                // The names go back all the same: the half-written file is never used again.
            }
        }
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
