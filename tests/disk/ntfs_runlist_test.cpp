/*
 * Tests NtDecompressMappingPairs and the runlist helpers. The decoder turns a non-resident
 * attribute's mapping pairs into a runlist of {VCN, LCN, length} elements ended by a zero-length
 * element. Given an existing list, it merges a further extent into it. Each case builds a $DATA
 * attribute with Attr, decodes it, and compares the list element by element. It also checks the
 * faults and passed-over values the decoder reports through its optional out-parameters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/runlist.h"
#include "tests/support/ntfs_record_builder.h"

namespace {

using ntfstest::Bytes;
using Runs = std::vector<NtRunlistElement>;

// Runlists from the decoder are freed with std::free, so Owned uses this deleter rather than
// delete.
struct FreeRunlist {
    void operator()(NtRunlistElement* p) const { std::free(p); }
};
using Owned = std::unique_ptr<NtRunlistElement, FreeRunlist>;

// Copies the elements up to and including the terminator (length 0). It relies on the list having
// one.
Runs ToVector(const NtRunlistElement* rl) {
    Runs v;
    for (size_t i = 0;; ++i) {
        v.push_back(rl[i]);
        if (rl[i].length == 0) return v;
    }
}

// allocated is in bytes; callers multiply a cluster count by kBpc.
Bytes Attr(int64_t lowest, int64_t highest, uint64_t allocated, Bytes pairs) {
    ntfstest::NonResidentShape s;
    s.lowest = lowest;
    s.highest = highest;
    s.allocated = allocated;
    s.pairs = std::move(pairs);
    return ntfstest::NonResidentAttr(0x80, s);
}

// Compares only VCN, LCN and length, and the sizes must match, terminator included.
bool Same(const Runs& a, const Runs& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].VCN != b[i].VCN || a[i].LCN != b[i].LCN || a[i].length != b[i].length)
            return false;
    return true;
}

std::string Show(const Runs& r) {
    std::string s;
    for (const auto& e : r)
        s += "{" + std::to_string(e.VCN) + "," + std::to_string(e.LCN) + "," +
             std::to_string(e.length) + "}";
    return s;
}

struct PairsCase {
    const char* label;
    int64_t lowest, highest;
    uint64_t allocatedClusters;
    Bytes pairs;
    bool ok;
    Runs expected;
};

// Cluster size used throughout. allocatedClusters * kBpc gives the attribute's allocated bytes.
constexpr uint32_t kBpc = 4096;

// Example, one_run: header 0x21 means 1 length byte and 2 offset bytes. The length is 0x18 = 24
// and the offset 0x5634 is read little-endian. That gives {0, 0x5634, 24}, then the terminator
// {24, E, 0}.
std::vector<PairsCase> PairsCases() {
    const int64_t H = kNtLcnHole, M = kNtLcnNotMapped, E = kNtLcnEnd;
    // sparse_run's second pair 0x01 has no offset bytes, so it makes a hole H. In
    // cluster_zero_is_data, delta 0xFF (-1) from LCN 1 gives LCN 0, which is data, not a hole.
    // lcn_below_zero: 1 + (-2) = -1 fails. base_extent_short covers 8 of 24 clusters, so VCNs 8-23
    // become not-mapped M. later_extent_alone starts at 8, so VCNs 0-7 are M and it ends with {16,
    // M, 0} rather than E.
    return {
        {"one_run", 0, 23, 24, {0x21, 0x18, 0x34, 0x56}, true, {{0, 0x5634, 24}, {24, E, 0}}},
        {"sparse_run",
         0,
         15,
         16,
         {0x11, 0x08, 0x10, 0x01, 0x08},
         true,
         {{0, 0x10, 8}, {8, H, 8}, {16, E, 0}}},
        {"cluster_zero_is_data",
         0,
         4,
         5,
         {0x11, 0x01, 0x01, 0x11, 0x04, 0xFF},
         true,
         {{0, 1, 1}, {1, 0, 4}, {5, E, 0}}},
        {"length_field_empty", 0, 0, 1, {0x10, 0x05}, false, {}},
        {"nine_byte_length", 0, 0, 1, {0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5}, false, {}},
        {"eight_byte_fields",
         0,
         1,
         2,
         {0x88, 2, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0},
         true,
         {{0, 0x10, 2}, {2, E, 0}}},
        {"negative_length", 0, 0, 1, {0x11, 0xFF, 0x05}, false, {}},
        {"lcn_below_zero", 0, 0, 1, {0x11, 0x01, 0xFE}, false, {}},
        {"vcn_overflow",
         0,
         0,
         1,
         {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x01},
         false,
         {}},
        {"lcn_overflow",
         0,
         1,
         2,
         {0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
          0x81, 0x01, 0x01, 0,    0,    0,    0,    0,    0,    0},
         false,
         {}},
        {"run_end_past_lcn_range",
         0,
         1,
         2,
         {0x81, 0x02, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         false,
         {}},
        {"highest_mismatch", 0, 30, 31, {0x21, 0x18, 0x34, 0x56}, false, {}},
        {"highest_past_allocation", 0, 23, 20, {0x21, 0x18, 0x34, 0x56}, false, {}},
        // The runs of a base extent cover its allocation: only the highest
        // VCN disagrees, and it is passed over.
        {"highest_passed_over",
         0,
         0x7FFFFFFFFFFF,
         24,
         {0x21, 0x18, 0x34, 0x56},
         true,
         {{0, 0x5634, 24}, {24, E, 0}}},
        {"base_extent_short",
         0,
         7,
         24,
         {0x11, 0x08, 0x40},
         true,
         {{0, 0x40, 8}, {8, M, 16}, {24, E, 0}}},
        {"later_extent_alone",
         8,
         15,
         24,
         {0x11, 0x08, 0x60},
         true,
         {{0, M, 8}, {8, 0x60, 8}, {16, M, 0}}},
        {"negative_lowest", -1, 0, 1, {0x11, 0x01, 0x01}, false, {}},
    };
}

class MappingPairs : public testing::TestWithParam<PairsCase> {};

TEST_P(MappingPairs, Decode) {
    const PairsCase& c = GetParam();
    Bytes attr = Attr(c.lowest, c.highest, c.allocatedClusters * kBpc, c.pairs);
    // nullptr means there is no runlist to merge into; the attribute is decoded on its own.
    Owned rl(NtDecompressMappingPairs(kBpc, attr.data(), attr.size(), nullptr));
    ASSERT_EQ(rl != nullptr, c.ok);
    if (c.ok) {
        EXPECT_TRUE(Same(ToVector(rl.get()), c.expected)) << Show(ToVector(rl.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MappingPairs, testing::ValuesIn(PairsCases()),
                         [](const auto& test) { return std::string(test.param.label); });

// What the decoder names: a highest VCN it passes over, where the runs of a
// base extent cover the allocation and the data lies within, and what keeps
// it from passing one over; a starting VCN with its top bit set.
TEST(MappingPairs, AHighestVcnIsPassedOverOnlyWhereTheRestAgrees) {
    // Each case decodes the same pairs (24 clusters at LCN 0x5634) and varies the lowest and
    // highest VCN, the allocation and the data size.
    const struct {
        const char* label;
        int64_t lowest, highest;
        uint64_t allocatedClusters, dataSize;
        bool ok;
        // When the decode succeeds this is the kind reported in spared, otherwise the kind
        // reported in fault.
        NtFaultKind named;  // spared when ok, else the fault
    } cases[] = {
        {"passed over", 0, 0x7FFFFFFFFFFF, 24, 24 * kBpc - 100, true, NtFaultKind::HighestVcn},
        {"data past the allocation", 0, 0x7FFFFFFFFFFF, 24, 25 * kBpc, false,
         NtFaultKind::Coverage},
        {"runs short of the allocation", 0, 0x7FFFFFFFFFFF, 30, 100, false, NtFaultKind::Coverage},
        {"a later extent", 8, 0x7FFFFFFFFFFF, 32, 100, false, NtFaultKind::Coverage},
        {"a starting VCN with its top bit set", INT64_MIN / 8 * 7, 23, 24, 100, false,
         NtFaultKind::StartVcn},
    };
    // Example, "passed over": lowest 0, a 24-cluster allocation and data of 24*4096-100 bytes all
    // agree with the runs. The impossible highest VCN is therefore passed over, and spared records
    // it with the last real VCN, 23. Data of 25 clusters, or an allocation of 30 clusters, breaks
    // that agreement and gives Coverage.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ntfstest::NonResidentShape shape;
        shape.lowest = c.lowest;
        shape.highest = c.highest;
        shape.allocated = c.allocatedClusters * kBpc;
        shape.dataSize = shape.initialized = c.dataSize;
        shape.pairs = {0x21, 0x18, 0x34, 0x56};
        const Bytes attr = ntfstest::NonResidentAttr(0x80, shape);
        NtFault fault, spared;
        Owned rl(
            NtDecompressMappingPairs(kBpc, attr.data(), attr.size(), nullptr, &fault, &spared));
        ASSERT_EQ(rl != nullptr, c.ok);
        EXPECT_EQ((c.ok ? spared : fault).kind, c.named);
        if (c.ok) {
            EXPECT_EQ(spared.runs.highest, c.highest);
            EXPECT_EQ(spared.runs.last, 23);
        }
    }
}

TEST(MappingPairs, NeverReadsPastTheAttribute) {
    // The pairs fill the attribute to its last byte: a length field that
    // needs one byte more fails; one that ends exactly there is the end.
    Bytes attr = Attr(0, 0, kBpc, {});
    // Offset 0x20 of the non-resident header is where the mapping pairs start. The attribute is
    // cut to end three bytes after it.
    const size_t off = ntfs::Le16(attr.data() + 0x20);
    attr.resize(off + 3);
    // The attribute's own length field at +4 is updated to match the cut size.
    ntfstest::Put32(attr, 4, uint32_t(attr.size()));
    attr[off] = 0x11;
    attr[off + 1] = 0x01;
    attr[off + 2] = 0x07;
    Owned ok(NtDecompressMappingPairs(kBpc, attr.data(), attr.size(), nullptr));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.get()[0].LCN, 7);
    // 0x21 asks for two LCN bytes but only one is left, so decoding must fail rather than read
    // past the end.
    attr[off] = 0x21;
    EXPECT_EQ(NtDecompressMappingPairs(kBpc, attr.data(), attr.size(), nullptr), nullptr);
    // A pairs offset past the attribute.
    ntfstest::Put16(attr, 0x20, uint16_t(attr.size() + 1));
    EXPECT_EQ(NtDecompressMappingPairs(kBpc, attr.data(), attr.size(), nullptr), nullptr);
    // The caller's bound wins over a length field claiming more.
    Bytes big = Attr(0, 0, kBpc, {0x11, 0x01, 0x07});
    // The length field claims 0x10000 bytes, but the size passed in is the real buffer's, and the
    // decode succeeds within it.
    ntfstest::Put32(big, 4, 0x10000);
    Owned bounded(NtDecompressMappingPairs(kBpc, big.data(), big.size(), nullptr));
    EXPECT_TRUE(bounded);
}

// Covers a resident attribute, a size of 0x20 that is too short for the non-resident header, a
// zero cluster size, and a null attribute. Each returns null.
TEST(MappingPairs, ResidentAndTinyAttributesFail) {
    Bytes resident = ntfstest::ResidentAttr(0x80, {1, 2, 3});
    EXPECT_EQ(NtDecompressMappingPairs(kBpc, resident.data(), resident.size(), nullptr), nullptr);
    Bytes attr = Attr(0, 0, kBpc, {0x11, 0x01, 0x07});
    EXPECT_EQ(NtDecompressMappingPairs(kBpc, attr.data(), 0x20, nullptr), nullptr);
    EXPECT_EQ(NtDecompressMappingPairs(0, attr.data(), attr.size(), nullptr), nullptr);
    EXPECT_EQ(NtDecompressMappingPairs(kBpc, nullptr, 0, nullptr), nullptr);
}

TEST(RunlistMerge, ExtentsCombineInEitherOrder) {
    const int64_t E = kNtLcnEnd;
    // The extents after the base have allocated 0; only the base carries the 24-cluster
    // allocation. Each order must give the same complete list.
    Bytes base = Attr(0, 7, 24 * kBpc, {0x11, 0x08, 0x40});
    Bytes second = Attr(8, 15, 0, {0x11, 0x08, 0x60});
    Bytes third = Attr(16, 23, 0, {0x11, 0x08, 0x48});
    const Runs expected{{0, 0x40, 8}, {8, 0x60, 8}, {16, 0x48, 8}, {24, E, 0}};
    const std::vector<std::vector<const Bytes*>> orders{
        {&base, &second, &third}, {&third, &second, &base}, {&second, &base, &third}};
    for (const auto& order : orders) {
        NtRunlistElement* rl = nullptr;
        for (const Bytes* a : order) {
            // Each successful merge returns the list that replaces rl. The earlier pointer is not
            // freed here, and only the final list is owned below.
            NtRunlistElement* next = NtDecompressMappingPairs(kBpc, a->data(), a->size(), rl);
            ASSERT_NE(next, nullptr);
            rl = next;
        }
        Owned owned(rl);
        EXPECT_TRUE(Same(ToVector(rl), expected)) << Show(ToVector(rl));
        EXPECT_TRUE(NtRunlistIsComplete(rl));
    }
}

TEST(RunlistMerge, AdjacentRunsFold) {
    // The second extent continues the first run on the disk: one run results.
    Bytes base = Attr(0, 7, 12 * kBpc, {0x21, 0x08, 100, 0});
    Bytes next = Attr(8, 11, 0, {0x21, 0x04, 108, 0});
    Owned rl(NtDecompressMappingPairs(kBpc, base.data(), base.size(), nullptr));
    ASSERT_TRUE(rl);
    NtRunlistElement* merged = NtDecompressMappingPairs(kBpc, next.data(), next.size(), rl.get());
    ASSERT_NE(merged, nullptr);
    // The merged list replaces the first one, so the old pointer is released rather than freed.
    rl.release();
    rl.reset(merged);
    EXPECT_TRUE(Same(ToVector(merged), {{0, 100, 12}, {12, kNtLcnEnd, 0}}))
        << Show(ToVector(merged));
}

TEST(RunlistMerge, OverlapIsRefusedAndInputsStayOwned) {
    Bytes base = Attr(0, 7, 8 * kBpc, {0x11, 0x08, 0x40});
    // VCNs 4-7 overlap the base's 0-7. The merge returns null, and the base list must be left as
    // it was and still owned by the caller.
    Bytes clash = Attr(4, 7, 0, {0x11, 0x04, 0x60});
    Owned rl(NtDecompressMappingPairs(kBpc, base.data(), base.size(), nullptr));
    ASSERT_TRUE(rl);
    const Runs before = ToVector(rl.get());
    EXPECT_EQ(NtDecompressMappingPairs(kBpc, clash.data(), clash.size(), rl.get()), nullptr);
    EXPECT_TRUE(Same(ToVector(rl.get()), before));
}

struct MergeableCase {
    NtRunlistElement a, b;
    bool mergeable;
};

TEST(RunlistMerge, Mergeability) {
    // -1 marks a hole and -2 a not-mapped run. Data runs merge only when the second starts at the
    // first's VCN + length and at its LCN + length.
    const MergeableCase cases[] = {
        {{0, -1, 4}, {9, -1, 2}, true},  // holes merge whatever their VCNs
        {{0, 100, 8}, {8, 108, 4}, true},
        {{0, 100, 8}, {9, 108, 4}, false},
        {{0, 100, 8}, {8, 109, 4}, false},
        {{0, -2, 8}, {8, -2, 4}, false},  // not-mapped runs never merge
        {{0, -1, 8}, {8, 8, 4}, false},
        // Ends that do not fit 64 bits (damaged runs) never merge.
        {{0, INT64_MAX - 1, 4}, {4, 2, 1}, false},
        {{INT64_MAX - 1, 100, 4}, {1, 104, 1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(NtRunlistAreMergeable(&c.a, &c.b), c.mergeable);
    // A null element is never mergeable.
    EXPECT_FALSE(NtRunlistAreMergeable(nullptr, &cases[0].a));
}

}  // namespace
