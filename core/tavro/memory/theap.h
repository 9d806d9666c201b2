// A logged heap buffer: its state lives in two selectors, and every refused
// or failed call leaves a record in "~error.log" and calls TErrHook.
#pragma once

#include <cstdint>

#include "core/tavro/errors/terr.h"
#include "core/tavro/errors/tselector.h"
#include "platform/win32/types.h"

namespace TAVRO::System::Memory {

using TAVRO::System::Checking::TSelector;
using TAVRO::System::ErrorHandling::TErr;
using TAVRO::System::Strings::TStr;

class THeap {
public:
    THeap();  // takes the process heap; allocates nothing
    ~THeap();
    THeap(const THeap&) = delete;
    THeap& operator=(const THeap&) = delete;

    // Refused when the heap was not obtained or a block is held.
    bool Alloc(uint32_t size);
    // 0xFFFFFFFF (logged) when no block is held.
    uint32_t Size();
    // The all-ones pointer (logged) when no block is held.
    void* Memory();
    char* String();
    // Copies count bytes from source + srcOffset to the buffer at dstOffset;
    // refused (false) when the copy would not stay inside the buffer.
    bool CopyFrom(const void* source, uint32_t count, uint32_t srcOffset, uint32_t dstOffset);
    // False without a record when no block is held.
    bool Free();

    TSelector HeapState;
    HANDLE hHeap = nullptr;
    TErr Err;
    uint32_t SizeBytes = 0;
    void* lpMemory = nullptr;
    TSelector MemoryState;
};

}  // namespace TAVRO::System::Memory
