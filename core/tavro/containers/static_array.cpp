/*
 * The block behind TStaticArray and every tree built on it. Reset sets the element and growth
 * sizes and takes a first block. Append copies one element in after Reserve has made room, and
 * Reserve grows the block by whole growth steps through vrealloc. At turns a 1-based index into a
 * byte offset, and Release frees the block and zeroes the counts.
 */
#include "core/tavro/containers/static_array.h"

#include <cstring>
#include <vector>

#include "core/tavro/memory/valloc.h"

namespace TAVRO::System::SpecialMemoryStructures {

namespace mem = TAVRO::System::Memory;

// Copying is deleted, so only one array ever owns a given block and it is freed once.
TStaticArray::~TStaticArray() { Release(); }

// ElementSize and GrowthStep are kept, so a later Reserve can grow a fresh block from nothing.
void TStaticArray::Release() {
    if (Data != nullptr) mem::vfree(Data);
    Data = nullptr;
    Capacity = 0;
    Count = 0;
    LastIndex = 0;
}

bool TStaticArray::Reset(uint32_t capacity, uint32_t elementSize, uint32_t growthStep) {
    // Any old block goes first, so a failed allocation below leaves an empty array and never a
    // stale block.
    Release();
    ElementSize = elementSize;
    GrowthStep = growthStep;
    if (capacity == 0) return true;
    // The capacity is in bytes, not elements.
    Data = static_cast<uint8_t*>(mem::valloc(capacity));
    if (Data == nullptr) return false;
    Capacity = capacity;
    return true;
}

bool TStaticArray::Reserve(uint32_t extra) {
    if (ElementSize == 0) return false;
    // Checked by subtraction, so Count + extra cannot wrap past kMaxCount.
    if (extra > kMaxCount - Count) return false;
    // 64-bit sums: a count near the 32-bit limit must not wrap into "fits".
    const uint64_t need = (static_cast<uint64_t>(Count) + extra) * ElementSize;
    // A null Data forces an allocation even when the capacity would cover the need.
    if (need <= Capacity && Data != nullptr) return true;
    if (GrowthStep == 0) return false;
    const uint64_t missing = need - Capacity;
    // The missing bytes are rounded up to whole steps. With 64-byte elements, Count 1024 and
    // Capacity 0x10000, the need is 65600 bytes, so 64 bytes are missing, one step is taken, and
    // the new capacity is 0x20000.
    const uint64_t steps = (missing + GrowthStep - 1) / GrowthStep;
    const uint64_t newCapacity = Capacity + steps * GrowthStep;
    if (newCapacity > 0xFFFFFFFFull) return false;
    void* grown = mem::vrealloc(Data, static_cast<uint32_t>(newCapacity));
    if (grown == nullptr) return false;  // the old block stays valid and full
    Data = static_cast<uint8_t*>(grown);
    Capacity = static_cast<uint32_t>(newCapacity);
    return true;
}

uint32_t TStaticArray::Append(const void* element) {
    if (element == nullptr) return 0;
    // An element copied from the array itself must be read before the block moves.
    const auto* src = static_cast<const uint8_t*>(element);
    std::vector<uint8_t> copy;
    if (Data != nullptr && src >= Data && src < Data + Capacity) {
        copy.assign(src, src + ElementSize);
        src = copy.data();
    }
    if (!Reserve(1)) return 0;
    std::memcpy(Data + static_cast<size_t>(Count) * ElementSize, src, ElementSize);
    ++Count;
    LastIndex = Count;
    return LastIndex;
}

void* TStaticArray::At(uint32_t index) const {
    if (Data == nullptr || index == 0 || index > Count) return nullptr;
    return Data + static_cast<size_t>(index - 1) * ElementSize;
}

}  // namespace TAVRO::System::SpecialMemoryStructures
