/*
 * Streams source to out so that every LF leaves as CR LF, and returns the count of pieces cut.
 */
#include "workspace/opencopy.h"

#include "workspace/stages.h"

namespace quelfin {

std::int32_t openCopy(File& source, Sink& out) {
    IdentityPieceTransform identity;
    TextEncoder encoder(out);
    LineStage stage(identity, encoder);
    TextDecoder decoder(stage);
    pump(source, decoder);
    return stage.pieceCount();
}

}  // namespace quelfin
