// The page allocator: block placement, resizing, the overrun report, failure
// injection and a stress run from several threads.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "core/tavro/memory/vreport.h"
#include "tests/support/core/tavro_fixture.h"

namespace M = TAVRO::System::Memory;

namespace {

// Fixture that starts the allocator before each test and ends it after, so every test begins with
// no regions. page holds the page size that vstats reports, and the tests place and size their
// blocks by it.
class VAllocTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // vinit must succeed before any other allocator call; a failed start stops the test here
        // instead of letting every later call return null.
        ASSERT_TRUE(M::vinit());
        page = M::vstats().pageSize;
        ASSERT_GT(page, 0u);
    }
    void TearDown() override {
        M::vterm();
        LibraryTest::TearDown();
    }
    // Byte-by-byte check that n bytes from p are zero; it confirms that fresh, grown and shrunk
    // ranges are cleared.
    static bool AllZero(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != 0) return false;
        return true;
    }
    uint32_t page = 0;
};

// A one-byte request gets a page-aligned block whose whole page reads zero, yet vsize reports the
// requested 1, not the page. A zero-byte request yields null.
TEST_F(VAllocTest, OneByteBlockIsAlignedAndZero) {
    auto* p = static_cast<uint8_t*>(M::valloc(1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
    EXPECT_TRUE(AllZero(p, page));
    EXPECT_EQ(M::vsize(p), 1u);
    EXPECT_EQ(M::valloc(0), nullptr);
    M::vfree(p);
    EXPECT_TRUE(M::vcheck());
}

// Frees of null, a stack address, an already freed page and an address inside that free page must
// leave the free-page and region counts alone, and the live neighbour b keeps its size.
TEST_F(VAllocTest, FreeIgnoresWhatItDoesNotOwn) {
    int local = 0;
    auto* a = static_cast<uint8_t*>(M::valloc(page));
    auto* b = static_cast<uint8_t*>(M::valloc(page));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // a is freed first so that the later frees of a and a + page / 2 point into a free page rather
    // than a live block.
    M::vfree(a);
    const auto before = M::vstats();
    M::vfree(nullptr);
    M::vfree(&local);
    M::vfree(a);  // a free page now
    M::vfree(a + page / 2);
    const auto after = M::vstats();
    EXPECT_EQ(before.freePages, after.freePages);
    EXPECT_EQ(before.regionCount, after.regionCount);
    EXPECT_EQ(M::vsize(b), page);
    EXPECT_TRUE(M::vcheck());
    M::vfree(b);
}

// Any address inside a block frees all of it: p + page + 10 lies in the second of three pages.
// Once the only block is gone the region count drops to 0, so the region is released as well.
TEST_F(VAllocTest, MiddlePointerFreesTheWholeBlockAndItsRegion) {
    auto* p = static_cast<uint8_t*>(M::valloc(3 * page));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(M::vstats().regionCount, 1u);
    M::vfree(p + page + 10);
    EXPECT_EQ(M::vstats().regionCount, 0u);
    EXPECT_EQ(M::vsize(p), 0u);
    // The next block reserves afresh.
    auto* q = M::valloc(10);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(M::vstats().regionCount, 1u);
    M::vfree(q);
}

// A request of exactly two pages has no slack after its end, so filling every byte with 0xFF must
// not make vcheck see an overrun.
TEST_F(VAllocTest, WholePagesHaveNoSlack) {
    auto* p = static_cast<uint8_t*>(M::valloc(2 * page));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xFF, 2 * page);
    EXPECT_TRUE(M::vcheck());
    M::vfree(p);
    EXPECT_EQ(M::vstats().regionCount, 0u);
}

TEST_F(VAllocTest, ResizeInPlace) {
    auto* p = static_cast<uint8_t*>(M::valloc(100));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 100);
    // Resizing to the current size returns the same address.
    EXPECT_EQ(M::vrealloc(p, 100), p);
    // A growth within the last page keeps the address.
    EXPECT_EQ(M::vrealloc(p, page - 1), p);
    EXPECT_EQ(M::vsize(p), page - 1);
    std::memset(p, 7, page - 1);
    // A shrink keeps the address and clears what it leaves behind.
    EXPECT_EQ(M::vrealloc(p, 10), p);
    // After the shrink to 10, bytes 10 to page - 1, which held 7, read zero again while byte 9
    // keeps its value.
    EXPECT_TRUE(AllZero(p + 10, page - 10));
    EXPECT_EQ(p[9], 7);
    EXPECT_TRUE(M::vcheck());
    M::vfree(p);
}

// b sits right after a, so a cannot grow into the next page. The bytes are copied to a new
// address, the added page reads zero, and the old address no longer names a block.
TEST_F(VAllocTest, GrowthIntoHeldPagesMoves) {
    auto* a = static_cast<uint8_t*>(M::valloc(page));
    auto* b = static_cast<uint8_t*>(M::valloc(page));
    ASSERT_EQ(b, a + page);
    for (uint32_t i = 0; i < page; ++i) a[i] = static_cast<uint8_t>(i * 7);
    auto* c = static_cast<uint8_t*>(M::vrealloc(a, 2 * page));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    for (uint32_t i = 0; i < page; ++i) ASSERT_EQ(c[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_TRUE(AllZero(c + page, page));
    EXPECT_EQ(M::vsize(a), 0u);  // the old block is gone
    EXPECT_TRUE(M::vcheck());
    M::vfree(b);
    M::vfree(c);
}

// With free pages after a, growing to five pages keeps the address; byte 0 stays 1 and everything
// past it reads zero.
TEST_F(VAllocTest, GrowthIntoFreePagesStays) {
    auto* a = static_cast<uint8_t*>(M::valloc(page));
    a[0] = 1;
    EXPECT_EQ(M::vrealloc(a, 5 * page), a);
    EXPECT_EQ(a[0], 1);
    EXPECT_TRUE(AllZero(a + 1, 5 * page - 1));
    EXPECT_TRUE(M::vcheck());
    M::vfree(a);
}

// A block that keeps growing must not move at every region boundary: after
// a move it finds room to double, so the moves stay few.
TEST_F(VAllocTest, RepeatedGrowthMovesRarely) {
    // Steps of an eighth of a region: the loop grows to 256 steps, that is 32 regions. A move at
    // every region boundary would mean about 31 moves; at most 12 are allowed.
    const uint32_t step = M::vstats().regionSize / 8;
    auto* p = static_cast<uint8_t*>(M::valloc(step));
    ASSERT_NE(p, nullptr);
    p[0] = 0x5A;
    int moves = 0;
    for (uint32_t k = 2; k <= 256; ++k) {
        auto* q = static_cast<uint8_t*>(M::vrealloc(p, k * step));
        ASSERT_NE(q, nullptr) << k;
        moves += q != p;
        p = q;
        // Writing the last byte of each new size shows the whole new size is usable.
        p[k * step - 1] = 0x5A;
    }
    EXPECT_EQ(p[0], 0x5A);
    EXPECT_LE(moves, 12);
    EXPECT_TRUE(M::vcheck());
    M::vfree(p);
    EXPECT_EQ(M::vstats().regionCount, 0u);
}

// Shrinking a from three pages to one frees pages two and three while b still follows them. A
// two-page request then lands first-fit at a + page.
TEST_F(VAllocTest, ShrunkBlockLeavesAFirstFitRun) {
    auto* a = static_cast<uint8_t*>(M::valloc(3 * page));
    auto* b = static_cast<uint8_t*>(M::valloc(page));
    ASSERT_EQ(b, a + 3 * page);
    EXPECT_EQ(M::vrealloc(a, page), a);
    EXPECT_EQ(M::valloc(2 * page), a + page);
    EXPECT_TRUE(M::vcheck());
}

// vrealloc with null acts as valloc. With size 0 it frees the block and returns null, and since
// that was the only block, no region is left.
TEST_F(VAllocTest, ZeroSizeAndNullArguments) {
    auto* p = M::vrealloc(nullptr, 50);  // as valloc
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(M::vsize(p), 50u);
    EXPECT_EQ(M::vrealloc(p, 0), nullptr);  // frees the block
    EXPECT_EQ(M::vsize(p), 0u);
    EXPECT_EQ(M::vstats().regionCount, 0u);
    EXPECT_TRUE(M::vcheck());
}

// Two regions plus one byte take three region units, so totalPages equals 3 * regionSize / page.
TEST_F(VAllocTest, LargeBlocksTakeSeveralRegionUnits) {
    const auto st = M::vstats();
    const uint32_t size = st.regionSize * 2 + 1;
    auto* p = static_cast<uint8_t*>(M::valloc(size));
    ASSERT_NE(p, nullptr);
    p[size - 1] = 9;
    EXPECT_EQ(M::vstats().totalPages, 3ull * st.regionSize / page);
    EXPECT_TRUE(M::vcheck());
    M::vfree(p);
}

// A second vinit keeps live blocks. After vterm, valloc and vrealloc return null and vfree is
// ignored. A second vterm does nothing, and a fresh vinit starts with a consistent table.
TEST_F(VAllocTest, LifecycleCallsAreHarmless) {
    auto* p = M::valloc(10);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(M::vinit());  // a second start keeps the blocks
    EXPECT_EQ(M::vsize(p), 10u);
    M::vterm();
    EXPECT_EQ(M::valloc(10), nullptr);
    M::vfree(p);  // after the end: ignored
    EXPECT_EQ(M::vrealloc(p, 20), nullptr);
    M::vterm();
    EXPECT_TRUE(M::vinit());
    EXPECT_TRUE(M::vcheck());
}

// With no region yet, the injected failure hits the reserve of the first region; once block a
// exists, the next failure hits the commit inside that region. In both cases valloc returns null,
// and the region count and free pages stay as they were.
TEST_F(VAllocTest, FailedReserveOrCommitChangesNothing) {
    win32::FailNextVirtualAllocations(1);  // the reserve of a new region
    EXPECT_EQ(M::valloc(10), nullptr);
    EXPECT_EQ(M::vstats().regionCount, 0u);

    auto* a = static_cast<uint8_t*>(M::valloc(10));
    ASSERT_NE(a, nullptr);
    const auto before = M::vstats();
    win32::FailNextVirtualAllocations(1);  // the commit in the existing region
    EXPECT_EQ(M::valloc(10), nullptr);
    const auto after = M::vstats();
    EXPECT_EQ(before.freePages, after.freePages);
    EXPECT_TRUE(M::vcheck());
    M::vfree(a);
}

// The first failure lands on the commit of the pages added in place. Then b is placed right after
// a, which forces a move, and the failure lands on the move's new block. Each time null comes back
// and a keeps its size and bytes.
TEST_F(VAllocTest, FailedGrowthKeepsTheOldBlock) {
    auto* a = static_cast<uint8_t*>(M::valloc(100));
    std::memset(a, 3, 100);
    win32::FailNextVirtualAllocations(1);  // commit of the added pages
    EXPECT_EQ(M::vrealloc(a, 4 * page), nullptr);
    EXPECT_EQ(M::vsize(a), 100u);
    EXPECT_EQ(a[99], 3);

    auto* b = static_cast<uint8_t*>(M::valloc(page));
    ASSERT_EQ(b, a + page);
    win32::FailNextVirtualAllocations(1);  // the new block of a move
    EXPECT_EQ(M::vrealloc(a, 4 * page), nullptr);
    EXPECT_EQ(M::vsize(a), 100u);
    EXPECT_EQ(a[0], 3);
    EXPECT_TRUE(M::vcheck());
}

// The index, request size and page size are printed as 8 hex digits and the base address as 16.
// vpage_roundup returns 64 bits, so rounding 0xFFFFFFFF up to 4096 gives 0x100000000 instead of
// wrapping to 0.
TEST(VAllocReport, OverrunText) {
    EXPECT_EQ(M::OverrunReportText(reinterpret_cast<void*>(0x1234000), 0x64, 0x64, 0x1000),
              "DEBUG ERROR: Virtual Memory Overrun\n\n"
              "Data was written past the requested buffer size but within the system page size.\n"
              "\tIndex:\t\t0x00000064\n"
              "\tBase Address:\t0x0000000001234000\n"
              "\tRequest Size:\t0x00000064\n"
              "\tPage Size:\t0x00001000");
    // vhex8 writes exactly eight upper-case digits and no terminator, so the string is built with
    // length 8.
    char digits[8];
    M::vhex8(digits, 0xABCDEF01u);
    EXPECT_EQ(std::string(digits, 8), "ABCDEF01");
    EXPECT_EQ(M::vpage_roundup(0xFFFFFFFFu, 4096), 0x100000000ull);
}

using VAllocDeathTest = VAllocTest;

// Byte 100 of a 100-byte block lies in the slack of its page. vfree must notice it, report it and
// exit with code 255. The threadsafe style re-executes the test binary for the child instead of
// forking this process.
TEST_F(VAllocDeathTest, OverrunOnFreeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            win32::SetMessageBoxSink(nullptr);
            auto* p = static_cast<uint8_t*>(M::valloc(100));
            p[100] = 1;
            M::vfree(p);
        },
        ::testing::ExitedWithCode(255), "Virtual Memory Overrun");
    // The report also reaches the log, with CRLF line ends. The page size line is built from the
    // fixture's page because it differs by system.
    const std::string log = Log();
    EXPECT_NE(log.find("DEBUG ERROR: Virtual Memory Overrun\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tIndex:\t\t0x00000064\r\n"), std::string::npos);
    EXPECT_NE(log.find("\tRequest Size:\t0x00000064\r\n"), std::string::npos);
    // Nine bytes, so that vhex8's eight digits can be terminated by hand.
    char pageText[9];
    M::vhex8(pageText, page);
    pageText[8] = '\0';
    EXPECT_NE(log.find(std::string("\tPage Size:\t0x") + pageText), std::string::npos);
}

// Byte page - 1 of a 10-byte block is slack inside its page; vrealloc must check it before
// resizing.
TEST_F(VAllocDeathTest, OverrunOnResizeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            win32::SetMessageBoxSink(nullptr);
            auto* p = static_cast<uint8_t*>(M::valloc(10));
            p[page - 1] = 1;
            M::vrealloc(p, 20);
        },
        ::testing::ExitedWithCode(255), "Virtual Memory Overrun");
}

// The box of the report waits for the user; meanwhile other threads must be
// able to use the allocator, or a worker could block the main thread's box.
TEST_F(VAllocDeathTest, OverrunBoxIsShownWithoutTheLock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            win32::SetMessageBoxSink(
                [](HWND, const std::string& text, const std::string& caption, UINT) {
                    // The sink stands in for the message box. While it waits, another thread
                    // allocates and frees; it can finish only if the allocator's lock is not held
                    // during the box.
                    auto other = std::async(std::launch::async, [] {
                        void* q = M::valloc(10);
                        M::vfree(q);
                        return q != nullptr;
                    });
                    // A lock still held would leave the other thread waiting.
                    if (other.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                        std::_Exit(3);
                    // Prints the caption, the other thread's result and the report's first line to
                    // stderr, where the death test's pattern looks for them.
                    std::fprintf(stderr, "box %s; other thread %s; %s\n", caption.c_str(),
                                 other.get() ? "allocated" : "failed",
                                 text.substr(0, text.find('\n')).c_str());
                    return IDOK;
                });
            auto* p = static_cast<uint8_t*>(M::valloc(100));
            p[100] = 1;
            M::vfree(p);
        },
        ::testing::ExitedWithCode(255),
        "box Quorbit Runtime Library; other thread allocated; DEBUG ERROR: Virtual Memory Overrun");
}

// Several threads allocate, resize and free blocks that carry their own
// pattern; every block must keep its bytes, and the table its invariants.
TEST_F(VAllocTest, StressFromSeveralThreads) {
    // Six threads take 3000 random steps each: half allocate (or every step while nothing is
    // held), three in ten free and two in ten resize.
    constexpr int kThreads = 6;
    constexpr int kSteps = 3000;
    std::atomic<int> faults{0};
    auto worker = [&](int id) {
        std::mt19937 rng(1234 + id);
        struct Held {
            uint8_t* p;
            uint32_t size;
            uint8_t tag;
        };
        std::vector<Held> held;
        // verify reads every 97th byte plus the last one, enough to catch a block that lost its
        // bytes or took another's without scanning all of it.
        auto verify = [&](const Held& h) {
            for (uint32_t i = 0; i < h.size; i += 97)
                if (h.p[i] != h.tag) return false;
            return h.p[h.size - 1] == h.tag;
        };
        for (int step = 0; step < kSteps; ++step) {
            const int op = static_cast<int>(rng() % 10);
            if (op < 5 || held.empty()) {
                const uint32_t size = 1 + rng() % (3 * page);
                auto* p = static_cast<uint8_t*>(M::valloc(size));
                if (p == nullptr) {
                    ++faults;
                    continue;
                }
                // Tags run from id * 16 + 1 to id * 16 + 16, for example 81 to 96 for thread 5.
                // They are never 0 and never shared between threads, so zeroed or foreign bytes
                // show up.
                const uint8_t tag = static_cast<uint8_t>(id * 16 + step % 16 + 1);
                std::memset(p, tag, size);
                held.push_back({p, size, tag});
            } else if (op < 8) {
                const size_t k = rng() % held.size();
                if (!verify(held[k])) ++faults;
                M::vfree(held[k].p);
                // Swap-remove: the last entry takes the freed slot, so the order of held blocks is
                // not kept.
                held[k] = held.back();
                held.pop_back();
            } else {
                Held& h = held[rng() % held.size()];
                if (!verify(h)) ++faults;
                const uint32_t size = 1 + rng() % (4 * page);
                auto* q = static_cast<uint8_t*>(M::vrealloc(h.p, size));
                if (q == nullptr) {
                    ++faults;
                    continue;
                }
                // Only the bytes added by growth get the tag; the kept bytes must still carry it,
                // which the following verify checks.
                if (size > h.size) std::memset(q + h.size, h.tag, size - h.size);
                h.p = q;
                h.size = size;
                if (!verify(h)) ++faults;
            }
            // Every 500 steps each thread also checks the table's invariants while the others keep
            // working.
            if (step % 500 == 0 && !M::vcheck()) ++faults;
        }
        for (const Held& h : held) {
            if (!verify(h)) ++faults;
            M::vfree(h.p);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_TRUE(M::vcheck());
    // Every block has been freed, so no region may remain.
    EXPECT_EQ(M::vstats().regionCount, 0u);
}

}  // namespace
