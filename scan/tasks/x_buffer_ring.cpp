/*
 * Keeps every piece of the ring's state under lock_ and notifies changed_ after each change. Waits
 * run in kTaskWaitMs slices, so a stop or a missed notify is seen within one slice. A slot moves
 * from free to the producer, to filled, to one consumer, and then back to free. published_ counts
 * buffers, so each slot's Sequence orders buffers across slots. Release and FirstUnexamined use
 * that order to track the earliest buffer nobody examined.
 */
#include "scan/tasks/x_buffer_ring.h"

#include <chrono>

#include "core/tavro/memory/valloc.h"
#include "scan/tasks/x_task.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

X_BufferRing::~X_BufferRing() {
    for (Slot& s : slots_) vfree(s.Data);
}

void X_BufferRing::AddConsumer() {
    std::lock_guard<std::mutex> hold(lock_);
    ++consumers_;
}

uint32_t X_BufferRing::Consumers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return consumers_;
}

bool X_BufferRing::Allocate(uint32_t bufferSize, uint32_t slotBytes, uint32_t slots) {
    std::lock_guard<std::mutex> hold(lock_);
    if (bufferSize == 0 || slots == 0) return false;
    // Buffers per slot: slotBytes 1048576 with bufferSize 65536 gives 16, and a buffer larger than
    // slotBytes gives 1.
    const uint32_t room = slotBytes / bufferSize > 0 ? slotBytes / bufferSize : 1;
    // The block size passed to valloc is a 32-bit product, so a size above UINT32_MAX is refused
    // before any block is taken.
    if (static_cast<uint64_t>(room) * bufferSize > UINT32_MAX) return false;
    slots_.resize(slots);
    for (Slot& s : slots_) {
        s.Data = static_cast<uint8_t*>(valloc(room * bufferSize));
        if (!s.Data) {
            // If one block fails, every slot is freed and cleared; room_ and bufferSize_ keep
            // their earlier values.
            for (Slot& t : slots_) vfree(t.Data);
            slots_.clear();
            return false;
        }
        s.Tags.assign(room, 0);
    }
    room_ = room;
    bufferSize_ = bufferSize;
    // Slots join the free list only after every block was taken.
    for (Slot& s : slots_) free_.push_back(&s);
    return true;
}

bool X_BufferRing::WaitSlice(std::unique_lock<std::mutex>& hold) {
    return changed_.wait_for(hold, std::chrono::milliseconds(kTaskWaitMs)) ==
           std::cv_status::no_timeout;
}

X_BufferRing::Slot* X_BufferRing::AcquireFree(const std::function<bool()>& stopped, NoSlot* why) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // A stop wins over a free slot: nothing more is to be read.
        if (stopped()) {
            *why = NoSlot::Stopped;
            return nullptr;
        }
        if (consumers_ == 0) {
            *why = consumerFailed_ ? NoSlot::ConsumerFailed : NoSlot::NoConsumers;
            return nullptr;
        }
        if (!free_.empty()) {
            Slot* s = free_.front();
            free_.pop_front();
            s->Count = 0;
            return s;
        }
        // The consumers may be slow (a busy window, a long script): the
        // producer waits as long as one of them is there to take the slots.
        WaitSlice(hold);
    }
}

void X_BufferRing::Publish(Slot* slot) {
    std::lock_guard<std::mutex> hold(lock_);
    // With published_ at 40 and Count 16, the slot's Sequence becomes 40 and published_ becomes
    // 56.
    slot->Sequence = published_;
    published_ += slot->Count;
    if (slot->Count == 0)
        free_.push_back(slot);
    else
        filled_.push_back(slot);
    changed_.notify_all();
}

void X_BufferRing::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
}

X_BufferRing::Slot* X_BufferRing::TakeFilled(const std::function<bool()>& stopped) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (stopped()) return nullptr;
        if (!filled_.empty()) {
            Slot* s = filled_.front();
            filled_.pop_front();
            return s;
        }
        // A closed ring is checked only after the filled list, so slots published before Close are
        // still handed out.
        if (closed_) return nullptr;
        // A slow device is no reason to give up: the producer is still there.
        WaitSlice(hold);
    }
}

void X_BufferRing::Release(Slot* slot, uint32_t examined) {
    std::lock_guard<std::mutex> hold(lock_);
    if (examined < slot->Count) {
        // Sequence 40 with 5 of 16 buffers examined records sequence 45 with Tags[5]; only the
        // earliest such buffer over all releases is kept.
        const Unexamined first{slot->Sequence + examined, slot->Tags[examined]};
        if (!dropped_ || first.Sequence < firstDropped_.Sequence) firstDropped_ = first;
        dropped_ = true;
    }
    slot->Count = 0;
    free_.push_back(slot);
    changed_.notify_all();
}

void X_BufferRing::Leave(bool failed) {
    std::lock_guard<std::mutex> hold(lock_);
    if (consumers_ > 0) --consumers_;
    // Once one consumer has failed, the flag stays set, so AcquireFree reports ConsumerFailed.
    consumerFailed_ = consumerFailed_ || failed;
    changed_.notify_all();
}

void X_BufferRing::WaitUntilNoConsumers() {
    std::unique_lock<std::mutex> hold(lock_);
    while (consumers_ > 0) WaitSlice(hold);
}

bool X_BufferRing::FirstUnexamined(Unexamined& first) const {
    std::lock_guard<std::mutex> hold(lock_);
    bool any = dropped_;
    first = firstDropped_;
    // Published slots come out in order: the oldest left over is enough.
    if (!filled_.empty() && (!any || filled_.front()->Sequence < first.Sequence)) {
        first = {filled_.front()->Sequence, filled_.front()->Tags[0]};
        any = true;
    }
    return any;
}

void X_BufferRing::Wake() {
    std::lock_guard<std::mutex> hold(lock_);
    changed_.notify_all();
}

}  // namespace ZEMTA
