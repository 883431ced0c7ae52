#include "engine/scheduler.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "engine/fallback.h"
#include "engine/linefeedchunker.h"
#include "engine/workqueue.h"

namespace quelfin {

namespace {

// Chunks are not made smaller than this to fit the memory budget (unless asked for smaller).
constexpr std::size_t kSmallestChunk = 16 * 1024;
// Growth is counted up to here.
constexpr std::uint64_t kGrowthCap = std::uint64_t{1} << 40;
// A chunk's output is kept in memory up to this many bytes per input byte. Only tabs expanded
// into many spaces outgrow it (the LF that gains a CR is no letter that widens).
constexpr std::uint64_t kMostAllowance = 3;
// A chunk whose output may outgrow its room is handed to its chain in parts of this size, so
// that a chunk that does is given up soon.
constexpr std::size_t kOutgrowingPart = 256 * 1024;

// The bytes a chain of the recipe holds in buffers: one of the file layer's I/O buffer size for
// each text-mode decoder and encoder (where a line stage meets the raw bytes of the source, of a
// block stage or of the save copy), and a little for each stage and transform.
std::uint64_t chainBytes(const ChainRecipe& recipe) {
    constexpr std::uint64_t kStage = 16 * 1024;
    std::uint64_t coders = 0;
    bool text = false;  // the source is raw
    for (const StageRecipe& s : recipe.stages) {
        coders += s.isLine() != text ? 1u : 0u;
        text = s.isLine();
    }
    coders += text ? 1u : 0u;  // the save copy takes the raw bytes
    return coders * std::max<std::size_t>(ioBufferSize(), 2) + recipe.stages.size() * kStage;
}

// A worker's chain, which converts chunk after chunk, each into the output of its slot. Each
// chunk but the last ends right after an LF, and finish() leaves every stage empty, so that the
// chain is then as new: the transforms' state is that of a line's start (the tab column at 0).
// A chain left in the middle of a chunk (its output outgrown, a failure) is built anew.
class ChainConverter final : public SlotConverter {
public:
    ChainConverter(const ChainRecipe& recipe, bool mayOutgrow)
        : recipe_(recipe), mayOutgrow_(mayOutgrow) {}

    void convert(ChunkSlot& slot) override {
        slot.pieces = 0;
        slot.error = nullptr;
        slot.output.clear();
        try {
            if (!chain_) {
                chain_ = std::make_unique<Chain>(recipe_, out_);
            }
            const std::int64_t before = chain_->firstLinePieces();
            out_.pointTo(slot.output);
            Sink& in = chain_->input();
            if (!mayOutgrow_) {
                // The chunk's bytes are needed again only to convert a chunk that outgrew its
                // room: here the chain may close CR LF up in place.
                in.writeOwned(slot.input, slot.size);
            } else {
                for (std::size_t at = 0; at < slot.size && !slot.output.outgrown();
                     at += kOutgrowingPart) {
                    in.write(slot.input + at, std::min(kOutgrowingPart, slot.size - at));
                }
            }
            if (!slot.output.outgrown()) {
                in.finish();
            }
            if (slot.output.outgrown()) {
                chain_.reset();
                return;
            }
            slot.pieces = chain_->firstLinePieces() - before;
        } catch (...) {
            chain_.reset();
            slot.error = std::current_exception();
        }
    }

private:
    const ChainRecipe& recipe_;
    const bool mayOutgrow_;
    Forward out_;
    std::unique_ptr<Chain> chain_;
};

// The reading and writing thread's loop. The chunker cuts the source into chunks, each read
// into the next slot in turn and queued; the outputs are written in the order of the slots,
// waiting for the oldest when no slot is free to read into. The fallback converts what does not
// go through a slot.
std::int32_t convertChunks(const ChainRecipe& recipe, File& source, Sink& output,
                           const ChunkPlan& plan, const ReadProgress& progress) {
    const bool mayOutgrow = plan.growth > plan.allowance;
    LineFeedChunker chunker(source, plan.chunkBytes, progress);
    OneStreamFallback fallback(recipe, output);
    std::int64_t pieces = 0;
    OrderedWorkQueue queue(plan.inFlight, plan.chunkBytes, plan.chunkBytes * plan.allowance,
                           plan.workers(), plan.ioThreadConverts, [&recipe, mayOutgrow] {
                               return std::make_unique<ChainConverter>(recipe, mayOutgrow);
                           });
    auto writeOldest = [&] {
        ChunkSlot& slot = queue.takeOldest();
        if (slot.error) {
            std::rethrow_exception(std::exchange(slot.error, nullptr));
        }
        if (slot.output.outgrown()) {
            fallback.convert(slot.input, slot.size);
        } else {
            pieces += slot.pieces;
            if (slot.output.size() > 0) {
                output.write(slot.output.data(), slot.output.size());
            }
        }
    };
    for (;;) {
        while (!queue.full()) {
            unsigned char* const buffer = queue.nextInput();
            bool longLine = false;
            const std::size_t size = chunker.next(buffer, longLine);
            if (size == 0) {
                break;
            }
            if (longLine) {
                while (!queue.empty()) {
                    writeOldest();
                }
                fallback.convertLongLine(buffer, size, chunker);
                continue;
            }
            if (chunker.atEnd() && queue.empty() && !queue.started()) {
                // All that is left fits one chunk, and no thread has been started for it.
                fallback.convert(buffer, size);
                break;
            }
            queue.submit(size);
        }
        if (queue.empty()) {
            break;
        }
        writeOldest();
    }
    output.finish();
    return static_cast<std::int32_t>(std::min<std::int64_t>(pieces + fallback.pieces(), INT32_MAX));
}

}  // namespace

unsigned Parallelism::defaultThreads() {
    return std::clamp(usableProcessors(), 1u, 4u);
}

ChunkPlan planChunks(const ChainRecipe& recipe, const Parallelism& parallelism) {
    ChunkPlan plan;
    // The last text-mode write, or the CR the head gives each LF: twice the bytes at most.
    std::uint64_t growth = 2;
    for (const StageRecipe& s : recipe.stages) {
        const std::uint64_t g = std::max<std::uint64_t>(s.growth, 1);
        growth = g > kGrowthCap / growth ? kGrowthCap : growth * g;
    }
    plan.growth = growth;
    plan.allowance = std::min(growth, kMostAllowance);
    plan.chainBytes = chainBytes(recipe);
    // Without a line stage the chain costs less than reading and writing its bytes, which only
    // this thread does: threads would only add the handing over.
    if (parallelism.chunkBytes == 0 || !recipe.anyLineStage()) {
        return plan;
    }
    const std::size_t smallest = std::min(parallelism.chunkBytes, kSmallestChunk);
    // The budget holds each worker's chain, the chunks in flight and the room for their outputs.
    // Two chunks a thread keep every worker busy while the oldest is written and the
    // next read; one more than the threads is the least worth the threads. Fewer threads where
    // their chains leave too little room.
    for (unsigned threads = parallelism.threads; threads > 1; --threads) {
        const std::uint64_t chains = std::uint64_t{threads} * plan.chainBytes;
        if (chains >= parallelism.memoryBudget) {
            continue;
        }
        for (const std::size_t inFlight : {std::size_t{2} * threads, std::size_t{threads} + 1}) {
            const std::uint64_t fit =
                (parallelism.memoryBudget - chains) / inFlight / (1 + plan.allowance);
            const std::size_t chunk =
                static_cast<std::size_t>(std::min<std::uint64_t>(parallelism.chunkBytes, fit));
            if (chunk >= smallest) {
                plan.threads = threads;
                plan.ioThreadConverts = parallelism.processors <= threads;
                plan.chunkBytes = chunk;
                plan.inFlight = inFlight;
                return plan;
            }
        }
    }
    return plan;
}

std::int32_t convertWithPlan(const ChainRecipe& recipe, File& source, Sink& output,
                             const ChunkPlan& plan, const ReadProgress& progress) {
    if (plan.threads > 1) {
        return convertChunks(recipe, source, output, plan, progress);
    }
    Chain chain(recipe, output);
    pump(source, chain.input(), progress);
    return chain.firstLinePieces();
}

std::int32_t convertStream(const ChainRecipe& recipe, File& source, Sink& output,
                           const Parallelism& parallelism, const ReadProgress& progress) {
    ChunkPlan plan = planChunks(recipe, parallelism);
    if (runsAsOneStream(plan, parallelism, source)) {
        plan.threads = 1;
    }
    return convertWithPlan(recipe, source, output, plan, progress);
}

}  // namespace quelfin
