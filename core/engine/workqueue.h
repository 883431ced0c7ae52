#pragma once
// The scheduler's bounded, ordered work queue: a ring of slots, each the raw bytes of one chunk
// and the room for its output. The one thread that reads fills the slot after the newest and
// queues it; workers convert queued slots, each with a converter of its own; the reading thread
// takes the slots back oldest first, so that the outputs are written in the order of the source.
// While it waits for the oldest, the reading thread converts queued slots itself when asked to.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sink.h"

namespace quelfin {

// A chunk's output in a room of a fixed size. What does not fit is not kept: the output is then
// outgrown, and the chunk has to be converted another way.
class ChunkOutput : public Sink {
public:
    void place(unsigned char* room, std::size_t size) {
        room_ = room;
        size_ = size;
    }
    void clear() {
        used_ = 0;
        outgrown_ = false;
    }
    void write(const unsigned char* data, std::size_t n) override {
        if (outgrown_ || n > size_ - used_) {
            outgrown_ = true;
            return;
        }
        std::memcpy(room_ + used_, data, n);
        used_ += n;
    }
    void finish() override {}
    bool outgrown() const { return outgrown_; }
    const unsigned char* data() const { return room_; }
    std::size_t size() const { return used_; }

private:
    unsigned char* room_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    bool outgrown_ = false;
};

// One chunk between being read and being written: its raw bytes and, once converted, its output,
// the pieces of its first line stage, or the failure that ended its conversion.
struct ChunkSlot {
    unsigned char* input = nullptr;
    std::size_t size = 0;
    ChunkOutput output;  // outgrown: converted again by the reading thread
    std::int64_t pieces = 0;
    std::exception_ptr error;
    bool done = false;  // guarded by the queue's mutex
};

// Converts slots on one thread (a worker's, or the reading thread's).
class SlotConverter {
public:
    virtual ~SlotConverter() = default;
    // Converts slot.input[0..slot.size) into slot.output and sets slot.pieces, or slot.error on
    // a failure. Throws nothing.
    virtual void convert(ChunkSlot& slot) = 0;
};

class OrderedWorkQueue {
public:
    using MakeConverter = std::function<std::unique_ptr<SlotConverter>()>;

    // slots of inputBytes of input and outputBytes of output room each, in one block whose pages
    // the system provides only where bytes are written; up to workers threads (started at the
    // first submit). With callerHelps, the reading thread converts queued slots while it waits.
    OrderedWorkQueue(std::size_t slots, std::size_t inputBytes, std::size_t outputBytes,
                     unsigned workers, bool callerHelps, MakeConverter makeConverter);
    OrderedWorkQueue(const OrderedWorkQueue&) = delete;
    OrderedWorkQueue& operator=(const OrderedWorkQueue&) = delete;
    // Lets each worker end the slot it is on, drops the queued ones and joins the threads.
    ~OrderedWorkQueue();

    bool empty() const { return inFlight_ == 0; }
    bool full() const { return inFlight_ == slots_.size(); }
    // Whether a slot was ever submitted (and the workers started).
    bool started() const { return started_; }

    // The input room of the slot queued next; only while the queue is not full.
    unsigned char* nextInput() { return slots_[(oldest_ + inFlight_) % slots_.size()].input; }
    // Queues that slot with size bytes of input. Where no worker could be started, it is
    // converted at once on this thread.
    void submit(std::size_t size);
    // Waits until the oldest slot is converted and takes it out of the queue; it stays as it is
    // until the next submit. Only while the queue is not empty.
    ChunkSlot& takeOldest();

private:
    void startWorkers();
    void work();
    void convertHere(ChunkSlot& slot);
    void markDone(ChunkSlot& slot);

    const unsigned workerCount_;
    const bool helps_;
    const MakeConverter makeConverter_;
    std::unique_ptr<unsigned char[]> memory_;
    std::vector<ChunkSlot> slots_;
    std::size_t oldest_ = 0;  // the slot taken next
    std::size_t inFlight_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;  // a slot was queued, or stop
    std::condition_variable done_;  // a slot was converted
    std::deque<std::size_t> queue_;
    bool stop_ = false;
    bool started_ = false;
    std::vector<std::thread> workers_;             // none although started: submit() converts
    std::unique_ptr<SlotConverter> ownConverter_;  // the reading thread's, made when needed
};

}  // namespace quelfin
