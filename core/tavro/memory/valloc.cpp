// The page allocator. Its state is one table of region descriptors, each
// followed directly by one entry per page of its region:
//
//   [desc 0][entries of region 0][desc 1][entries of region 1]...
//
// A block is a run of consecutive entries with the same owner id. All calls
// take one lock; message boxes are shown only after it has been released, so
// a box that waits for the main thread never holds up another thread's call.
#include "core/tavro/memory/valloc.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/tavro/memory/vreport.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::Memory {

namespace {

// A region is one reservation of pageCount pages at base. freePages counts its entries with owner
// 0, and next is set to the address right after its own entries.
struct vregion_desc {
    uint32_t pageCount;
    uint32_t freePages;
    uint8_t* base;
    vregion_desc* next;
};

// There is one entry per page. ownerId 0 marks a free page; otherwise each page of a block carries
// the block's id and its requested size in bytes.
struct vpage_entry {
    uint32_t ownerId;
    uint32_t size;
};

static_assert(sizeof(vpage_entry) == 8);
// Entries directly follow a descriptor, so the descriptor's size must keep them aligned.
static_assert(sizeof(vregion_desc) % alignof(vpage_entry) == 0);

// On 64 bits the address space would call for a table of terabytes; the
// table gets a fixed budget instead, enough for 32 GiB of blocks in pages of
// 4 KiB. A region that does not fit any more is refused (valloc gives null).
constexpr uint64_t kTableBudget = 64ull << 20;

// The allocator's single state; each public call reads and writes it only while lock is held.
struct State {
    std::mutex lock;
    uint32_t regionSize = 0;
    uint32_t pageSize = 0;
    uint32_t pagesPerRegion = 0;
    uint32_t regionCount = 0;
    uint32_t nextOwnerId = 1;
    uint8_t* table = nullptr;
    uint64_t tableBytes = 0;
    uint64_t tableUsed = 0;
};

State& S() {
    static State state;
    return state;
}

vpage_entry* Entries(vregion_desc* d) { return reinterpret_cast<vpage_entry*>(d + 1); }

uint64_t DescBytes(uint64_t pageCount) {
    return sizeof(vregion_desc) + pageCount * sizeof(vpage_entry);
}

vregion_desc* First(State& s) { return reinterpret_cast<vregion_desc*>(s.table); }

vregion_desc* After(vregion_desc* d) {
    return reinterpret_cast<vregion_desc*>(reinterpret_cast<uint8_t*>(d) + DescBytes(d->pageCount));
}

// Whole pages for size bytes, rounded up: with 4096-byte pages, 5000 bytes take 2 and 4096 take 1.
uint64_t PagesFor(State& s, uint64_t size) { return (size + s.pageSize - 1) / s.pageSize; }

uint32_t TakeOwnerId(State& s) {
    const uint32_t id = s.nextOwnerId++;
    if (s.nextOwnerId == 0) s.nextOwnerId = 1;  // 0 marks a free page
    return id;
}

// A linear scan over the regions in table order; the first whose page range contains p is
// returned.
vregion_desc* FindRegion(State& s, const void* p) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    vregion_desc* d = First(s);
    for (uint32_t i = 0; i < s.regionCount; ++i, d = After(d)) {
        if (q >= d->base && q < d->base + static_cast<uint64_t>(d->pageCount) * s.pageSize)
            return d;
    }
    return nullptr;
}

// The block that holds p: its region and first entry index; false when p is
// in no region or in a free page.
struct BlockRef {
    vregion_desc* region;
    uint32_t first;
    uint32_t ownerId;
    uint32_t size;
    uint8_t* address;
};

bool FindBlock(State& s, const void* p, BlockRef& out, bool& inRegion) {
    inRegion = false;
    if (p == nullptr || s.table == nullptr) return false;
    vregion_desc* d = FindRegion(s, p);
    if (d == nullptr) return false;
    inRegion = true;
    vpage_entry* e = Entries(d);
    // Page index of p in the region; p may point anywhere inside a block, not only at its start.
    uint32_t i = static_cast<uint32_t>((static_cast<const uint8_t*>(p) - d->base) / s.pageSize);
    // A free page belongs to no block. Otherwise the loop steps back over pages of the same owner
    // to the block's first page, so an interior pointer finds its block.
    const uint32_t owner = e[i].ownerId;
    if (owner == 0) return false;
    while (i > 0 && e[i - 1].ownerId == owner) --i;
    out = {d, i, owner, e[i].size, d->base + static_cast<uint64_t>(i) * s.pageSize};
    return true;
}

// Offset of the first written slack byte from the block's start, or -1.
int64_t FirstDirtySlack(State& s, const BlockRef& b) {
    // Slack runs from the requested size to the end of the last page. For size 5000 and 4096-byte
    // pages, bytes 5000 to 8191 are scanned.
    const uint64_t end = PagesFor(s, b.size) * s.pageSize;
    for (uint64_t i = b.size; i < end; ++i)
        if (b.address[i] != 0) return static_cast<int64_t>(i);
    return -1;
}

// vreport_overrun never returns; it takes the lock so it can release it before showing its box,
// and then ends the process.
void CheckOverrun(State& s, std::unique_lock<std::mutex>& lock, const BlockRef& b) {
    const int64_t dirty = FirstDirtySlack(s, b);
    if (dirty >= 0) {
        vreport_overrun(lock, b.address, static_cast<uint32_t>(dirty), b.size,
                        vpage_roundup(b.size, s.pageSize));
    }
}

// Releases the region's reservation, then closes the gap by moving each later descriptor down,
// zeroing the vacated tail and recomputing every next pointer, since later descriptors now sit at
// new addresses. A descriptor pointer into a later region, held across this call, no longer points
// at its region.
void vdrop_region(State& s, vregion_desc* d) {
    VirtualFree(d->base, 0, MEM_RELEASE);
    const uint64_t removed = DescBytes(d->pageCount);
    uint8_t* from = reinterpret_cast<uint8_t*>(d) + removed;
    const uint64_t tail = s.table + s.tableUsed - from;
    std::memmove(d, from, tail);
    s.tableUsed -= removed;
    std::memset(s.table + s.tableUsed, 0, removed);
    s.regionCount -= 1;
    vregion_desc* x = First(s);
    for (uint32_t i = 0; i < s.regionCount; ++i, x = After(x)) x->next = After(x);
}

// A block that grows by moving would otherwise move again as soon as it
// outgrows its freshly reserved region, copying itself over and over; a
// region reserved for a move gets room to double (`reserveHint` bytes) when
// the address space allows.
void* AllocLocked(State& s, uint32_t size, uint64_t reserveHint = 0) {
    // First fit: regions are tried in table order and pages in address order. A new region is
    // reserved only when no region has a long enough free run.
    if (s.table == nullptr || size == 0) return nullptr;
    const uint64_t pages = PagesFor(s, size);
    vregion_desc* d = First(s);
    for (uint32_t r = 0; r < s.regionCount; ++r, d = After(d)) {
        // freePages counts all free pages, not one run, so a region that passes this test may
        // still have no run long enough.
        if (d->freePages < pages) continue;
        vpage_entry* e = Entries(d);
        uint32_t run = 0;
        for (uint32_t i = 0; i < d->pageCount; ++i) {
            // run is the length of the free run ending at page i. For 2 pages over entries free,
            // used, free, free, it goes 1, 0, 1, 2, and the block starts at 3 + 1 - 2 = 2.
            run = e[i].ownerId == 0 ? run + 1 : 0;
            if (run < pages) continue;
            const uint32_t first = i + 1 - run;
            uint8_t* at = d->base + static_cast<uint64_t>(first) * s.pageSize;
            // Committing size bytes commits every page they touch. Free pages were decommitted, so
            // fresh pages read as zeros, which gives both the zero fill and the zero slack.
            if (VirtualAlloc(at, size, MEM_COMMIT, PAGE_READWRITE) == nullptr) return nullptr;
            const uint32_t id = TakeOwnerId(s);
            for (uint32_t k = first; k <= i; ++k) e[k] = {id, size};
            d->freePages -= static_cast<uint32_t>(pages);
            return at;
        }
    }
    const auto unitsFor = [&](uint64_t bytes) { return (bytes + s.regionSize - 1) / s.regionSize; };
    // A new region must keep its page count within 32 bits, and its descriptor and entries within
    // the table's budget.
    const auto fits = [&](uint64_t units) {
        const uint64_t pageCount = units * s.pagesPerRegion;
        return pageCount <= UINT32_MAX && s.tableUsed + DescBytes(pageCount) <= s.tableBytes;
    };
    uint64_t units = unitsFor(size);
    if (!fits(units)) return nullptr;
    uint8_t* base = nullptr;
    // The hint is optional: when the larger reservation does not fit or fails, the region falls
    // back to what size needs.
    if (reserveHint > size && fits(unitsFor(reserveHint))) {
        base = static_cast<uint8_t*>(VirtualAlloc(nullptr, unitsFor(reserveHint) * s.regionSize,
                                                  MEM_RESERVE, PAGE_READWRITE));
        if (base != nullptr) units = unitsFor(reserveHint);
    }
    if (base == nullptr)
        base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, units * s.regionSize, MEM_RESERVE, PAGE_READWRITE));
    if (base == nullptr) return nullptr;
    const uint64_t pageCount = units * s.pagesPerRegion;
    // The reservation is released again when the commit fails, so no reserved range is left
    // without a descriptor.
    if (VirtualAlloc(base, size, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    d = reinterpret_cast<vregion_desc*>(s.table + s.tableUsed);
    d->pageCount = static_cast<uint32_t>(pageCount);
    d->freePages = static_cast<uint32_t>(pageCount - pages);
    d->base = base;
    d->next = After(d);
    vpage_entry* e = Entries(d);
    // Each entry starts free; then the block takes the first pages of the region.
    std::memset(e, 0, pageCount * sizeof(vpage_entry));
    const uint32_t id = TakeOwnerId(s);
    for (uint64_t k = 0; k < pages; ++k) e[k] = {id, size};
    s.tableUsed += DescBytes(pageCount);
    s.regionCount += 1;
    return base;
}

// Frees a block found by FindBlock. False (and a box to show) when the pages
// could not be decommitted; the block then stays registered.
bool FreeBlock(State& s, const BlockRef& b) {
    const uint64_t pages = PagesFor(s, b.size);
    if (!VirtualFree(b.address, pages * s.pageSize, MEM_DECOMMIT)) return false;
    b.region->freePages += static_cast<uint32_t>(pages);
    // A region left with no block is released at once, so no fully free region stays in the table.
    // Its entries vanish with it and need no clearing.
    if (b.region->freePages == b.region->pageCount) {
        vdrop_region(s, b.region);
        return true;
    }
    vpage_entry* e = Entries(b.region);
    for (uint64_t k = 0; k < pages; ++k) e[b.first + k] = {0, 0};
    return true;
}

// Shrinks in place and keeps the address. Whole pages past the new size are decommitted, then the
// bytes from newSize up to the old size, within the kept pages, are zeroed so the new slack is
// zero. With 4096-byte pages, 10000 to 5000 decommits the third page and zeroes 5000 to 8191; 6000
// to 5000 zeroes only 5000 to 5999.
void* Shrink(State& s, const BlockRef& b, uint32_t newSize, bool& releaseFailed) {
    const uint64_t oldPages = PagesFor(s, b.size), newPages = PagesFor(s, newSize);
    vpage_entry* e = Entries(b.region);
    if (newPages < oldPages) {
        uint8_t* from = b.address + newPages * s.pageSize;
        if (!VirtualFree(from, (oldPages - newPages) * s.pageSize, MEM_DECOMMIT)) {
            releaseFailed = true;
            return b.address;  // the block keeps its old size and pages
        }
        b.region->freePages += static_cast<uint32_t>(oldPages - newPages);
        for (uint64_t k = newPages; k < oldPages; ++k) e[b.first + k] = {0, 0};
    }
    const uint64_t clearEnd = std::min<uint64_t>(newPages * s.pageSize, b.size);
    std::memset(b.address + newSize, 0, clearEnd - newSize);
    for (uint64_t k = 0; k < newPages; ++k) e[b.first + k].size = newSize;
    return b.address;
}

// Grows in place when the following pages are free and inside the region, committing only the
// added pages. Otherwise it moves to a block reserved with room for twice newSize, copies the old
// bytes and frees the old block. With an unchanged page count, only the recorded size grows, over
// slack that is already zero.
void* Grow(State& s, const BlockRef& b, uint32_t newSize, bool& releaseFailed) {
    const uint64_t oldPages = PagesFor(s, b.size), newPages = PagesFor(s, newSize);
    vpage_entry* e = Entries(b.region);
    if (newPages > oldPages) {
        bool inPlace = b.first + newPages <= b.region->pageCount;
        for (uint64_t k = oldPages; inPlace && k < newPages; ++k)
            inPlace = e[b.first + k].ownerId == 0;
        if (!inPlace) {
            void* q = AllocLocked(s, newSize, 2 * static_cast<uint64_t>(newSize));
            if (q == nullptr) return nullptr;  // the old block stays as it was
            // Only the old size is copied; the rest of the new block is zero from its fresh
            // commit.
            std::memcpy(q, b.address, b.size);
            // A new region is appended to the table, so `b` still describes the old block.
            if (!FreeBlock(s, b)) releaseFailed = true;
            // A failed release still returns the new block; the old one stays registered, and a
            // box is shown once the lock is released.
            return q;
        }
        uint8_t* from = b.address + oldPages * s.pageSize;
        if (VirtualAlloc(from, (newPages - oldPages) * s.pageSize, MEM_COMMIT, PAGE_READWRITE) ==
            nullptr)
            return nullptr;
        b.region->freePages -= static_cast<uint32_t>(newPages - oldPages);
    }
    // Each page, old and new, gets the new size, so the run stays uniform.
    for (uint64_t k = 0; k < newPages; ++k) e[b.first + k] = {b.ownerId, newSize};
    return b.address;
}

}  // namespace

// A second call does nothing while the table exists. A region is eight times the larger of
// allocation granularity and page size. With 4096-byte pages and 64 KiB granularity, that is 512
// KiB, or 128 pages.
bool vinit() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.table != nullptr) return true;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    s.pageSize = info.dwPageSize ? info.dwPageSize : 4096;
    const uint32_t granularity =
        info.dwAllocationGranularity ? info.dwAllocationGranularity : 65536;
    s.regionSize = 8 * std::max(granularity, s.pageSize);
    s.pagesPerRegion = s.regionSize / s.pageSize;
    const uint64_t span =
        static_cast<uint64_t>(static_cast<uint8_t*>(info.lpMaximumApplicationAddress) -
                              static_cast<uint8_t*>(info.lpMinimumApplicationAddress));
    // This is the table size that would cover the whole user address space with regions; when it
    // is zero or beyond the budget, the budget is used.
    const uint64_t wanted = (span / s.regionSize) * DescBytes(s.pagesPerRegion);
    s.tableBytes = wanted != 0 && wanted < kTableBudget ? wanted : kTableBudget;
    // The whole table is committed up front, so appending a descriptor never needs to commit more.
    s.table = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, s.tableBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    s.tableUsed = 0;
    s.regionCount = 0;
    s.nextOwnerId = 1;
    return s.table != nullptr;
}

void vterm() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.table == nullptr) return;
    vregion_desc* d = First(s);
    for (uint32_t i = 0; i < s.regionCount; ++i, d = After(d)) VirtualFree(d->base, 0, MEM_RELEASE);
    VirtualFree(s.table, 0, MEM_RELEASE);
    s.table = nullptr;
    s.tableUsed = 0;
    s.regionCount = 0;
    // After this, vinit can start the allocator again from an empty table.
    s.nextOwnerId = 1;
}

void* valloc(uint32_t size) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return AllocLocked(s, size);
}

// The slack is checked before freeing, so an overrun ends the process rather than being freed; the
// release-failure box comes only after unlocking.
void vfree(void* p) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    BlockRef b{};
    bool inRegion = false;
    if (!FindBlock(s, p, b, inRegion)) return;
    CheckOverrun(s, lock, b);
    const bool ok = FreeBlock(s, b);
    lock.unlock();
    if (!ok) ShowReleaseFailure();
}

void* vrealloc(void* p, uint32_t newSize) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    if (p == nullptr) return AllocLocked(s, newSize);
    BlockRef b{};
    bool inRegion = false;
    // A pointer into a free page of a region gets a fresh block; a pointer outside every region
    // gives null.
    if (!FindBlock(s, p, b, inRegion)) return inRegion ? AllocLocked(s, newSize) : nullptr;
    CheckOverrun(s, lock, b);
    bool releaseFailed = false;
    void* result;
    // Every branch, an unchanged size included, runs after the overrun check.
    if (newSize == b.size)
        result = b.address;
    else if (newSize == 0)
        result = (releaseFailed = !FreeBlock(s, b), nullptr);
    else if (newSize < b.size)
        result = Shrink(s, b, newSize, releaseFailed);
    else
        result = Grow(s, b, newSize, releaseFailed);
    lock.unlock();
    if (releaseFailed) ShowReleaseFailure();
    return result;
}

VAllocStats vstats() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    VAllocStats st{s.table != nullptr, s.pageSize, s.regionSize, s.regionCount, 0, 0,
                   s.tableBytes,       s.tableUsed};
    if (s.table == nullptr) return st;
    vregion_desc* d = First(s);
    for (uint32_t i = 0; i < s.regionCount; ++i, d = After(d)) {
        st.totalPages += d->pageCount;
        st.freePages += d->freePages;
    }
    return st;
}

uint32_t vsize(const void* p) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    BlockRef b{};
    bool inRegion = false;
    return FindBlock(s, p, b, inRegion) ? b.size : 0;
}

bool vcheck() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.table == nullptr) return s.regionCount == 0;
    std::unordered_set<uint32_t> owners;
    uint64_t used = 0;
    vregion_desc* d = First(s);
    for (uint32_t r = 0; r < s.regionCount; ++r, d = After(d)) {
        if (d->next != After(d) || d->pageCount == 0) return false;
        used += DescBytes(d->pageCount);
        vpage_entry* e = Entries(d);
        uint32_t freeCount = 0;
        for (uint32_t i = 0; i < d->pageCount;) {
            if (e[i].ownerId == 0) {
                if (e[i].size != 0) return false;
                ++freeCount;
                ++i;
                continue;
            }
            const vpage_entry head = e[i];
            const uint64_t pages = PagesFor(s, head.size);
            if (head.size == 0 || i + pages > d->pageCount) return false;
            // Owner ids must be unique across all regions, so two runs with the same id fail.
            if (!owners.insert(head.ownerId).second) return false;
            for (uint64_t k = 0; k < pages; ++k)
                if (e[i + k].ownerId != head.ownerId || e[i + k].size != head.size) return false;
            const BlockRef b{d, i, head.ownerId, head.size,
                             d->base + static_cast<uint64_t>(i) * s.pageSize};
            if (FirstDirtySlack(s, b) >= 0) return false;
            i += static_cast<uint32_t>(pages);
            // The same owner continuing past its pages means the stored size and the run length
            // disagree.
            if (i < d->pageCount && e[i].ownerId == head.ownerId) return false;
        }
        // The free count must match freePages, and a fully free region should already have been
        // dropped.
        if (freeCount != d->freePages || freeCount == d->pageCount) return false;
    }
    return used == s.tableUsed;
}

}  // namespace TAVRO::System::Memory
