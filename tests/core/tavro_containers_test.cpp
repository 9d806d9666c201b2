// The found-file store containers: growth, links, references and their
// stored forms, including failed growth and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "core/tavro/containers/abstract_tree.h"
#include "core/tavro/containers/found_file.h"
#include "core/tavro/containers/variable_dynamic_array.h"
#include "core/tavro/memory/valloc.h"
#include "tests/support/core/tavro_fixture.h"
#include "tests/support/files.h"

namespace {

namespace mem = TAVRO::System::Memory;
using Tree = TAbstractTree<TFoundFile>;
// Tests the byte pool, the fixed-size element array and the found-file tree built on them, each
// inside the fixture's scratch folder with the page allocator started. The pool hands out PoolRef
// {Offset, Length} references into one growing block, and a zero Length means refusal. The array
// numbers its elements from 1, so an Append result of 0 means failure and At(0) gives nothing. The
// tree is an array of 64-byte nodes linked by FirstChild and NextSibling indexes, with Root kept
// outside the block and reached through kRoot. Allocation failures are forced through the win32
// hooks to show that a refused growth leaves the block, capacity and contents as they were.
constexpr uint32_t kRoot = Tree::kRoot;

class Containers : public tavrotest::ProgramFolderTest {};

TFoundFile Find(uint64_t start) {
    TFoundFile f{};
    // Start is the only payload the tests read back, used to tell which find a node came from.
    f.Start = start;
    f.FirstChild = 0xDEAD;  // links passed in are ignored
    f.NextSibling = 0xBEEF;
    return f;
}

// Collects the indexes EnumChildren visits under parent, in walk order; the callback returns true,
// so the walk runs to the end.
std::vector<uint32_t> Children(Tree& tree, uint32_t parent) {
    std::vector<uint32_t> seen;
    tree.EnumChildren(
        parent,
        [](void* ctx, uint32_t index, TFoundFile*, uint32_t) {
            static_cast<std::vector<uint32_t>*>(ctx)->push_back(index);
            return true;
        },
        &seen, 0);
    return seen;
}

// --- Byte pool ----------------------------------------------------------------

TEST_F(Containers, PoolAppendResults) {
    TVariableDynamicArray pool;
    ASSERT_TRUE(pool.Reset(100));
    // Starting at 12 shows that offsets follow Used: "abc" and its NUL take 4 bytes at 12, "d"
    // takes 2 bytes at 16, and Used ends at 18.
    pool.Used = 12;
    struct Case {
        const char* text;
        PoolRef expected;
    };
    // An empty text gives no reference; a text is stored with its NUL.
    for (const Case& c : {Case{"", {0, 0}}, Case{"abc", {12, 4}}, Case{"d", {16, 2}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pool.AppendStr(c.text), c.expected);
    }
    EXPECT_EQ(std::memcmp(pool.Data + 12, "abc\0d\0", 6), 0);
    // A zero length is refused with {0,0} and leaves Used as it was.
    EXPECT_EQ(pool.Append("xyz", 0), (PoolRef{0, 0}));
    EXPECT_EQ(pool.Used, 18u);
}

TEST_F(Containers, PoolGrowsByWholeStepsInOneResize) {
    struct Case {
        uint32_t capacity, used, step, append, expectedCapacity;
    };
    // First case: 5000 used plus 10000 appended is 15000, which is 5000 over capacity, so growth
    // rounds up to two 4096-byte steps, 10000 + 8192 = 18192, in a single resize.
    const Case cases[] = {
        {10000, 5000, 4096, 10000, 18192},  // two steps at once
        {10000, 5000, 4096, 5000, 10000},   // fits exactly: no growth
        {0, 0, 4096, 1, 4096},              // a pool without a block gets one
        {100, 100, 1, 7, 107},              // tiny steps still reach the size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        TVariableDynamicArray pool;
        ASSERT_TRUE(pool.Reset(c.capacity));
        pool.Used = c.used;
        pool.GrowthStep = c.step;
        std::vector<uint8_t> bytes(c.append, 0x5A);
        // The reference starts at the old Used, whatever growth took place.
        EXPECT_EQ(pool.Append(bytes.data(), c.append), (PoolRef{c.used, c.append}));
        EXPECT_EQ(pool.Capacity, c.expectedCapacity);
        EXPECT_EQ(pool.Used, c.used + c.append);
        EXPECT_EQ(pool.Data[c.used + c.append - 1], 0x5A);
    }
}

TEST_F(Containers, PoolRefusesWhatCannotFit) {
    TVariableDynamicArray pool;
    ASSERT_TRUE(pool.Reset(16));
    pool.GrowthStep = 0;  // a step of 0 would never make room
    // 17 bytes cannot fit in 16 with no growth, so the result is {0,0}; 10 bytes fit and come back
    // at offset 0, which is why only Length, not Offset, tells success.
    EXPECT_EQ(pool.Append("0123456789abcdef!", 17), (PoolRef{0, 0}));
    EXPECT_EQ(pool.Append("0123456789", 10), (PoolRef{0, 10}));
    EXPECT_EQ(pool.Used, 10u);
    // A pool whose used size is near the 32-bit limit must not wrap into "fits".
    pool.GrowthStep = 4096;
    pool.Used = 0xFFFFFFF0u;
    pool.Capacity = 0xFFFFFFF8u;
    // 0xFFFFFFF0 + 20 would wrap past 2^32 to 4, which a plain sum would judge as fitting; the
    // append is expected to be refused and Used left alone.
    EXPECT_EQ(pool.Append("0123456789abcdefghij", 20), (PoolRef{0, 0}));
    EXPECT_EQ(pool.Used, 0xFFFFFFF0u);
    // Puts back sizes that match the real 16-byte block.
    pool.Used = 10;
    pool.Capacity = 16;
}

TEST_F(Containers, FailedPoolGrowthKeepsEveryText) {
    TVariableDynamicArray pool;
    ASSERT_TRUE(pool.Reset(64));
    // A 1 MiB step means growing needs fresh virtual memory, which the failure hook then refuses.
    pool.GrowthStep = 1 << 20;
    const PoolRef first = pool.AppendStr("first");
    const uint8_t* block = pool.Data;
    std::vector<uint8_t> big(200, 'x');
    // 100 failures cover every allocation attempt the append might make.
    win32::FailNextVirtualAllocations(100);
    const PoolRef failed = pool.Append(big.data(), 200);
    win32::FailNextVirtualAllocations(0);
    EXPECT_EQ(failed, (PoolRef{0, 0}));
    EXPECT_EQ(pool.Data, block);
    EXPECT_EQ(pool.Capacity, 64u);
    EXPECT_STREQ(pool.TextAt(first), "first");
    // The pool works again once memory is there.
    EXPECT_EQ(pool.Append(big.data(), 200), (PoolRef{6, 200}));
    EXPECT_STREQ(pool.TextAt(first), "first");
}

TEST_F(Containers, PoolAppendsFromItselfAcrossGrowth) {
    TVariableDynamicArray pool;
    ASSERT_TRUE(pool.Reset(8));
    pool.GrowthStep = 8;
    const PoolRef a = pool.AppendStr("1234567");  // fills the block
    // The source lies inside the very block this append outgrows; the check shows the text still
    // arrives intact after the block moves.
    const PoolRef b = pool.Append(pool.Data + a.Offset, a.Length);
    EXPECT_STREQ(pool.TextAt(b), "1234567");
}

TEST_F(Containers, TextAtChecksTheReference) {
    TVariableDynamicArray pool;
    ASSERT_TRUE(pool.Reset(32));
    const PoolRef ok = pool.AppendStr("name");
    const uint8_t noNul[] = {'a', 'b'};
    // Stored without a NUL, so TextAt has no end to stop at within it.
    const PoolRef open = pool.Append(noNul, 2);
    struct Case {
        PoolRef ref;
        const char* expected;
    };
    // ok spans bytes 0 to 4 ("name" and its NUL) and open spans bytes 5 and 6. {2,3} covers "me"
    // and the NUL, so it is a valid tail. {3,0xFFFFFFFF} would wrap its end, {100,4} lies past
    // Used, and a reference that does not include a NUL gives "".
    const Case cases[] = {
        {ok, "name"},   {{0, 0}, ""},          {{5, 1}, ""},  // the NUL is outside the reference
        {{100, 4}, ""}, {{3, 0xFFFFFFFF}, ""}, {open, ""},   {{2, 3}, "me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref.Offset);
        EXPECT_STREQ(pool.TextAt(c.ref), c.expected);
    }
    // A pool with no block answers any reference with an empty text rather than reading through a
    // null pointer.
    TVariableDynamicArray empty;
    EXPECT_STREQ(empty.TextAt(ok), "");
}

TEST_F(Containers, PoolLoadsWholeFiles) {
    struct Case {
        size_t size;
    };
    // The loaded pool is sized exactly to the file with no slack, and even an empty file loads
    // successfully.
    for (size_t size : {size_t{3000}, size_t{1}, size_t{0}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
        testsupport::WriteText(Path("pool.dat"), bytes);
        TVariableDynamicArray pool;
        // These old bytes must be gone after loading, since Used ends equal to the file size.
        pool.AppendStr("old contents");
        ASSERT_TRUE(pool.LoadFromFile(Path("pool.dat").c_str()));
        EXPECT_EQ(pool.Capacity, size);
        EXPECT_EQ(pool.Used, size);
        if (size) {
            EXPECT_EQ(std::memcmp(pool.Data, bytes.data(), size), 0);
        }
    }
}

TEST_F(Containers, PoolLoadFailureLeavesItEmpty) {
    TVariableDynamicArray pool;
    pool.AppendStr("old");
    EXPECT_FALSE(pool.LoadFromFile(Path("missing.dat").c_str()));
    // A failed load frees the old block instead of keeping it.
    EXPECT_EQ(pool.Data, nullptr);
    EXPECT_EQ(pool.Used, 0u);
    // A block that cannot be had is a failure, not an empty success.
    testsupport::WriteText(Path("pool.dat"), std::string(5000, 'a'));
    win32::FailNextVirtualAllocations(100);
    EXPECT_FALSE(pool.LoadFromFile(Path("pool.dat").c_str()));
    win32::FailNextVirtualAllocations(0);
    EXPECT_EQ(pool.Capacity, 0u);
}

// --- Static array ------------------------------------------------------------

TEST_F(Containers, ArrayGrowsOnlyWhenFull) {
    TStaticArray array;
    // Reset(capacity in bytes, element size, growth step): 640000 bytes hold exactly 10000
    // elements of 64 bytes.
    ASSERT_TRUE(array.Reset(640000, 64, 0x100000));
    const uint8_t* block = array.Data;
    uint8_t element[64] = {1};
    EXPECT_EQ(array.Append(element), 1u);
    EXPECT_EQ(array.Data, block);
    for (uint32_t i = 2; i <= 10000; ++i) ASSERT_EQ(array.Append(element), i);
    EXPECT_EQ(array.Capacity, 640000u);
    // The 10001st element does not fit, so exactly one 0x100000 step is added.
    EXPECT_EQ(array.Append(element), 10001u);
    EXPECT_EQ(array.Capacity, 640000u + 0x100000u);
    EXPECT_EQ(array.LastIndex, 10001u);
}

TEST_F(Containers, ArrayRefusals) {
    uint8_t element[64] = {};
    struct Case {
        const char* what;
        uint32_t capacity, elementSize, step;
        uint32_t expected;
    };
    // A 16-byte step still admits a 64-byte element, so growth takes as many steps as the element
    // needs. With step 0 only room already in the block counts, and an array never given an
    // element size refuses.
    const Case cases[] = {
        {"never sized", 0, 0, 0x10000, 0},
        {"full with step 0", 64, 64, 0, 0},
        {"step below one element", 0, 64, 16, 1},
        {"room left with step 0", 128, 64, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStaticArray array;
        ASSERT_TRUE(array.Reset(c.capacity, c.elementSize, c.step));
        // The 64-byte case is filled first, so the next append meets a full block.
        if (c.capacity == 64) {
            ASSERT_EQ(array.Append(element), 1u);
        }
        EXPECT_EQ(array.Append(element), c.expected);
    }
}

TEST_F(Containers, ArrayIndexesNameElements) {
    TStaticArray array;
    ASSERT_TRUE(array.Reset(0, 4, 64));
    const uint32_t value = 7;
    array.Append(&value);
    // 0, any index past LastIndex and the largest value all give no element.
    for (uint32_t index : {0u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(array.At(index), nullptr) << index;
    ASSERT_NE(array.At(1), nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(array.At(1)), 7u);
}

// Growth past the first page needs fresh memory, which is made to fail.
TEST_F(Containers, FailedArrayGrowthKeepsEveryElement) {
    TStaticArray array;
    // 4096 bytes hold 64 elements of 64 bytes, and the 1 MiB step means the 65th element needs
    // fresh memory.
    ASSERT_TRUE(array.Reset(4096, 64, 1 << 20));
    uint8_t element[64];
    for (uint32_t i = 1; i <= 64; ++i) {
        // Each element is filled with its own number, so a lost or shifted element would show.
        std::memset(element, static_cast<int>(i), sizeof element);
        ASSERT_EQ(array.Append(element), i);
    }
    win32::FailNextVirtualAllocations(100);
    EXPECT_EQ(array.Append(element), 0u);
    win32::FailNextVirtualAllocations(0);
    EXPECT_EQ(array.Count, 64u);
    EXPECT_EQ(array.Capacity, 4096u);
    EXPECT_EQ(static_cast<uint8_t*>(array.At(64))[63], 64);
    EXPECT_EQ(array.Append(element), 65u);
    EXPECT_EQ(static_cast<uint8_t*>(array.At(1))[0], 1);
}

// --- Tree -------------------------------------------------------------------

TEST_F(Containers, ChildrenChainInOrder) {
    Tree tree;
    ASSERT_TRUE(tree.Reset(640000, 0x100000));
    for (uint32_t i = 1; i <= 3; ++i) {
        const TFoundFile f = Find(i);
        EXPECT_EQ(tree.AddChild(kRoot, &f), i);
    }
    EXPECT_EQ(tree.Root.FirstChild, 1u);
    EXPECT_EQ(tree.Node(1)->NextSibling, 2u);
    EXPECT_EQ(tree.Node(2)->NextSibling, 3u);
    EXPECT_EQ(tree.Node(3)->NextSibling, 0u);
    EXPECT_EQ(tree.Node(3)->FirstChild, 0u);
    EXPECT_EQ(tree.Node(2)->Start, 2u);
}

TEST_F(Containers, EnumerationStopsWhereItShould) {
    Tree tree;
    ASSERT_TRUE(tree.Reset(0, 4096));
    const TFoundFile f = Find(0);
    const uint32_t dir = tree.AddChild(kRoot, &f);
    tree.AddChild(dir, &f);
    tree.AddChild(dir, &f);
    int calls = 0;
    // The callback returns true until it has been called stopAfter times. EnumChildren gives false
    // for an unknown or childless parent and true once it has made calls.
    auto count = [](void* ctx, uint32_t, TFoundFile*, uint32_t stopAfter) {
        return ++*static_cast<int*>(ctx) < static_cast<int>(stopAfter);
    };
    EXPECT_FALSE(tree.EnumChildren(3, count, &calls, 99));  // a leaf: no call
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(tree.EnumChildren(dir, count, &calls, 1));  // false at once
    EXPECT_EQ(calls, 1);
    // 0, 4 (one past the last node) and 1000 are not nodes.
    for (uint32_t nobody : {0u, 4u, 1000u})
        EXPECT_FALSE(tree.EnumChildren(nobody, count, &calls, 9));
}

TEST_F(Containers, UnknownParentsAndUnsizedTreesAddNothing) {
    Tree tree;
    const TFoundFile f = Find(1);
    EXPECT_EQ(tree.AddChild(kRoot, &f), 0u);  // never sized
    ASSERT_TRUE(tree.Reset(0, 4096));
    // 0 is not a node, and node 1 does not exist yet in an empty tree.
    for (uint32_t parent : {0u, 1u, 0x7FFFFFFFu}) EXPECT_EQ(tree.AddChild(parent, &f), 0u);
    EXPECT_EQ(tree.Count, 0u);
    EXPECT_FALSE(tree.Reset(640000, 32, 0x100000));  // nodes are 64 bytes
    EXPECT_TRUE(tree.Reset(640000, 64, 0x100000));
    EXPECT_EQ(tree.Node(0), nullptr);
    EXPECT_EQ(tree.Node(1), nullptr);
    // kRoot maps to the Root member, not to a slot in the block.
    EXPECT_EQ(tree.Node(kRoot), &tree.Root);
}

// Interleaved appends under many parents against a plain model.
TEST_F(Containers, InterleavedChildrenMatchAModel) {
    Tree tree;
    // Room for 4 nodes and growth steps of 3, so 5000 appends force many moves of the block.
    ASSERT_TRUE(tree.Reset(64 * 4, 64 * 3));  // many small growth steps
    std::map<uint32_t, std::vector<uint32_t>> model;
    std::vector<uint32_t> parents = {kRoot};
    std::mt19937 random(42);
    for (int i = 0; i < 5000; ++i) {
        const uint32_t parent = parents[random() % parents.size()];
        const TFoundFile f = Find(i);
        const uint32_t index = tree.AddChild(parent, &f);
        // Indexes follow insertion order across all parents: the i-th append gets i+1.
        ASSERT_EQ(index, static_cast<uint32_t>(i + 1));
        model[parent].push_back(index);
        // Every new node may become a parent, so the tree grows deep as well as wide.
        parents.push_back(index);
    }
    for (const auto& [parent, children] : model) ASSERT_EQ(Children(tree, parent), children);
}

TEST_F(Containers, NodeCopiedFromTheTreeSurvivesGrowth) {
    Tree tree;
    // Room for exactly one node, so the second AddChild moves the block while its source pointer
    // still points into the old one.
    ASSERT_TRUE(tree.Reset(64, 64));
    TFoundFile f = Find(77);
    tree.AddChild(kRoot, &f);
    const uint32_t copy = tree.AddChild(kRoot, tree.Node(1));  // the block moves
    ASSERT_EQ(copy, 2u);
    EXPECT_EQ(tree.Node(2)->Start, 77u);
    // The sibling link must be written into the moved block as well.
    EXPECT_EQ(tree.Node(1)->NextSibling, 2u);
}

TEST_F(Containers, AppendsDuringEnumerationAreSafe) {
    Tree tree;
    ASSERT_TRUE(tree.Reset(64, 64));
    const TFoundFile f = Find(0);
    for (int i = 0; i < 3; ++i) tree.AddChild(kRoot, &f);
    int visited = 0;
    struct Ctx {
        Tree* tree;
        int* visited;
    } ctx{&tree, &visited};
    tree.EnumChildren(
        kRoot,
        [](void* p, uint32_t index, TFoundFile*, uint32_t) {
            auto* c = static_cast<Ctx*>(p);
            const TFoundFile child = Find(index);
            c->tree->AddChild(index, &child);  // grows and moves the block
            return ++*c->visited < 100;
        },
        &ctx, 0);
    // The new nodes go under the visited children, not under the root, so the root's chain stays
    // at three while Count includes all six.
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(tree.Count, 6u);
}

// A store emptied by freeing and reallocating its block directly, as the
// source cache does, takes new children cleanly.
TEST_F(Containers, BlockReplacedBehindTheTreesBack) {
    Tree tree;
    ASSERT_TRUE(tree.Reset(640, 64));
    const TFoundFile f = Find(0);
    for (int i = 0; i < 4; ++i) tree.AddChild(kRoot, &f);
    mem::vfree(tree.Data);
    tree.Data = static_cast<uint8_t*>(mem::valloc(640));
    // With both counters at zero, the next node is numbered 1 again, as the checks below expect.
    tree.Count = tree.LastIndex = 0;
    EXPECT_EQ(tree.AddChild(kRoot, &f), 1u);
    EXPECT_EQ(tree.AddChild(kRoot, &f), 2u);
    EXPECT_EQ(tree.AddChild(kRoot, &f), 3u);
    EXPECT_EQ(Children(tree, kRoot), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Containers, DamagedLinksEndWalks) {
    Tree tree;
    ASSERT_TRUE(tree.Reset(640, 64));
    const TFoundFile f = Find(0);
    for (int i = 0; i < 3; ++i) tree.AddChild(kRoot, &f);
    tree.Node(3)->NextSibling = 1;  // a cycle
    // The walk has to end even on a cycle; at most one repeat of node 1 is allowed.
    EXPECT_LE(Children(tree, kRoot).size(), 4u);
    tree.Node(3)->NextSibling = 999;  // a link to no node
    // A link past the last node ends the walk after node 3.
    EXPECT_EQ(Children(tree, kRoot), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Containers, FailedTreeGrowthKeepsTheTree) {
    Tree tree;
    // 4096 bytes hold 64 nodes: node 1 under the root plus 63 children under it fill the page.
    ASSERT_TRUE(tree.Reset(4096, 1 << 20));
    const TFoundFile f = Find(5);
    tree.AddChild(kRoot, &f);
    for (int i = 0; i < 63; ++i) tree.AddChild(1, &f);  // the first page is full
    win32::FailNextVirtualAllocations(100);
    EXPECT_EQ(tree.AddChild(1, &f), 0u);
    win32::FailNextVirtualAllocations(0);
    EXPECT_EQ(tree.Count, 64u);
    // The failed append left no link from the last sibling to a node that was never made.
    EXPECT_EQ(tree.Node(64)->NextSibling, 0u);
    EXPECT_EQ(Children(tree, 1).size(), 63u);
    EXPECT_EQ(tree.AddChild(1, &f), 65u);
    EXPECT_EQ(Children(tree, 1).size(), 64u);
    EXPECT_EQ(Children(tree, 1).back(), 65u);
}

}  // namespace
