// Raw memory routines, pattern searches and bit helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/tavro/memory/rawmem.h"

namespace M = TAVRO::System::Memory;

namespace {

using Bytes = std::vector<uint8_t>;

// MemEqual reports 1 when the first n bytes match and 0 when any differ. Here it gives 1 for two
// bytes ({1,2} against {1,2}) and 0 for three, where 3 differs from 4.
TEST(RawMem, EqualAndFill) {
    const uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 4};
    EXPECT_EQ(M::MemEqual(a, b, 2), 1);
    EXPECT_EQ(M::MemEqual(a, b, 3), 0);
    // A count of 0 reports 0, not 1, even when both pointers are the same buffer.
    EXPECT_EQ(M::MemEqual(a, a, 0), 0);
    uint8_t buf[4] = {};
    // Only the first 3 bytes become 9 and buf[3] keeps its 0, which shows the count bounds the
    // write.
    M::MemFill(buf, 3, 9);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{9, 9, 9, 0}));
    M::MemFill(nullptr, 3, 9);  // nothing happens
}

TEST(RawMem, MoveOverlapping) {
    uint8_t buf[16];
    for (int i = 0; i < 16; ++i) buf[i] = static_cast<uint8_t>(i);
    // The destination starts 3 bytes past the source. A front-to-back copy would overwrite bytes
    // 3..9 before reading them, so the check expects the original 0..9 at buf[3..12].
    M::MemMove(buf + 3, buf, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[3 + i], i);
    for (int i = 0; i < 16; ++i) buf[i] = static_cast<uint8_t>(i);
    // This is the opposite overlap, with the destination before the source: buf[0..9] must read
    // 3..12.
    M::MemMove(buf, buf + 3, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], i + 3);
}

// One shift case. left picks MemShiftLeft over MemShiftRight, start is the offset into the
// six-byte buffer {1..6}, count is the number of bytes moved, and expected is the whole buffer
// afterwards.
struct ShiftCase {
    bool left;
    int start;
    uint32_t count;
    int32_t distance;
    Bytes expected;
};

TEST(RawMem, Shifts) {
    // First case traced: a right shift of bytes 1,2,3,4 by 2 puts them at positions 2..5 and
    // leaves positions 0 and 1 as they were, giving 1,2,1,2,3,4. A left shift of the bytes at 2..5
    // moves 3,4,5,6 to 0..3, giving 3,4,5,6,5,6.
    const ShiftCase cases[] = {
        {false, 0, 4, 2, {1, 2, 1, 2, 3, 4}},
        {true, 2, 4, 2, {3, 4, 5, 6, 5, 6}},
        {true, 0, 4, -2, {1, 2, 1, 2, 3, 4}},  // negative: the other way
        {false, 2, 4, -2, {3, 4, 5, 6, 5, 6}},
        {false, 0, 4, 0, {1, 2, 3, 4, 5, 6}},  // a shift by 0 does nothing
        {true, 2, 4, 0, {1, 2, 3, 4, 5, 6}},
        {true, 2, 0, 2, {1, 2, 3, 4, 5, 6}},  // a count of 0 does nothing
    };
    for (const auto& c : cases) {
        Bytes buf{1, 2, 3, 4, 5, 6};
        if (c.left)
            M::MemShiftLeft(buf.data() + c.start, c.count, c.distance);
        else
            M::MemShiftRight(buf.data() + c.start, c.count, c.distance);
        EXPECT_EQ(buf, c.expected) << c.left << " " << c.start << " " << c.distance;
    }
    // These calls with a null buffer only need to return without touching memory.
    M::MemShiftLeft(nullptr, 4, 2);
    M::MemShiftRight(nullptr, 4, 2);
}

// Shared by Collect and the search loop, which resets both before each case. A g_stopAfter of 0
// means never ask the search to stop.
std::vector<uint32_t> g_hits;
int g_stopAfter = 0;

// Returns nonzero to let the search go on. With g_stopAfter 1, the first hit makes the size 1,
// which is not below 1, so it returns 0 and the search ends after one hit.
int Collect(uint32_t offset) {
    g_hits.push_back(offset);
    return g_stopAfter == 0 || static_cast<int>(g_hits.size()) < g_stopAfter;
}

// The context must point to a std::vector<uint32_t>. It always returns 1, so the search never
// stops early.
int CollectWithContext(void* context, uint32_t offset) {
    static_cast<std::vector<uint32_t>*>(context)->push_back(offset);
    return 1;
}

struct SearchCase {
    std::string buffer;
    std::string pattern;
    int stopAfter;
    std::vector<uint32_t> hits;
};

TEST(RawMem, PatternSearches) {
    const SearchCase cases[] = {
        {"abab", "ab", 0, {0, 2}},
        {"aaaa", "aa", 0, {0, 1, 2}},  // overlapping hits
        {"abab", "ab", 1, {0}},        // the callback stops the search
        {"ab", "abc", 0, {}},          // longer than the buffer
        {"abc", "", 0, {}},            // a pattern of length 0 finds nothing
        {"xyzab", "ab", 0, {3}},       // a hit at the very end
        {std::string("a\0b\0", 4), std::string("\0", 1), 0, {1, 3}},
    };
    for (const auto& c : cases) {
        const auto len = static_cast<uint32_t>(c.buffer.size());
        const auto patLen = static_cast<uint32_t>(c.pattern.size());
        g_hits.clear();
        g_stopAfter = c.stopAfter;
        // Both searches return true whether they find nothing, stop early or run to the end.
        EXPECT_TRUE(M::MemFindPattern(c.buffer.data(), c.pattern.data(), len, patLen, Collect));
        EXPECT_EQ(g_hits, c.hits) << c.buffer;
        // PatternSearch runs only for the cases that never stop, because CollectWithContext always
        // asks to continue.
        if (c.stopAfter == 0) {
            std::vector<uint32_t> hits;
            EXPECT_TRUE(M::PatternSearch(c.buffer.data(), c.pattern.data(), len, patLen,
                                         CollectWithContext, &hits));
            EXPECT_EQ(hits, c.hits) << c.buffer;
        }
    }
}

TEST(RawMem, Bits) {
    uint32_t bits[3] = {};
    // The word index is bit / 32 and the bit within the word is bit % 32. Bit 33 is bit 1 of
    // bits[1], value 2, and bit 95 is bit 31 of bits[2], value 0x80000000.
    M::SetBit(bits, 0, true);
    M::SetBit(bits, 33, true);
    M::SetBit(bits, 95, true);
    EXPECT_EQ(bits[0], 1u);
    EXPECT_EQ(bits[1], 2u);
    EXPECT_EQ(bits[2], 0x80000000u);
    M::SetBit(bits, 33, false);
    EXPECT_EQ(bits[1], 0u);
    EXPECT_TRUE(M::TestBit(0x80000000u, 31));
    EXPECT_TRUE(M::TestBit(0x1u, 32));  // the bit number is taken modulo 32
    EXPECT_FALSE(M::TestBit(0x2u, 0));
}

}  // namespace
