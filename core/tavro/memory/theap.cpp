/*
 * Manages one block taken from the process heap. HeapState records whether the heap handle was
 * obtained, and MemoryState records whether a block is held. Alloc needs the heap and no held
 * block. Size, Memory, String and CopyFrom need both, and Free drops the block so that Alloc can
 * run again. Refused calls return a sentinel or false, and failed Windows calls are recorded
 * through Err with the handle, size or pointer involved.
 */
#include "core/tavro/memory/theap.h"

#include <cstring>

#include "platform/win32/win32.h"

namespace TAVRO::System::Memory {

namespace {
// All-ones address returned by Memory and String when they refuse, so a refusal differs from a
// null block.
void* const kAllOnes = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
}

THeap::THeap() {
    HeapState.SetMessages("Внутренняя ошибка", "Куча не создана");
    MemoryState.SetMessages("Память уже выделена", "Память не выделена");
    // The shared process heap is used and never created, so neither Free nor the destructor
    // destroys it.
    hHeap = GetProcessHeap();
    if (hHeap != nullptr) {
        HeapState.Flag = 1;
        return;
    }
    // The last-error code is saved before AddNumber and restored before Write, so the code in
    // force at Write is still the one GetProcessHeap left.
    const DWORD code = GetLastError();
    Err.AddNumber("MAX_HEAP", 0);
    SetLastError(code);
    Err.Write("THeap::THeap", "GetProcessHeap())=NULL");
}

THeap::~THeap() {
    if (MemoryState.Flag) Free();
    HeapState.Flag = 0;
}

bool THeap::Alloc(uint32_t size) {
    if (!HeapState.CheckSet("THeap::Alloc") || !MemoryState.CheckNotSet("THeap::Alloc"))
        return false;
    void* p = HeapAlloc(hHeap, 0, size);
    if (p == nullptr) {
        const DWORD code = GetLastError();
        Err.AddHexPointer("hHeap", hHeap);
        Err.AddNumber("Size", static_cast<int32_t>(size));
        SetLastError(code);
        Err.Write("THeap::Alloc", "HeapAlloc(hHeap,NULL,Size)=NULL");
        return false;
    }
    lpMemory = p;
    SizeBytes = size;
    MemoryState.Flag = 1;
    return true;
}

uint32_t THeap::Size() {
    if (!HeapState.CheckSet("THeap::Size") || !MemoryState.CheckSet("THeap::Size"))
        return 0xFFFFFFFFu;
    return SizeBytes;
}

void* THeap::Memory() {
    if (!HeapState.CheckSet("THeap::Memory") || !MemoryState.CheckSet("THeap::Memory"))
        return kAllOnes;
    return lpMemory;
}

char* THeap::String() {
    if (!HeapState.CheckSet("THeap::String") || !MemoryState.CheckSet("THeap::String"))
        return static_cast<char*>(kAllOnes);
    return static_cast<char*>(lpMemory);
}

bool THeap::CopyFrom(const void* source, uint32_t count, uint32_t srcOffset, uint32_t dstOffset) {
    if (!HeapState.CheckSet("THeap::CopyFrom") || !MemoryState.CheckSet("THeap::CopyFrom"))
        return false;
    // The copy must stay inside the buffer; checked without overflow.
    if (static_cast<uint64_t>(dstOffset) + count > SizeBytes) return false;
    // A zero count succeeds even with a null source once the range check passes. For example, with
    // SizeBytes 16 and dstOffset 10, a count of 6 ends at 16 and passes, while 7 is refused.
    if (count == 0) return true;
    if (source == nullptr) return false;
    std::memmove(static_cast<uint8_t*>(lpMemory) + dstOffset,
                 static_cast<const uint8_t*>(source) + srcOffset, count);
    return true;
}

bool THeap::Free() {
    // This is checked before the logging checks, so a second Free, or the destructor's call on an
    // empty object, leaves no record.
    if (MemoryState.Flag != 1) return false;
    if (!HeapState.CheckSet("THeap::Free") || !MemoryState.CheckSet("THeap::Free")) return false;
    if (!HeapFree(hHeap, 0, lpMemory)) {
        const DWORD code = GetLastError();
        Err.AddHexPointer("hHeap", hHeap);
        Err.AddHexPointer("lpMemory", lpMemory);
        SetLastError(code);
        Err.Write("THeap::Free", "HeapFree(hHeap,NULL,lpMemory)=NULL");
        return false;
    }
    MemoryState.Flag = 0;
    lpMemory = nullptr;
    return true;
}

}  // namespace TAVRO::System::Memory
