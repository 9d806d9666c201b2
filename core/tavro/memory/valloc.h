// The page-granular debug allocator. Every block starts on a page boundary
// and owns whole pages; only the pages that cover the requested size are
// committed, and the slack after the requested size must stay zero: it is
// checked whenever the block is freed or resized, and a written byte there
// ends the process with the overrun report (exit code -1).
//
// Every call runs alone against the allocator's state (one lock), so the
// worker threads may allocate and free at the same time as the main thread.
//
// Note: glibc declares ::valloc(size_t) in <stdlib.h>. Call these qualified
// (TAVRO::System::Memory::valloc) or through a using-declaration in the
// calling namespace or block, never through a using-directive at global scope.
#pragma once

#include <cstdint>

namespace TAVRO::System::Memory {

// Starts the allocator; a second call while it runs changes nothing.
bool vinit();
// Releases every region; blocks still held become invalid. Later vfree and
// vrealloc calls of such pointers are ignored (null for vrealloc).
void vterm();
// A zero-filled, page-aligned block of at least size bytes; null before
// vinit, for 0, or when address space or commit fails.
void* valloc(uint32_t size);
// The block resized in place where possible, else moved. Null: as valloc.
// A size of 0 frees the block and gives null. When the block cannot grow,
// null is returned and the old block stays as it was.
void* vrealloc(void* p, uint32_t newSize);
// Frees the block that contains p; null, foreign pointers and pointers into
// free pages are ignored.
void vfree(void* p);

// What the tests and the diagnostics look at.
struct VAllocStats {
    bool initialised;
    uint32_t pageSize;
    uint32_t regionSize;
    uint32_t regionCount;
    uint64_t totalPages;
    uint64_t freePages;
    uint64_t tableBytes;      // budget of the descriptor table
    uint64_t tableBytesUsed;  // bytes of descriptors and entries in use
};
VAllocStats vstats();
// Walks the whole table and checks every invariant (free counts, block runs,
// committed sizes, zero slack); true when all hold.
bool vcheck();
// The requested size of the block that holds p, or 0 when p is not in a block.
uint32_t vsize(const void* p);

}  // namespace TAVRO::System::Memory
