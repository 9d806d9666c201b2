// The hand-over between a producer task and its consumers: a ring of slots,
// each a batch of buffers of one size with a tag per buffer. The producer
// fills a free slot and publishes it; each published slot goes to exactly
// one consumer, in the order published, and comes back free when that
// consumer is done with it. Moving batches instead of single buffers lets
// the producer read large pieces and wakes each side once per batch.
//
// Thread rules: every member is guarded by the ring's lock. A slot's
// buffers and tags belong to the producer between AcquireFree and Publish,
// and to one consumer between TakeFilled and Release; nobody else touches
// them then. Every wait ends when its caller's `stopped` says so; Wake
// makes the waiters look at once, so whoever sets a stop flag calls Wake
// afterwards.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace ZEMTA {

class X_BufferRing {
public:
    struct Slot {
        uint8_t* Data = nullptr;     // Room() buffers of BufferSize() bytes (valloc)
        std::vector<uint64_t> Tags;  // Room() entries
        uint32_t Count = 0;          // buffers filled
        uint64_t Sequence = 0;       // buffers published before this slot's first
    };
    // The first buffer that no consumer examined, in the order published.
    struct Unexamined {
        uint64_t Sequence = 0;
        uint64_t Tag = 0;
    };
    // Why AcquireFree gave no slot: told to stop; no consumer is left; or
    // none is left and one of them failed (and has said why).
    enum class NoSlot { Stopped, NoConsumers, ConsumerFailed };

    X_BufferRing() = default;
    ~X_BufferRing();
    X_BufferRing(const X_BufferRing&) = delete;
    X_BufferRing& operator=(const X_BufferRing&) = delete;

    // Consumers are counted before any thread runs.
    void AddConsumer();
    uint32_t Consumers() const;
    // Takes the blocks: `slots` slots of buffers of `bufferSize` bytes, as
    // many buffers per slot as fit `slotBytes` (at least one). False when a
    // block cannot be had; the ring then has no slot.
    bool Allocate(uint32_t bufferSize, uint32_t slotBytes, uint32_t slots);
    uint32_t Room() const { return room_; }
    uint32_t BufferSize() const { return bufferSize_; }

    // Producer: a free slot with Count 0; null when `stopped` holds or no
    // consumer is left (why in `why`).
    Slot* AcquireFree(const std::function<bool()>& stopped, NoSlot* why);
    // Hands a filled slot on; a slot with Count 0 goes back to the free ones.
    void Publish(Slot* slot);
    // Nothing more will be published: consumers take what is left, then end.
    void Close();

    // Consumer: the oldest published slot; null when `stopped` holds, or when
    // the producer has closed the ring and nothing is left.
    Slot* TakeFilled(const std::function<bool()>& stopped);
    // Gives a taken slot back; `examined` of its buffers (the first ones)
    // were gone through.
    void Release(Slot* slot, uint32_t examined);
    // A consumer has ended (`failed`: with a failure of its own); it takes
    // nothing more.
    void Leave(bool failed = false);
    // Waits until every consumer has left.
    void WaitUntilNoConsumers();

    // The waiters look at their stop conditions again.
    void Wake();
    // Once every consumer has left: the first buffer published but not
    // examined (a stop drops what was not gone through); false when every
    // published buffer was examined.
    bool FirstUnexamined(Unexamined& first) const;

private:
    // One wait slice: a missed wake-up costs at most this long.
    bool WaitSlice(std::unique_lock<std::mutex>& hold);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::deque<Slot*> free_;
    std::deque<Slot*> filled_;
    uint32_t room_ = 0;
    uint32_t bufferSize_ = 0;
    uint32_t consumers_ = 0;
    bool consumerFailed_ = false;
    bool closed_ = false;
    uint64_t published_ = 0;
    bool dropped_ = false;
    Unexamined firstDropped_;
};

}  // namespace ZEMTA
