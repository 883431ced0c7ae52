#include "convert/chunks.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/processors.h"
#include "text/bytesearch.h"

namespace quelfin {

namespace {

// Chunks are not made smaller than this to fit the memory budget (unless asked for smaller).
constexpr std::size_t kSmallestChunk = 16 * 1024;
// Growth is counted up to here.
constexpr std::uint64_t kGrowthCap = std::uint64_t{1} << 40;
// A chunk's output is kept in memory up to this many bytes per input byte. Only tabs expanded
// into many spaces outgrow it (the LF that gains a CR is no letter that widens).
constexpr std::uint64_t kMostAllowance = 3;

// The most output bytes a step makes of one byte: a one-byte character becomes a double-byte
// one, a tab becomes up to width spaces; the rest keep the length or shorten it.
std::uint64_t growthOf(const Step& s) {
    switch (s.kind) {
        case StepKind::Width:
        case StepKind::Symbol:
            return 2;
        case StepKind::TabsToSpaces:
            return static_cast<std::uint64_t>(std::max<std::int32_t>(s.values[0], 1));
        default:
            return 1;
    }
}

// The bytes a chain of the steps holds in buffers: one of the file layer's I/O buffer size for
// each text-mode decoder and encoder (where a line stage meets the raw bytes of the source, of a
// block stage or of the save copy), and a little for each stage and transform.
std::uint64_t chainBytes(const std::vector<Step>& steps) {
    constexpr std::uint64_t kStage = 16 * 1024;
    std::uint64_t coders = 0;
    bool text = false;  // the source is raw
    for (const Step& s : steps) {
        coders += isLineStep(s.kind) != text ? 1u : 0u;
        text = isLineStep(s.kind);
    }
    coders += text ? 1u : 0u;  // the save copy takes the raw bytes
    return coders * std::max<std::size_t>(ioBufferSize(), 2) + steps.size() * kStage;
}

// Hands every write on to the sink it points to and keeps finish() to itself, so that several
// chains can write parts of one stream into one output, and one chain the parts of several.
class Forward : public Sink {
public:
    explicit Forward(Sink* next = nullptr) : next_(next) {}
    void pointTo(Sink& next) { next_ = &next; }
    void write(const unsigned char* data, std::size_t n) override { next_->write(data, n); }
    void fill(unsigned char b, std::uint64_t count) override { next_->fill(b, count); }
    void finish() override {}

private:
    Sink* next_;
};

// A chunk's output in memory of a fixed size: a write past it throws Overflow.
class ChunkOutput : public Sink {
public:
    struct Overflow {};

    void place(unsigned char* room, std::size_t size) {
        room_ = room;
        size_ = size;
    }
    void clear() { used_ = 0; }
    void write(const unsigned char* data, std::size_t n) override {
        if (n > size_ - used_) {
            throw Overflow{};
        }
        std::memcpy(room_ + used_, data, n);
        used_ += n;
    }
    void finish() override {}
    const unsigned char* data() const { return room_; }
    std::size_t size() const { return used_; }

private:
    unsigned char* room_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// A chain that converts chunk after chunk, each into an output of its own. Each chunk but the
// last ends right after an LF, and finish() leaves every stage empty, so that the chain is then
// as new: the transforms' state is that of a line's start (the tab column at 0).
class ChunkChain {
public:
    explicit ChunkChain(const std::vector<Step>& steps) : chain_(steps, out_) {}
    // With owned, the chain may rewrite data in place (text-mode reading closes CR LF up there).
    // Returns the pieces the chunk gave the first line stage.
    std::int64_t convert(unsigned char* data, std::size_t n, ChunkOutput& output, bool owned) {
        const std::int64_t before = chain_.firstLinePieces();
        output.clear();
        out_.pointTo(output);
        if (owned) {
            chain_.input().writeOwned(data, n);
        } else {
            chain_.input().write(data, n);
        }
        chain_.input().finish();
        return chain_.firstLinePieces() - before;
    }

private:
    Forward out_;
    ConvertChain chain_;
};

// One chunk between being read and being written: its raw bytes and, once converted, its output
// or the note that it outgrew its room.
struct Slot {
    unsigned char* input = nullptr;
    std::size_t size = 0;
    ChunkOutput output;
    bool done = false;  // guarded by the mutex
    bool overflowed = false;
    std::int64_t pieces = 0;
    std::exception_ptr error;
};

// The reading and writing thread and the workers. The reading thread cuts the source into
// chunks, each read into the next slot in turn and queued; a worker converts a slot's chunk into
// the slot's output; the reading thread writes the outputs in the order of the slots, waiting
// for the oldest when it has no free slot to read into, and where there are no more processors
// than converting threads it is one of them: while it waits, it converts queued chunks itself
// (and there is one worker less). A chunk whose output outgrows its slot is converted again by
// the reading thread, straight into the output, when its turn comes.
class ChunkConversion {
public:
    ChunkConversion(const std::vector<Step>& steps, File& source, Sink& output,
                    const ChunkPlan& plan, const ReadProgress& progress);
    ChunkConversion(const ChunkConversion&) = delete;
    ChunkConversion& operator=(const ChunkConversion&) = delete;
    // Lets each worker end the chunk it is on, drops the queued ones and joins the threads.
    ~ChunkConversion();

    // Returns the pieces of the first line stage.
    std::int32_t run();

private:
    std::size_t read(unsigned char* buffer, std::size_t n);
    std::size_t fill(unsigned char* buffer);
    void submit(std::size_t size);
    void writeOldest();
    void convertHere(const unsigned char* data, std::size_t size);
    void convertLongLine(unsigned char* buffer, std::size_t size);

    void startWorkers();
    void work();
    void convert(Slot& slot, std::optional<ChunkChain>& chain);

    const std::vector<Step>& steps_;
    File& source_;
    Sink& output_;
    const ReadProgress& progress_;
    std::uint64_t read_ = 0;   // bytes of the source read
    std::int64_t pieces_ = 0;  // pieces of the first line stage, of the chunks written
    Forward forward_;
    const std::size_t chunk_;
    const unsigned workerCount_;
    const bool helps_;       // this thread converts queued chunks while it waits
    const bool mayOutgrow_;  // a chunk's output may outgrow its room

    std::unique_ptr<unsigned char[]> memory_;
    std::vector<Slot> slots_;
    std::vector<unsigned char> carry_;  // the start of the line after a chunk's last LF
    bool atEnd_ = false;
    std::size_t oldest_ = 0;  // the slot written next
    std::size_t inFlight_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;  // a slot was queued, or stop
    std::condition_variable done_;  // a slot was converted
    std::deque<std::size_t> queue_;
    bool stop_ = false;
    bool started_ = false;
    std::vector<std::thread> workers_;    // none although started: submit() converts
    std::optional<ChunkChain> ownChain_;  // the chain of submit() without workers
};

ChunkConversion::ChunkConversion(const std::vector<Step>& steps, File& source, Sink& output,
                                 const ChunkPlan& plan, const ReadProgress& progress)
    : steps_(steps),
      source_(source),
      output_(output),
      progress_(progress),
      forward_(&output),
      chunk_(plan.chunkBytes),
      workerCount_(plan.workers),
      helps_(plan.workers < plan.threads),
      mayOutgrow_(plan.growth > plan.allowance),
      slots_(plan.inFlight) {
    // One block for all slots, each its chunk and then the room for its output; pages are
    // taken from the system only where bytes are written.
    const std::size_t room = chunk_ * plan.allowance;
    memory_ = std::make_unique_for_overwrite<unsigned char[]>(slots_.size() * (chunk_ + room));
    unsigned char* at = memory_.get();
    for (Slot& s : slots_) {
        s.input = at;
        s.output.place(at + chunk_, room);
        at += chunk_ + room;
    }
    carry_.reserve(chunk_);
}

ChunkConversion::~ChunkConversion() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

std::size_t ChunkConversion::read(unsigned char* buffer, std::size_t n) {
    const std::size_t got = source_.read(buffer, n);
    read_ += got;
    if (got > 0 && progress_) {
        progress_(read_);
    }
    return got;
}

std::int32_t ChunkConversion::run() {
    for (;;) {
        while (inFlight_ < slots_.size()) {
            unsigned char* const buffer = slots_[(oldest_ + inFlight_) % slots_.size()].input;
            std::size_t size = fill(buffer);
            if (size == 0) {
                break;
            }
            if (!atEnd_) {
                // A full buffer: the chunk ends after its last LF, the rest goes to the next one.
                const unsigned char* lf = findLastByte(buffer, size, '\n');
                if (lf == nullptr) {
                    while (inFlight_ > 0) {
                        writeOldest();
                    }
                    convertLongLine(buffer, size);
                    continue;
                }
                const auto end = static_cast<std::size_t>(lf - buffer) + 1;
                carry_.assign(buffer + end, buffer + size);
                size = end;
            }
            if (atEnd_ && inFlight_ == 0 && !started_) {
                // All that is left fits one chunk, and no thread has been started for it.
                convertHere(buffer, size);
                break;
            }
            submit(size);
        }
        if (inFlight_ == 0) {
            break;
        }
        writeOldest();
    }
    output_.finish();
    return static_cast<std::int32_t>(std::min<std::int64_t>(pieces_, INT32_MAX));
}

// The carried bytes, then the source until the buffer is full or the source ends.
std::size_t ChunkConversion::fill(unsigned char* buffer) {
    std::size_t used = carry_.size();
    if (used > 0) {
        std::memcpy(buffer, carry_.data(), used);
        carry_.clear();
    }
    while (used < chunk_ && !atEnd_) {
        const std::size_t got = read(buffer + used, chunk_ - used);
        atEnd_ = got == 0;
        used += got;
    }
    return used;
}

void ChunkConversion::submit(std::size_t size) {
    const std::size_t index = (oldest_ + inFlight_) % slots_.size();
    Slot& slot = slots_[index];
    ++inFlight_;
    startWorkers();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.size = size;
        slot.done = false;
        if (!workers_.empty()) {
            queue_.push_back(index);
        }
    }
    if (workers_.empty()) {
        convert(slot, ownChain_);
    } else {
        work_.notify_one();
    }
}

void ChunkConversion::writeOldest() {
    Slot& slot = slots_[oldest_];
    for (;;) {
        // While the oldest chunk is not converted, this thread converts the next queued one
        // when it converts too (only this thread queues, so the queue does not grow meanwhile).
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return slot.done || (helps_ && !queue_.empty()); });
            if (slot.done) {
                break;
            }
            index = queue_.front();
            queue_.pop_front();
        }
        convert(slots_[index], ownChain_);
    }
    oldest_ = (oldest_ + 1) % slots_.size();
    --inFlight_;
    if (slot.error) {
        std::rethrow_exception(std::exchange(slot.error, nullptr));
    }
    if (slot.overflowed) {
        convertHere(slot.input, slot.size);
    } else {
        pieces_ += slot.pieces;
        if (slot.output.size() > 0) {
            output_.write(slot.output.data(), slot.output.size());
        }
    }
}

void ChunkConversion::convertHere(const unsigned char* data, std::size_t size) {
    ConvertChain chain(steps_, forward_);
    chain.input().write(data, size);
    chain.input().finish();
    pieces_ += chain.firstLinePieces();
}

// A line that does not end within a chunk: buffer holds size bytes from its start, and the rest
// of it, up to and including its LF, is converted on this thread as it is read.
void ChunkConversion::convertLongLine(unsigned char* buffer, std::size_t size) {
    ConvertChain chain(steps_, forward_);
    chain.input().write(buffer, size);
    for (;;) {
        const std::size_t got = read(buffer, chunk_);
        if (got == 0) {
            atEnd_ = true;
            break;
        }
        const void* lf = std::memchr(buffer, '\n', got);
        if (lf != nullptr) {
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - buffer) + 1;
            chain.input().write(buffer, end);
            carry_.assign(buffer + end, buffer + got);
            break;
        }
        chain.input().write(buffer, got);
    }
    chain.input().finish();
    pieces_ += chain.firstLinePieces();
}

void ChunkConversion::startWorkers() {
    if (started_) {
        return;
    }
    started_ = true;
    try {
        for (unsigned i = 0; i < workerCount_; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for; with none, submit() converts on this thread.
    }
}

void ChunkConversion::work() {
    std::optional<ChunkChain> chain;
    for (;;) {
        std::size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) {
                return;
            }
            index = queue_.front();
            queue_.pop_front();
        }
        convert(slots_[index], chain);
        done_.notify_one();
    }
}

void ChunkConversion::convert(Slot& slot, std::optional<ChunkChain>& chain) {
    std::exception_ptr error;
    bool overflowed = false;
    std::int64_t pieces = 0;
    try {
        if (!chain) {
            chain.emplace(steps_);
        }
        // The chunk's bytes are needed again only to convert a chunk that outgrew its room.
        pieces = chain->convert(slot.input, slot.size, slot.output, !mayOutgrow_);
    } catch (const ChunkOutput::Overflow&) {
        chain.reset();  // left in the middle of the chunk
        overflowed = true;
    } catch (...) {
        chain.reset();
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    slot.overflowed = overflowed;
    slot.pieces = pieces;
    slot.error = error;
    slot.done = true;
}

}  // namespace

unsigned Parallelism::defaultThreads() {
    return std::clamp(usableProcessors(), 1u, 4u);
}

ChunkPlan planChunks(const std::vector<Step>& steps, const Parallelism& parallelism) {
    ChunkPlan plan;
    // The last text-mode write, or the CR the head gives each LF: twice the bytes at most.
    std::uint64_t growth = 2;
    for (const Step& s : steps) {
        const std::uint64_t g = growthOf(s);
        growth = g > kGrowthCap / growth ? kGrowthCap : growth * g;
    }
    plan.growth = growth;
    plan.allowance = std::min(growth, kMostAllowance);
    plan.chainBytes = chainBytes(steps);
    // Without a line stage the chain costs less than reading and writing its bytes, which only
    // this thread does: threads would only add the handing over.
    const bool lineStage =
        std::any_of(steps.begin(), steps.end(), [](const Step& s) { return isLineStep(s.kind); });
    if (parallelism.chunkBytes == 0 || !lineStage) {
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
                plan.workers = parallelism.processors > threads ? threads : threads - 1;
                plan.chunkBytes = chunk;
                plan.inFlight = inFlight;
                return plan;
            }
        }
    }
    return plan;
}

std::int32_t convertChunks(const std::vector<Step>& steps, File& source, Sink& output,
                           const ChunkPlan& plan, const ReadProgress& progress) {
    return ChunkConversion(steps, source, output, plan, progress).run();
}

}  // namespace quelfin
