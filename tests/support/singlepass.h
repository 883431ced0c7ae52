#pragma once
// One transform run as a pass of the desktop program, from the current work file into the other
// one through runPass (workspace/passes.h), without a step of the table: what the workspace's
// tests and the fuzz properties drive a pass with.

#include <cstdint>

#include "engine/sink.h"
#include "engine/stages.h"
#include "engine/textmode.h"
#include "engine/transform.h"
#include "workspace/passes.h"

namespace quelfin::test {

// The line pass of one transform: the current work file read in text mode piece by piece, each
// transformed piece written in text mode. With recountConv, g_nLineCountConv becomes the
// pieces cut.
inline bool runLinePass(Shell& shell, PieceTransform& transform, bool recountConv = false) {
    return runPass(
        shell,
        [&](File& input, Sink& output, const ReadProgress& progress) {
            TextEncoder encoder(output, LineEnds::CrLf);
            LineStage stage(transform, encoder);
            TextDecoder decoder(stage, LineEnds::CrLf);
            pump(input, decoder, progress);
            return stage.pieceCount();
        },
        recountConv);
}

// The block pass of one transform: as the line pass, untranslated, in blocks of kBlockSize.
inline bool runBlockPass(Shell& shell, BlockTransform& transform) {
    return runPass(
        shell,
        [&](File& input, Sink& output, const ReadProgress& progress) {
            BlockStage stage(transform, output);
            pump(input, stage, progress);
            return std::int32_t{0};
        },
        false);
}

}  // namespace quelfin::test
