#include "engine/chain.h"

#include <algorithm>

#include "engine/stages.h"

namespace quelfin {

bool ChainRecipe::anyLineStage() const {
    return std::any_of(stages.begin(), stages.end(),
                       [](const StageRecipe& s) { return s.isLine(); });
}

template <typename T, typename... Args>
T& Chain::own(Args&&... args) {
    auto part = std::make_shared<T>(std::forward<Args>(args)...);
    parts_.push_back(part);
    return *part;
}

namespace {

// Keeps a transform the chain's factory made among the chain's parts.
template <typename T>
T& adopt(std::vector<std::shared_ptr<void>>& parts, std::unique_ptr<T> part) {
    T& ref = *part;
    parts.push_back(std::shared_ptr<T>(std::move(part)));
    return ref;
}

}  // namespace

Chain::Chain(const ChainRecipe& recipe, Sink& output) {
    // Between two passes lies a work file. A line pass writes it in text mode and the next line
    // pass reads it in text mode, which cancel out; a block pass writes and reads it untranslated.
    // So a line stage's output is encoded only where a block stage or the save copy follows, and
    // a block stage's output is decoded only where a line stage follows. Built from the output
    // backwards; nextTakesText tells what the stage built last takes.
    const LineEnds ends = recipe.lineEnds;
    Sink* next = &output;
    bool nextTakesText = false;  // the save copy reads the last work file raw
    auto join = [&](bool givesText) {
        if (givesText && !nextTakesText) {
            next = &own<TextEncoder>(*next, ends);
        } else if (!givesText && nextTakesText) {
            next = &own<TextDecoder>(*next, ends);
        }
    };
    for (auto it = recipe.stages.rbegin(); it != recipe.stages.rend(); ++it) {
        const bool line = it->isLine();
        join(line);
        if (line) {
            LineStage& stage = own<LineStage>(adopt(parts_, it->pieceTransform()), *next);
            firstLine_ = &stage;  // built from the output backwards: the last one is the first
            next = &stage;
        } else {
            next = &own<BlockStage>(adopt(parts_, it->blockTransform()), *next);
        }
        nextTakesText = line;
    }
    // The open copy reads the source in text mode and writes its pieces unchanged in text mode.
    // Where raw bytes follow, reading and writing again in one pass.
    if (nextTakesText) {
        head_ = &own<TextDecoder>(*next, ends);
    } else {
        head_ = &own<CrLfNormalizer>(*next, ends);
    }
}

std::int32_t Chain::firstLinePieces() const {
    return firstLine_ != nullptr ? firstLine_->pieceCount() : 0;
}

}  // namespace quelfin
