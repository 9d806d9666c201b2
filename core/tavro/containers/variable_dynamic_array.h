// A growable byte pool in one block of the page allocator. Texts are stored
// with their NUL and handed out as PoolRef {offset, length}; a pointer into
// the pool stays valid only until the next append, which may move the block.
#pragma once

#include <cstdint>

#include "core/tavro/containers/pool_ref.h"
#include "core/tavro/strings/tstr.h"

namespace TAVRO::System::SpecialMemoryStructures {

class TVariableDynamicArray {
public:
    TVariableDynamicArray() = default;
    ~TVariableDynamicArray();
    TVariableDynamicArray(const TVariableDynamicArray&) = delete;
    TVariableDynamicArray& operator=(const TVariableDynamicArray&) = delete;

    // Copies n bytes behind the used part: {old used, n}. {0, 0} for n = 0
    // and when the pool cannot grow; a failed growth keeps every byte stored
    // before, so earlier references stay valid.
    PoolRef Append(const void* bytes, uint32_t n);
    // The text with its terminating NUL; the empty text gives {0, 0}.
    PoolRef AppendStr(Strings::TStr text);
    // Replaces the contents by the whole file (capacity and used become its
    // size). False, with the pool empty, when it cannot be opened or read.
    bool LoadFromFile(const char* path);

    // The NUL-terminated text that `ref` names, or "" when the reference
    // does not lie inside the used part or no NUL ends it there.
    const char* TextAt(PoolRef ref) const;

    // Replaces the block by a zeroed one of `capacity` bytes, nothing used.
    // False (and no block) when the block cannot be had.
    bool Reset(uint32_t capacity);
    // Frees the block: no block, capacity and used 0.
    void Release();

    uint8_t* Data = nullptr;
    uint32_t Capacity = 0;
    uint32_t Used = 0;
    uint32_t GrowthStep = 4096;
};

}  // namespace TAVRO::System::SpecialMemoryStructures

using TAVRO::System::SpecialMemoryStructures::TVariableDynamicArray;
