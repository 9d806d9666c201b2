// The process heap over malloc, virtual memory over mmap.
#include "platform/win32/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/internal.h"

namespace {

// Every block carries its size in front, so HeapSize answers the size asked
// for and a pointer that is not a live block is recognised.
struct alignas(16) BlockHeader {
    // The size the caller asked for, without the header; HeapReAlloc with
    // HEAP_REALLOC_IN_PLACE_ONLY may lower it without moving the block.
    size_t size;
    // Holds kLiveMagic while the block is allocated and kFreedMagic once HeapFree has run, so
    // IsLive refuses a pointer whose header does not carry the live value.
    uint64_t magic;
};
constexpr uint64_t kLiveMagic = 0x5452564850414548ull;
constexpr uint64_t kFreedMagic = 0x4445455246504548ull;

// Not a multiple of four, so it never equals a handle of the handle table.
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x50002));

// Steps back from the caller's pointer to the header Allocate placed just before it; the alignas
// makes sizeof(BlockHeader) a multiple of 16, so the data keeps malloc's alignment up to 16 bytes.
BlockHeader* HeaderOf(LPCVOID block) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                          sizeof(BlockHeader));
}

// A null block is never live, which HeapReAlloc turns into ERROR_INVALID_PARAMETER; only a
// non-null pointer's header is read.
bool IsLive(LPCVOID block) { return block != nullptr && HeaderOf(block)->magic == kLiveMagic; }

void* Allocate(size_t bytes, bool zero) {
    // Keeps the header addition from wrapping: a request within sizeof(BlockHeader) of SIZE_MAX
    // would otherwise ask malloc for a tiny block.
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    // calloc serves HEAP_ZERO_MEMORY, so the data starts zeroed; the header fields are written
    // right after either way.
    void* raw = zero ? std::calloc(1, sizeof(BlockHeader) + bytes)
                     : std::malloc(sizeof(BlockHeader) + bytes);
    if (raw == nullptr) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = bytes;
    header->magic = kLiveMagic;
    // The caller gets the address just past the header; HeaderOf reverses this step.
    return header + 1;
}

}  // namespace

// A fixed value; the heap functions only check that a heap handle is non-null, so any non-null
// handle is accepted.
HANDLE GetProcessHeap() { return kProcessHeap; }

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (hHeap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An injected failure from hooks.h is taken before allocating, and both it and a real malloc
    // failure report ERROR_NOT_ENOUGH_MEMORY.
    void* block =
        win32::detail::TakeHeapFailure() ? nullptr : Allocate(dwBytes, dwFlags & HEAP_ZERO_MEMORY);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    // A null pointer or one whose header lacks the live marker is refused before anything is
    // changed.
    if (hHeap == nullptr || !IsLive(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BlockHeader* header = HeaderOf(lpMem);
    const size_t oldSize = header->size;
    // The injected failure and the size overflow are checked first, so on failure the old block
    // and its recorded size stay as they were.
    if (win32::detail::TakeHeapFailure() || dwBytes > SIZE_MAX - sizeof(BlockHeader)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // In-place mode never moves the block and can only keep or lower the recorded size: a 100-byte
    // block asked for 40 now reports 40, while asking for 120 fails.
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
        if (dwBytes > oldSize) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        header->size = dwBytes;
        return lpMem;
    }
    // realloc moves the header together with the data, so the live marker carries over; on failure
    // the old block is left untouched.
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + dwBytes));
    if (moved == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    moved->size = dwBytes;
    char* data = reinterpret_cast<char*>(moved + 1);
    // Only the bytes past the old recorded size are zeroed: growing from 40 to 100 bytes clears
    // bytes 40 to 99.
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > oldSize)
        std::memset(data + oldSize, 0, dwBytes - oldSize);
    return data;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    // Freeing null succeeds without checking the heap handle.
    if (lpMem == nullptr) return TRUE;
    if (hHeap == nullptr || !IsLive(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BlockHeader* header = HeaderOf(lpMem);
    // The marker changes before free so the header no longer reads as live.
    header->magic = kFreedMagic;
    std::free(header);
    return TRUE;
}

// --- Virtual memory --------------------------------------------------------------

namespace {

// Reservations are sized and aligned to this 64 KiB unit.
constexpr size_t kGranularity = 65536;

size_t PageSize() {
    // Queried once and cached; every page index in a Reservation is counted in these units.
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Bookkeeping for one mapped range, keyed in Reservations() by its base address.
struct Reservation {
    size_t size = 0;
    // One entry per page from the base: VirtualAlloc stores the PAGE_* value on commit and
    // VirtualFree resets it to 0.
    std::vector<DWORD> pages;  // the protection of each page; 0 = not committed
};

// Guards Reservations() and the mapping changes made with it; VirtualAlloc and VirtualFree hold it
// for their whole update.
std::mutex g_virtualMutex;
std::map<uintptr_t, Reservation>& Reservations() {
    // Allocated and never deleted, so the map remains usable during static destruction.
    static auto* map = new std::map<uintptr_t, Reservation>();
    return *map;
}

// Only the six PAGE_* values listed map to mmap protections; any other or combined value returns
// false, and VirtualAlloc fails with ERROR_INVALID_PARAMETER.
bool ProtectionFlags(DWORD protect, int* prot) {
    switch (protect) {
        case PAGE_NOACCESS:
            *prot = PROT_NONE;
            return true;
        case PAGE_READONLY:
            *prot = PROT_READ;
            return true;
        case PAGE_READWRITE:
            *prot = PROT_READ | PROT_WRITE;
            return true;
        case PAGE_EXECUTE:
            *prot = PROT_EXEC;
            return true;
        case PAGE_EXECUTE_READ:
            *prot = PROT_READ | PROT_EXEC;
            return true;
        case PAGE_EXECUTE_READWRITE:
            *prot = PROT_READ | PROT_WRITE | PROT_EXEC;
            return true;
        default:
            return false;
    }
}

// The reservation holding [address, address + size), with the page range.
Reservation* Containing(uintptr_t address, size_t size, uintptr_t* base, size_t* firstPage,
                        size_t* pageCount) {
    auto& map = Reservations();
    // upper_bound then one step back gives the reservation with the largest base not above
    // address: with bases 0x10000 and 0x30000, address 0x31000 selects 0x30000.
    auto it = map.upper_bound(address);
    if (it == map.begin()) return nullptr;
    --it;
    // The start must also fall inside that reservation's length.
    if (address < it->first || address - it->first >= it->second.size) return nullptr;
    const size_t page = PageSize();
    // The range widens to whole pages, start rounded down and end rounded up: with 4096-byte
    // pages, base+0x1800 and size 0x1000 give firstPage 1 and pageCount 2.
    uintptr_t start = address & ~(page - 1);
    uintptr_t end = address + size;
    // An end that wraps around the address space is refused before rounding.
    if (end < address) return nullptr;
    end = (end + page - 1) & ~(page - 1);
    // The rounded range must stay within this reservation, so one call never spans two.
    if (end > it->first + it->second.size) return nullptr;
    *base = it->first;
    *firstPage = (start - it->first) / page;
    *pageCount = (end - start) / page;
    return &it->second;
}

LPVOID Reserve(LPVOID wanted, size_t size) {
    // Sizes round up to 64 KiB: 1 byte becomes 65536 and 65537 becomes 131072; a zero size or a
    // rounding that wraps fails.
    const size_t length = (size + kGranularity - 1) & ~(kGranularity - 1);
    if (length == 0 || length < size) return nullptr;
    void* base = nullptr;
    if (wanted != nullptr) {
        // A requested address rounds down to the granularity, and MAP_FIXED_NOREPLACE fails
        // instead of replacing an existing mapping, which VirtualAlloc reports as
        // ERROR_INVALID_ADDRESS.
        uintptr_t at = reinterpret_cast<uintptr_t>(wanted) & ~(kGranularity - 1);
        base = ::mmap(reinterpret_cast<void*>(at), length, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (base == MAP_FAILED) return nullptr;
    } else {
        // Reservations start on the allocation granularity, as the callers expect.
        void* raw = ::mmap(nullptr, length + kGranularity, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        // The spare unit is split into a head and a tail that are unmapped: raw at 0x7f0000003000
        // gives start 0x7f0000010000, head 0xd000 and tail 0x3000.
        uintptr_t start =
            (reinterpret_cast<uintptr_t>(raw) + kGranularity - 1) & ~(kGranularity - 1);
        size_t head = start - reinterpret_cast<uintptr_t>(raw);
        if (head) ::munmap(raw, head);
        size_t tail = kGranularity - head;
        if (tail) ::munmap(reinterpret_cast<void*>(start + length), tail);
        base = reinterpret_cast<void*>(start);
    }
    Reservation reservation;
    reservation.size = length;
    // Every page starts uncommitted and stays PROT_NONE until a commit.
    reservation.pages.assign(length / PageSize(), 0);
    Reservations()[reinterpret_cast<uintptr_t>(base)] = std::move(reservation);
    return base;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    int prot = 0;
    // Accepts only MEM_RESERVE, MEM_COMMIT or both, with a nonzero size and one of the six
    // protections.
    if (dwSize == 0 || !ProtectionFlags(flProtect, &prot) ||
        (flAllocationType & (MEM_RESERVE | MEM_COMMIT)) == 0 ||
        (flAllocationType & ~static_cast<DWORD>(MEM_RESERVE | MEM_COMMIT)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (win32::detail::TakeVirtualFailure()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    // A commit without an address reserves first, so MEM_COMMIT alone with a null address acts as
    // reserve plus commit.
    bool reserve = (flAllocationType & MEM_RESERVE) || lpAddress == nullptr;
    LPVOID address = lpAddress;
    if (reserve) {
        address = Reserve(lpAddress, dwSize);
        if (address == nullptr) {
            // With a requested address the failure is reported as ERROR_INVALID_ADDRESS; without
            // one, as lack of memory.
            SetLastError(lpAddress ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (!(flAllocationType & MEM_COMMIT)) return address;
    }
    uintptr_t base = 0;
    size_t first = 0, count = 0;
    Reservation* reservation =
        Containing(reinterpret_cast<uintptr_t>(address), dwSize, &base, &first, &count);
    if (reservation == nullptr) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    void* start = reinterpret_cast<void*>(base + first * PageSize());
    // mprotect performs the commit, and untouched anonymous pages read as zero; on failure the
    // page entries keep their old values.
    if (::mprotect(start, count * PageSize(), prot) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Committing pages that are already committed just records the new protection.
    for (size_t i = 0; i < count; ++i) reservation->pages[first + i] = flProtect;
    // A fresh reservation returns its base; a commit inside an existing one returns the
    // page-aligned start, so committing at base+0x1800 returns base+0x1000.
    return reserve ? address : start;
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    auto& map = Reservations();
    const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
    // Release needs the exact base and a size of 0; the whole mapping and its bookkeeping go.
    if (dwFreeType == MEM_RELEASE) {
        auto it = map.find(address);
        if (it == map.end() || dwSize != 0) {
            SetLastError(it == map.end() ? ERROR_INVALID_ADDRESS : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        ::munmap(lpAddress, it->second.size);
        map.erase(it);
        return TRUE;
    }
    if (dwFreeType != MEM_DECOMMIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwSize == 0) {  // the whole reservation, given its base
        auto it = map.find(address);
        if (it == map.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // The expanded size then goes through the same Containing check as an explicit range.
        dwSize = it->second.size;
    }
    uintptr_t base = 0;
    size_t first = 0, count = 0;
    Reservation* reservation = Containing(address, dwSize, &base, &first, &count);
    if (reservation == nullptr) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    void* start = reinterpret_cast<void*>(base + first * PageSize());
    ::mprotect(start, count * PageSize(), PROT_NONE);
    ::madvise(start, count * PageSize(), MADV_DONTNEED);  // the contents go, as on decommit
    for (size_t i = 0; i < count; ++i) reservation->pages[first + i] = 0;
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
    if (lpSystemInfo == nullptr) return;
    *lpSystemInfo = SYSTEM_INFO{};
#if defined(__aarch64__)
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__x86_64__)
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#else
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#endif
    lpSystemInfo->dwPageSize = static_cast<DWORD>(PageSize());
    lpSystemInfo->dwAllocationGranularity = kGranularity;
    // The lowest reported address is one granularity unit, keeping the first 64 KiB out of the
    // range.
    lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kGranularity);
    lpSystemInfo->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFFull));
    // hardware_concurrency returns 0 when the count is unknown, hence the fallback to one
    // processor.
    unsigned processors = std::thread::hardware_concurrency();
    lpSystemInfo->dwNumberOfProcessors = processors ? processors : 1;
    // One bit per processor, so 8 processors give 0xFF; at 64 or more the shift would reach the
    // word's width, so every bit is set instead.
    lpSystemInfo->dwActiveProcessorMask =
        processors >= 64 ? ~DWORD_PTR{0}
                         : ((DWORD_PTR{1} << lpSystemInfo->dwNumberOfProcessors) - 1);
}
