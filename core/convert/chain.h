#pragma once
// The conversions of any number of steps as one stream, for quelfin-convert and for the desktop
// program's passes. The desktop program copies the source
// into a work file in text mode, runs each pass from one work file into the other (a line pass
// reads and writes in text mode, a block pass untranslated) and saves the last work file byte for
// byte. Writing in text mode and reading back in text mode gives back exactly the bytes written
// (every LF becomes CR LF and back; a CR of the text before an LF becomes CR CR LF and reads back
// as CR LF), so the passes can be chained without files between them:
//
//   source -> TextDecoder -> LineStage ... -> TextEncoder -> BlockStage -> TextDecoder -> ...
//          -> TextEncoder (when the last stage is a line stage) -> output
//
// Each line stage cuts its pieces from its input text exactly as a text-mode read of the previous
// work file would, so the output is byte for byte what Save writes after the same commands.
// Where the stage after the source takes raw bytes (a block stage, or the save copy when there is
// no step), the TextDecoder -> TextEncoder pair at the head is one CrLfNormalizer.
//
// No stage creates, removes or moves an LF, and nothing carries over an LF: pieces end after one,
// the lead byte a line stage holds back never reaches past one, the tab column starts again after
// one, a CR LF pair is whole on one side of a cut right after the LF, and block stages go byte by
// byte. So the source cut into chunks that each end right after an LF converts chunk by chunk,
// each through a chain of its own, into exactly the bytes of the whole stream; convertStream
// (convertstream.h) does that on worker threads when the source is large.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/textmode.h"
#include "engine/transform.h"
#include "platform/file.h"

namespace quelfin {

class LineStage;

// The conversions, one a step.
enum class StepKind {
    Width,         // --width[=H,K,A,N,O]
    Symbol,        // --symbol[=S1,...,S7]
    Case,          // --case[=upper|lower]
    Kana,          // --kana[=to-hiragana|to-katakana]
    TabsToSpaces,  // --tabs-to-spaces
    TabsToCommas,  // --tabs-to-commas
    CommasToTabs,  // --commas-to-tabs
};

// A step with its values settled: width values[0..5), symbol values[0..7), case and kana
// values[0] (0 upper / to hiragana, other lower / to katakana), tabs to spaces values[0] = width.
struct Step {
    StepKind kind;
    std::array<std::int32_t, 7> values{};
};

// Whether a step runs as a line pass (text mode, piece by piece) or as a block pass.
bool isLineStep(StepKind kind);

// The stages of the steps in front of output. The chain owns its transforms, which keep state
// across the pieces of one file (the tab column), so each file needs a chain of its own.
class ConvertChain {
public:
    ConvertChain(const std::vector<Step>& steps, Sink& output);
    ConvertChain(const ConvertChain&) = delete;
    ConvertChain& operator=(const ConvertChain&) = delete;

    // Takes the raw bytes of the source; finish() ends the stream and flushes into output.
    Sink& input() { return *head_; }
    // The pieces the first line stage cut from its input so far (0 without one).
    std::int32_t firstLinePieces() const;

private:
    template <typename T, typename... Args>
    T& own(Args&&... args);
    PieceTransform& pieceTransform(const Step& step);

    std::vector<std::shared_ptr<void>> parts_;  // the stages and transforms
    Sink* head_ = nullptr;
    const LineStage* firstLine_ = nullptr;
};

}  // namespace quelfin
