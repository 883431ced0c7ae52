#include "convert/chain.h"

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "engine/stages.h"

namespace quelfin {

namespace {

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kComma = 0x2C;

}  // namespace

bool isLineStep(StepKind kind) {
    return kind != StepKind::TabsToCommas && kind != StepKind::CommasToTabs;
}

template <typename T, typename... Args>
T& ConvertChain::own(Args&&... args) {
    auto part = std::make_shared<T>(std::forward<Args>(args)...);
    parts_.push_back(part);
    return *part;
}

ConvertChain::ConvertChain(const std::vector<Step>& steps, Sink& output) {
    // Between two passes lies a work file. A line pass writes it in text mode and the next line
    // pass reads it in text mode, which cancel out; a block pass writes and reads it untranslated.
    // So a line stage's output is encoded only where a block stage or the save copy follows, and
    // a block stage's output is decoded only where a line stage follows. Built from the output
    // backwards; nextTakesText tells what the stage built last takes.
    Sink* next = &output;
    bool nextTakesText = false;  // the save copy reads the last work file raw
    auto join = [&](bool givesText) {
        if (givesText && !nextTakesText) {
            next = &own<TextEncoder>(*next, LineEnds::CrLf);
        } else if (!givesText && nextTakesText) {
            next = &own<TextDecoder>(*next, LineEnds::CrLf);
        }
    };
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const Step& s = *it;
        const bool line = isLineStep(s.kind);
        join(line);
        if (line) {
            LineStage& stage = own<LineStage>(pieceTransform(s), *next);
            firstLine_ = &stage;  // built from the output backwards: the last one is the first
            next = &stage;
        } else {
            const bool toComma = s.kind == StepKind::TabsToCommas;
            next = &own<BlockStage>(
                own<ByteExchangeTransform>(toComma ? kTab : kComma, toComma ? kComma : kTab),
                *next);
        }
        nextTakesText = line;
    }
    // The open copy reads the source in text mode and writes its pieces unchanged in text mode.
    // Where raw bytes follow, reading and writing again in one pass.
    if (nextTakesText) {
        head_ = &own<TextDecoder>(*next, LineEnds::CrLf);
    } else {
        head_ = &own<CrLfNormalizer>(*next, LineEnds::CrLf);
    }
}

std::int32_t ConvertChain::firstLinePieces() const {
    return firstLine_ != nullptr ? firstLine_->pieceCount() : 0;
}

PieceTransform& ConvertChain::pieceTransform(const Step& s) {
    switch (s.kind) {
        case StepKind::Width: {
            WidthOptions o;
            o.hiragana = s.values[0];
            o.katakana = s.values[1];
            o.letters = s.values[2];
            o.digits = s.values[3];
            o.other = s.values[4];
            return own<WidthTransform>(o);
        }
        case StepKind::Symbol: {
            std::array<int, 7> settings;
            std::copy(s.values.begin(), s.values.end(), settings.begin());
            return own<SymbolTransform>(settings);
        }
        case StepKind::Case:
            return own<CaseTransform>(s.values[0]);
        case StepKind::Kana:
            return own<KanaTransform>(s.values[0]);
        default:
            return own<TabExpandTransform>(s.values[0]);
    }
}

}  // namespace quelfin
