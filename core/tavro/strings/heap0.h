// One block on the process heap: the storage of TStr and the library's
// scratch buffers.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace TAVRO::System::Strings {

class THeap0 {
public:
    THeap0();
    ~THeap0();
    THeap0(const THeap0&) = delete;
    THeap0& operator=(const THeap0&) = delete;

    // Refused (false, no box) unless the heap was obtained and no block is held.
    bool Alloc(uint32_t size);
    // Refused (false, no box) unless a block is held. A failed resize keeps
    // the old block and its size.
    bool ReAlloc(uint32_t newSize);
    // Refused (false, no box) unless a block is held.
    bool Free();
    // The block, or the all-ones pointer when none is held.
    void* Memory() const;
    // The requested size, or 0xFFFFFFFF when no block is held.
    uint32_t Size() const;

    // The pair of flags of the data model, for the owners that test them.
    bool IsAllocated() const { return Valid && Allocated; }

    // Hands the block over to `other` (which must hold none); used by the
    // string's move operations.
    void MoveTo(THeap0& other);

    uint8_t Allocated;
    uint8_t Valid;
    void* lpMemory;
    HANDLE hHeap;
    uint32_t SizeBytes;
};

}  // namespace TAVRO::System::Strings
