/*
 * Passes slot indexes from the reading thread to the workers through queue_ and gets finished
 * slots back through their done flags, both under mutex_. The ring position (oldest_, inFlight_)
 * belongs to the reading thread alone and needs no lock. Conversion runs outside the lock, so
 * slots convert in parallel and may finish in any order, while takeOldest() waits for one
 * particular slot.
 */
#include "engine/workqueue.h"

#include <system_error>

namespace quelfin {

OrderedWorkQueue::OrderedWorkQueue(std::size_t slots, std::size_t inputBytes,
                                   std::size_t outputBytes, unsigned workers, bool callerHelps,
                                   MakeConverter makeConverter)
    : workerCount_(workers),
      helps_(callerHelps),
      makeConverter_(std::move(makeConverter)),
      slots_(slots) {
    memory_ = std::make_unique_for_overwrite<unsigned char[]>(slots * (inputBytes + outputBytes));
    unsigned char* at = memory_.get();
    for (ChunkSlot& s : slots_) {
        s.input = at;
        s.output.place(at + inputBytes, outputBytes);
        at += inputBytes + outputBytes;
    }
}

OrderedWorkQueue::~OrderedWorkQueue() {
    {
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the wakeup.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

void OrderedWorkQueue::markDone(ChunkSlot& slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.done = true;
}

void OrderedWorkQueue::convertHere(ChunkSlot& slot) {
    if (!ownConverter_) {
        ownConverter_ = makeConverter_();
    }
    ownConverter_->convert(slot);
    markDone(slot);
}

void OrderedWorkQueue::submit(std::size_t size) {
    // Wraps around the ring: with 4 slots, oldest_ 3 and 2 in flight, the next is slot 1.
    const std::size_t index = (oldest_ + inFlight_) % slots_.size();
    ChunkSlot& slot = slots_[index];
    ++inFlight_;
    startWorkers();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.size = size;
        // Cleared before the index is queued; a flag left from the slot's last round would let
        // takeOldest() return it unconverted.
        slot.done = false;
        if (!workers_.empty()) {
            queue_.push_back(index);
        }
    }
    if (workers_.empty()) {
        convertHere(slot);
    } else {
        work_.notify_one();
    }
}

ChunkSlot& OrderedWorkQueue::takeOldest() {
    ChunkSlot& slot = slots_[oldest_];
    for (;;) {
        // While the oldest slot is not converted, this thread converts the next queued one when
        // it helps (only this thread queues, so the queue does not grow meanwhile).
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Slots are queued in ring order, so if the oldest is still queued it is at the front;
            // otherwise a worker has it and this thread helps with a later one.
            done_.wait(lock, [&] { return slot.done || (helps_ && !queue_.empty()); });
            if (slot.done) {
                break;
            }
            index = queue_.front();
            queue_.pop_front();
        }
        convertHere(slots_[index]);
    }
    oldest_ = (oldest_ + 1) % slots_.size();
    --inFlight_;
    return slot;
}

void OrderedWorkQueue::startWorkers() {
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

void OrderedWorkQueue::work() {
    std::unique_ptr<SlotConverter> converter;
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
        // Made at the first slot, so a thread that never gets one makes no converter.
        if (!converter) {
            converter = makeConverter_();
        }
        converter->convert(slots_[index]);
        markDone(slots_[index]);
        // One is enough, as only the reading thread waits on done_.
        done_.notify_one();
    }
}

}  // namespace quelfin
