/*
 * Checks the emulated heap and virtual-memory calls against Windows behaviour: zero-filled blocks,
 * growth that keeps old bytes, null and size-0 cases, page and granularity figures, and the
 * reserve, commit, decommit and release cycle. Failures armed with win32::FailNextHeapAllocations
 * and win32::FailNextVirtualAllocations must report ERROR_NOT_ENOUGH_MEMORY and stop once their
 * count is used up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/win32.h"

namespace {

TEST(Heap, ZeroedBlocksAndGrowth) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    // HEAP_ZERO_MEMORY must clear every byte, so all 100 are checked before they are overwritten
    // with 0xAB.
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
    std::memset(block, 0xAB, 100);
    // Growing from 100 to 5000 bytes with HEAP_ZERO_MEMORY: bytes 0 to 99 keep 0xAB and bytes 100
    // to 4999 must read zero.
    block = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 5000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[99], 0xAB);  // the old contents stay
    EXPECT_EQ(block[100], 0);    // the grown tail is zero
    EXPECT_EQ(block[4999], 0);
    block = static_cast<unsigned char*>(HeapReAlloc(heap, 0, block, 10));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, block));
    // Freeing null succeeds, as on Windows.
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    // A zero-byte request still yields a non-null pointer that is freed like any block.
    void* empty = HeapAlloc(heap, 0, 0);
    EXPECT_NE(empty, nullptr);
    HeapFree(heap, 0, empty);
}

TEST(Heap, InjectedFailuresLeaveBlocksIntact) {
    HANDLE heap = GetProcessHeap();
    void* kept = HeapAlloc(heap, 0, 16);
    ASSERT_NE(kept, nullptr);
    // Sixteen bytes: fifteen characters and the terminating NUL.
    std::memcpy(kept, "fifteen chars!!", 16);
    // Two failures are armed: the HeapAlloc below uses the first and the HeapReAlloc the second,
    // so reallocations draw on the same count.
    win32::FailNextHeapAllocations(2);
    SetLastError(0);
    EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(HeapReAlloc(heap, 0, kept, 64), nullptr);
    EXPECT_STREQ(static_cast<char*>(kept), "fifteen chars!!");  // a failed grow keeps the block
    void* third = HeapAlloc(heap, 0, 8);                        // the injection is used up
    EXPECT_NE(third, nullptr);
    // Arming five and then zero cancels the rest, so the next allocation succeeds.
    win32::FailNextHeapAllocations(5);
    win32::FailNextHeapAllocations(0);  // ended early
    void* fourth = HeapAlloc(heap, 0, 8);
    EXPECT_NE(fourth, nullptr);
    HeapFree(heap, 0, third);
    HeapFree(heap, 0, fourth);
    HeapFree(heap, 0, kept);
}

TEST(Virtual, SystemInfoGivesPageAndGranularity) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(info.dwPageSize, 4096u);
    // A power of two shares no bit with itself minus one.
    EXPECT_EQ(info.dwPageSize & (info.dwPageSize - 1), 0u);
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
}

TEST(Virtual, ReserveCommitProtectDecommitRelease) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const SIZE_T page = info.dwPageSize;
    // Eight allocation granules, 8 × 65536 = 524288 bytes, reserved without access.
    const SIZE_T region = 8 * info.dwAllocationGranularity;
    auto* base =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, region, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % info.dwAllocationGranularity, 0u);

    // Commits the second and third pages inside the reservation; freshly committed pages read as
    // zero.
    auto* committed = static_cast<unsigned char*>(
        VirtualAlloc(base + page, 2 * page, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_EQ(committed, base + page);
    EXPECT_EQ(committed[0], 0);
    committed[2 * page - 1] = 42;

    // Decommitting the last committed page and committing it again yields zeroed memory, so the 42
    // at its last byte is lost.
    ASSERT_TRUE(VirtualFree(committed + page, page, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(committed + page, page, MEM_COMMIT, PAGE_READWRITE), committed + page);
    EXPECT_EQ(committed[2 * page - 1], 0);  // decommitted contents are gone

    // MEM_RELEASE succeeds only with size 0 and the exact base of the reservation; a second
    // release of the same base fails.
    EXPECT_FALSE(VirtualFree(base, region, MEM_RELEASE));  // release takes size 0
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(VirtualFree(base + page, 0, MEM_RELEASE));  // ... and the base
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(Virtual, ReserveAndCommitAtOnceAndInjectedFailure) {
    auto* block =
        static_cast<char*>(VirtualAlloc(nullptr, 10000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    block[9999] = 'x';
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));

    // One failure is armed: the next VirtualAlloc uses it and the one after succeeds.
    win32::FailNextVirtualAllocations(1);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    block =
        static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    EXPECT_NE(block, nullptr);
    VirtualFree(block, 0, MEM_RELEASE);

    // Commit outside any reservation, bad protections and sizes are refused.
    int local = 0;
    EXPECT_EQ(VirtualAlloc(&local, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, 0x1234), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_READWRITE), nullptr);
}

}  // namespace
