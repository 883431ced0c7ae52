#pragma once
// A chain of line and block stages as one stream, for quelfin-convert and for the desktop
// program's passes. The desktop program copies the source into a work file in text mode, runs
// each pass from one work file into the other (a line pass reads and writes in text mode, a
// block pass untranslated) and saves the last work file byte for byte. Writing in text mode and
// reading back in text mode gives back exactly the bytes written (every LF becomes CR LF and
// back; a CR of the text before an LF becomes CR CR LF and reads back as CR LF), so the passes
// can be chained without files between them:
//
//   source -> TextDecoder -> LineStage ... -> TextEncoder -> BlockStage -> TextDecoder -> ...
//          -> TextEncoder (when the last stage is a line stage) -> output
//
// Each line stage cuts its pieces from its input text exactly as a text-mode read of the previous
// work file would, so the output is byte for byte what Save writes after the same commands.
// Where the stage after the source takes raw bytes (a block stage, or the save copy when there is
// no stage), the TextDecoder -> TextEncoder pair at the head is one CrLfNormalizer.
//
// No stage creates, removes or moves an LF, and nothing carries over an LF: pieces end after one,
// the lead byte a line stage holds back never reaches past one, the tab column starts again after
// one, a CR LF pair is whole on one side of a cut right after the LF, and block stages go byte by
// byte. So the source cut into chunks that each end right after an LF converts chunk by chunk,
// each through a chain of its own, into exactly the bytes of the whole stream; the scheduler
// (scheduler.h) does that on worker threads when the source is large.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/sink.h"
#include "engine/textmode.h"
#include "engine/transform.h"

namespace quelfin {

class LineStage;

// One stage: a line stage over the piece transform its factory makes, or a block stage over a
// block transform (exactly one factory is set). growth is the most output bytes the stage makes
// of one input byte.
struct StageRecipe {
    std::function<std::unique_ptr<PieceTransform>()> pieceTransform;
    std::function<std::unique_ptr<BlockTransform>()> blockTransform;
    std::uint64_t growth = 1;

    bool isLine() const { return static_cast<bool>(pieceTransform); }
};

// The stages of a chain in order, and what text-mode writing stores for a line end.
struct ChainRecipe {
    std::vector<StageRecipe> stages;
    LineEnds lineEnds = LineEnds::CrLf;

    bool anyLineStage() const;
};

// The stages of a recipe in front of output. The chain owns its transforms, which keep state
// across the pieces of one file (the tab column), so each file needs a chain of its own.
class Chain {
public:
    Chain(const ChainRecipe& recipe, Sink& output);
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Takes the raw bytes of the source; finish() ends the stream and flushes into output.
    Sink& input() { return *head_; }
    // The pieces the first line stage cut from its input so far (0 without one).
    std::int32_t firstLinePieces() const;

private:
    template <typename T, typename... Args>
    T& own(Args&&... args);

    std::vector<std::shared_ptr<void>> parts_;  // the stages and transforms
    Sink* head_ = nullptr;
    const LineStage* firstLine_ = nullptr;
};

}  // namespace quelfin
