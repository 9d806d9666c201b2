/*
 * Manages one block on the process heap using two flags. The constructor gets the heap handle and
 * sets Valid, Alloc sets Allocated, and Free clears it, so each call checks both flags and refuses
 * any out-of-order request. A failing heap call is reported in a message box and gives false.
 * MoveTo hands over the block and its size, while each object keeps its own heap handle and Valid
 * flag.
 */
#include "core/tavro/strings/heap0.h"

#include "core/tavro/strings/msgbox.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::Strings {

namespace {
// Memory returns this when no block is held, so the answer cannot be taken for the null pointer
// that a failed allocation would give.
void* const kAllOnes = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
}

THeap0::THeap0() : Allocated(0), Valid(0), lpMemory(nullptr), hHeap(nullptr), SizeBytes(0) {
    hHeap = GetProcessHeap();
    if (hHeap != nullptr)
        Valid = 1;
    else
        MsgBox("THeap::THeap", "GetProcessHeap()=NULL", MB_ICONERROR);
}

THeap0::~THeap0() {
    if (Valid && Allocated) Free();
    Valid = 0;
}

bool THeap0::Alloc(uint32_t size) {
    if (Valid != 1 || Allocated != 0) return false;
    void* p = HeapAlloc(hHeap, 0, size);
    if (p == nullptr) {
        MsgBox("THeap::Alloc", "HeapAlloc(hHeap,NULL,Size)=NULL", MB_ICONERROR);
        return false;
    }
    lpMemory = p;
    Allocated = 1;
    SizeBytes = size;
    return true;
}

bool THeap0::ReAlloc(uint32_t newSize) {
    if (Valid != 1 || Allocated != 1) return false;
    void* p = HeapReAlloc(hHeap, 0, lpMemory, newSize);
    if (p == nullptr) {
        InfoBox(SystemErrorText(GetLastError()).c_str());
        return false;
    }
    lpMemory = p;
    SizeBytes = newSize;
    return true;
}

bool THeap0::Free() {
    if (Valid != 1 || Allocated != 1) return false;
    if (!HeapFree(hHeap, 0, lpMemory)) {
        MsgBox("THeap::Free", "HeapFree(hHeap,NULL,lpMemory)=NULL", MB_ICONERROR);
        return false;
    }
    Allocated = 0;
    lpMemory = nullptr;
    return true;
}

void* THeap0::Memory() const { return IsAllocated() ? lpMemory : kAllOnes; }

uint32_t THeap0::Size() const { return IsAllocated() ? SizeBytes : 0xFFFFFFFFu; }

// Allocated is copied as it is, so handing over from an object with no block leaves other without
// one. Valid is not handed over, so other reports the block only if its own constructor obtained
// the heap.
void THeap0::MoveTo(THeap0& other) {
    other.Allocated = Allocated;
    other.lpMemory = lpMemory;
    other.SizeBytes = SizeBytes;
    Allocated = 0;
    lpMemory = nullptr;
    SizeBytes = 0;
}

}  // namespace TAVRO::System::Strings
