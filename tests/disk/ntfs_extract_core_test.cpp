#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "disk/ntfs/extract_core.h"
#include "tests/support/lznt1_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBpc = 512;

// A volume of clusters in memory that counts its reads.
class FakeVolume : public NtClusterReader {
public:
    explicit FakeVolume(size_t clusters) : data_(clusters * kBpc) {
        std::mt19937 rng(7);
        for (auto& b : data_) b = uint8_t(rng());
    }
    bool ReadClusters(int64_t lcn, uint64_t clusters, uint8_t* out) override {
        ++reads;
        if (lcn < 0 || uint64_t(lcn) + clusters > data_.size() / kBpc) return false;
        readEnd = std::max(readEnd, (uint64_t(lcn) + clusters) * kBpc);
        if (bad >= lcn && uint64_t(bad - lcn) < clusters) {
            ++badReads;
            return false;
        }
        std::memcpy(out, data_.data() + lcn * kBpc, clusters * kBpc);
        return true;
    }
    bool Cancelled() override { return cancelAfter >= 0 && reads > cancelAfter; }
    uint64_t HeldBytes() override { return held; }
    uint8_t* Cluster(int64_t lcn) { return data_.data() + lcn * kBpc; }
    Bytes Take(int64_t lcn, int64_t clusters) {
        return Bytes(Cluster(lcn), Cluster(lcn) + clusters * kBpc);
    }
    int reads = 0;
    int cancelAfter = -1;
    int64_t bad = -1;  // a cluster that cannot be read
    int badReads = 0;
    uint64_t held = UINT64_MAX;  // where the source ends
    uint64_t readEnd = 0;        // the end of the furthest read

private:
    Bytes data_;
};

class VectorOutput : public NtOutput {
public:
    bool Write(const uint8_t* d, size_t n) override {
        bytes.insert(bytes.end(), d, d + n);
        return bytes.size() <= limit;
    }
    Bytes bytes;
    size_t limit = SIZE_MAX;
};

using Runs = std::vector<NtRunlistElement>;

Runs Terminated(Runs r, int64_t endLcn = kNtLcnEnd) {
    int64_t vcn = 0;
    for (auto& e : r) {
        e.VCN = vcn;
        vcn += e.length;
    }
    r.push_back({vcn, endLcn, 0});
    return r;
}

NtExtractStatus Extract(FakeVolume& v, const Runs& rl, uint64_t size, NtOutput& out,
                        unsigned cu = 0, uint64_t init = UINT64_MAX) {
    NtRunJob job;
    job.runlist = rl.data();
    job.dataSize = size;
    job.initializedSize = init == UINT64_MAX ? size : init;
    job.compressionUnit = cu;
    job.bytesPerCluster = kBpc;
    job.pieceBytes = 4 * kBpc;
    return NtExtractRuns(job, v, out);
}

TEST(ExtractCore, PlainRunsHolesAndClusterZero) {
    FakeVolume v(64);
    // 3 clusters at 0 ($Boot's place is real data), a hole of 2, 5 at 40.
    const Runs rl = Terminated({{0, 0, 3}, {0, kNtLcnHole, 2}, {0, 40, 5}});
    const uint64_t size = 9 * kBpc + 100;
    VectorOutput out;
    ASSERT_EQ(Extract(v, rl, size, out), NtExtractStatus::Ok);
    Bytes expected = v.Take(0, 3);
    expected.resize(expected.size() + 2 * kBpc, 0);
    Bytes tail = v.Take(40, 5);
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.resize(size);
    EXPECT_EQ(out.bytes, expected);
}

TEST(ExtractCore, MemoryOutputIsBoundedAndDirect) {
    FakeVolume v(16);
    const Runs rl = Terminated({{0, 4, 8}});
    Bytes block(8 * kBpc, 0xAA);
    NtMemoryOutput mem(block.data(), block.size());
    ASSERT_EQ(Extract(v, rl, 8 * kBpc, mem), NtExtractStatus::Ok);
    EXPECT_EQ(block, v.Take(4, 8));
    // A value larger than the block fails instead of writing past it.
    Bytes small(2 * kBpc);
    NtMemoryOutput tight(small.data(), small.size());
    EXPECT_EQ(Extract(v, rl, 8 * kBpc, tight), NtExtractStatus::WriteFailed);
    EXPECT_LE(tight.Used(), small.size());
}

struct ShortCase {
    const char* label;
    Runs runs;
    int64_t endLcn;
    uint64_t size;
    NtExtractStatus expected;
};

TEST(ExtractCore, NeverTruncatesSilently) {
    const ShortCase cases[] = {
        {"runlist_ends_early", {{0, 2, 2}}, kNtLcnEnd, 3 * kBpc, NtExtractStatus::BadRunlist},
        {"not_mapped_inside",
         {{0, 2, 2}, {0, kNtLcnNotMapped, 2}},
         kNtLcnEnd,
         4 * kBpc,
         NtExtractStatus::BadRunlist},
        {"later_extent_missing",
         {{0, 2, 2}},
         kNtLcnNotMapped,
         3 * kBpc,
         NtExtractStatus::BadRunlist},
        {"not_mapped_after_data",
         {{0, 2, 2}, {0, kNtLcnNotMapped, 2}},
         kNtLcnEnd,
         2 * kBpc,
         NtExtractStatus::Ok},
        {"read_past_volume", {{0, 60, 8}}, kNtLcnEnd, 8 * kBpc, NtExtractStatus::ReadFailed},
    };
    for (const auto& c : cases) {
        FakeVolume v(64);
        VectorOutput out;
        EXPECT_EQ(Extract(v, Terminated(c.runs, c.endLcn), c.size, out), c.expected) << c.label;
    }
}

struct CutCase {
    const char* label;
    Runs runs;
    uint64_t size;
    unsigned cu;
    NtExtractCut cut;
    uint64_t kept;  // clusters from the first run's LCN on that the value keeps
};

// Where the volume holds no more of a value, the value ends: data past the
// runs' end or past the volume's last cluster is cut, never made of zeros,
// however large a damaged size or run claims it is.
TEST(ExtractCore, AValueEndsWhereTheVolumeHoldsNoMoreOfIt) {
    const CutCase cases[] = {
        {"runs_end_early", {{0, 2, 2}}, 3 * kBpc, 0, NtExtractCut::RunsEnd, 2},
        {"run_past_the_volume", {{0, 60, 8}}, 8 * kBpc, 0, NtExtractCut::PastVolumeEnd, 4},
        {"huge_run_and_size",
         {{0, 2, 2}, {0, 1000000, int64_t(1) << 40}},
         uint64_t(1) << 50,
         0,
         NtExtractCut::PastVolumeEnd,
         2},
        {"unit_past_the_volume",
         {{0, 32, 16}, {0, 56, 16}},
         32 * kBpc,
         4,
         NtExtractCut::PastVolumeEnd,
         16},
    };
    for (const auto& c : cases) {
        FakeVolume v(64);
        VectorOutput out;
        const Runs rl = Terminated(c.runs);
        NtRunJob job;
        job.runlist = rl.data();
        job.dataSize = job.initializedSize = c.size;
        job.compressionUnit = c.cu;
        job.bytesPerCluster = kBpc;
        job.pieceBytes = 4 * kBpc;
        job.volumeClusters = 64;
        NtExtractOutcome outcome;
        EXPECT_EQ(NtExtractRuns(job, v, out, &outcome), NtExtractStatus::BadRunlist) << c.label;
        EXPECT_TRUE(outcome.complete) << c.label;
        EXPECT_EQ(outcome.cut, c.cut) << c.label;
        EXPECT_EQ(outcome.cutAt, c.kept * kBpc) << c.label;
        EXPECT_EQ(outcome.zeroedBytes, 0u) << c.label;
        EXPECT_EQ(out.bytes, v.Take(c.runs[0].LCN, int64_t(c.kept))) << c.label;
    }
}

struct SourceEndCase {
    const char* label;
    Runs runs;
    uint64_t size;
    unsigned cu;
    uint64_t held;  // bytes of the volume the source holds
    Bytes (*kept)(FakeVolume& v);
};

// Where the source ends inside the volume, a value ends with the last of its
// bytes the source holds: nothing past that end is read, and no zeros stand
// for it. A hole there is zeros all the same; a compressed unit that reaches
// past it cannot be had whole and is left out.
TEST(ExtractCore, AValueEndsWhereTheSourceEnds) {
    const SourceEndCase cases[] = {
        {"inside_a_cluster",
         {{0, 10, 8}},
         8 * kBpc,
         0,
         14 * kBpc + 100,
         [](FakeVolume& v) {
             Bytes b = v.Take(10, 5);
             b.resize(4 * kBpc + 100);
             return b;
         }},
        {"at_a_fragment",
         {{0, 10, 2}, {0, 50, 2}},
         4 * kBpc,
         0,
         20 * kBpc,
         [](FakeVolume& v) { return v.Take(10, 2); }},
        {"wholly_past", {{0, 40, 4}}, 4 * kBpc, 0, 20 * kBpc, [](FakeVolume&) { return Bytes(); }},
        {"unit_across_the_end",
         {{0, 32, 16}, {0, 48, 16}},
         32 * kBpc,
         4,
         56 * kBpc,
         [](FakeVolume& v) { return v.Take(32, 16); }},
    };
    for (const auto& c : cases) {
        FakeVolume v(64);
        v.held = c.held;
        VectorOutput out;
        const Runs rl = Terminated(c.runs);
        NtRunJob job;
        job.runlist = rl.data();
        job.dataSize = job.initializedSize = c.size;
        job.compressionUnit = c.cu;
        job.bytesPerCluster = kBpc;
        job.pieceBytes = 4 * kBpc;
        NtExtractOutcome outcome;
        EXPECT_EQ(NtExtractRuns(job, v, out, &outcome), NtExtractStatus::SourceEnds) << c.label;
        EXPECT_TRUE(outcome.complete) << c.label;
        EXPECT_EQ(outcome.cut, NtExtractCut::SourceEnds) << c.label;
        const Bytes kept = c.kept(v);
        EXPECT_EQ(outcome.cutAt, kept.size()) << c.label;
        EXPECT_EQ(outcome.zeroedBytes, 0u) << c.label;
        EXPECT_EQ(out.bytes, kept) << c.label;
        EXPECT_LE(v.readEnd, (c.held + kBpc - 1) / kBpc * kBpc) << c.label << ": read past the end";
    }
    // A hole past the end is no data of the source: the value is whole.
    FakeVolume v(64);
    v.held = 12 * kBpc;
    VectorOutput out;
    const Runs rl = Terminated({{0, 10, 2}, {0, kNtLcnHole, 4}});
    EXPECT_EQ(Extract(v, rl, 6 * kBpc, out), NtExtractStatus::Ok);
    Bytes whole = v.Take(10, 2);
    whole.resize(6 * kBpc, 0);
    EXPECT_EQ(out.bytes, whole);
}

// The bytes that could not be read are counted once, as bytes of the value
// (not of the last cluster's slack), with the offset of the first of them.
TEST(ExtractCore, UnreadableBytesAreCountedWhereTheyLie) {
    FakeVolume v(64);
    v.bad = 12;
    VectorOutput out;
    NtRunJob job;
    const Runs rl = Terminated({{0, 10, 4}});
    job.runlist = rl.data();
    job.dataSize = job.initializedSize = 3 * kBpc + 10;
    job.bytesPerCluster = kBpc;
    job.pieceBytes = 4 * kBpc;
    NtExtractOutcome outcome;
    EXPECT_EQ(NtExtractRuns(job, v, out, &outcome), NtExtractStatus::ReadFailed);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.zeroedBytes, kBpc);
    EXPECT_EQ(outcome.firstZeroed, 2 * kBpc);
    ASSERT_EQ(out.bytes.size(), job.dataSize);
    // Only the value's 10 bytes of the last cluster count.
    v.bad = 13;
    out.bytes.clear();
    EXPECT_EQ(NtExtractRuns(job, v, out, &outcome), NtExtractStatus::ReadFailed);
    EXPECT_EQ(outcome.zeroedBytes, 10u);
    EXPECT_EQ(outcome.firstZeroed, 3 * kBpc);
}

TEST(ExtractCore, InitializedSizeReadsAsZeros) {
    FakeVolume v(16);
    VectorOutput out;
    ASSERT_EQ(Extract(v, Terminated({{0, 1, 8}}), 8 * kBpc, out, 0, 3 * kBpc + 7),
              NtExtractStatus::Ok);
    Bytes expected = v.Take(1, 8);
    std::fill(expected.begin() + 3 * kBpc + 7, expected.end(), 0);
    EXPECT_EQ(out.bytes, expected);
}

struct ZeroRunCase {
    const char* label;
    int64_t lcn;    // of the one run
    uint64_t init;  // initialized size
};

TEST(ExtractCore, HugeZeroRunsGiveTheValueSize) {
    // 2^55 clusters of 512 bytes are 2^64 bytes: a run that long (damage)
    // still gives exactly the value's bytes, all zeros.
    const ZeroRunCase cases[] = {
        {"sparse", kNtLcnHole, 1000},
        {"past_initialized", 1, 0},
    };
    for (const auto& c : cases) {
        FakeVolume v(4);
        VectorOutput out;
        const Runs rl = Terminated({{0, c.lcn, int64_t(1) << 55}});
        EXPECT_EQ(Extract(v, rl, 1000, out, 0, c.init), NtExtractStatus::Ok) << c.label;
        EXPECT_EQ(out.bytes, Bytes(1000, 0)) << c.label;
    }
}

// Every cluster number reads as zeros: a reader that bounds nothing.
class EndlessZeros : public NtClusterReader {
public:
    bool ReadClusters(int64_t, uint64_t clusters, uint8_t* out) override {
        std::memset(out, 0, clusters * kBpc);
        return true;
    }
};

TEST(ExtractCore, UnitsAtTheLastClusterNumbersStayInRange) {
    // Two raw 16-cluster units whose run ends just below the largest LCN:
    // reading ahead must not count past it.
    EndlessZeros zeros;
    VectorOutput out;
    const Runs rl = Terminated({{0, INT64_MAX - 40, 32}});
    NtRunJob job;
    job.runlist = rl.data();
    job.dataSize = job.initializedSize = 32 * kBpc;
    job.compressionUnit = 4;
    job.bytesPerCluster = kBpc;
    EXPECT_EQ(NtExtractRuns(job, zeros, out), NtExtractStatus::Ok);
    EXPECT_EQ(out.bytes, Bytes(32 * kBpc, 0));
}

TEST(ExtractCore, OversizedCompressionUnitIsRefused) {
    // 4096 clusters of 64 KiB would be two 256 MiB buffers.
    FakeVolume v(4);
    VectorOutput out;
    const Runs rl = Terminated({{0, 1, 4096}});
    NtRunJob job;
    job.runlist = rl.data();
    job.dataSize = job.initializedSize = 4096;
    job.compressionUnit = 12;
    job.bytesPerCluster = 65536;
    job.pieceBytes = 65536;
    EXPECT_EQ(NtExtractRuns(job, v, out), NtExtractStatus::BadSize);
    EXPECT_EQ(v.reads, 0);
}

TEST(ExtractCore, CancelFails) {
    FakeVolume v(64);
    v.cancelAfter = 1;
    VectorOutput out;
    EXPECT_EQ(Extract(v, Terminated({{0, 1, 40}}), 40 * kBpc, out), NtExtractStatus::Cancelled);
}

// Compressed attributes: units of 16 clusters.
class CompressedLayout : public testing::Test {
protected:
    static constexpr unsigned kCu = 4;
    static constexpr size_t kUnit = 16 * kBpc;

    // Writes `packed` into the volume at the given cluster pieces.
    void Place(FakeVolume& v, const Bytes& packed,
               const std::vector<std::pair<int64_t, int64_t>>& pieces) {
        size_t at = 0;
        for (auto [lcn, n] : pieces) {
            std::memset(v.Cluster(lcn), 0, n * kBpc);
            const size_t take =
                std::min(packed.size() - std::min(at, packed.size()), size_t(n) * kBpc);
            if (take) std::memcpy(v.Cluster(lcn), packed.data() + at, take);
            at += n * kBpc;
        }
    }
    static Bytes Text(size_t n, char seed) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + (i / 7) % 13);
        return b;
    }
};

TEST_F(CompressedLayout, UnitsAcrossRunsRawUnitsAndSparseUnits) {
    FakeVolume v(256);
    const Bytes u0 = Text(kUnit, 'a'), u2 = Text(kUnit, 'k');
    const Bytes p0 = ntfstest::Lznt1Encode(u0), p2 = ntfstest::Lznt1Encode(u2);
    ASSERT_LT(p0.size(), 3 * kBpc);
    // Unit 0: compressed, its clusters split over two runs (1 at 10, 2 at 50).
    Place(v, p0, {{10, 1}, {50, 2}});
    // Unit 1: stored raw over two runs (16 clusters: 6 at 100, 10 at 120).
    Bytes u1 = v.Take(100, 6);
    Bytes more = v.Take(120, 10);
    u1.insert(u1.end(), more.begin(), more.end());
    // Unit 2: compressed in one run; unit 3: all sparse.
    Place(v, p2, {{200, 3}});
    const Runs rl = Terminated({{0, 10, 1},
                                {0, 50, 2},
                                {0, kNtLcnHole, 13},
                                {0, 100, 6},
                                {0, 120, 10},
                                {0, 200, 3},
                                {0, kNtLcnHole, 13},
                                {0, kNtLcnHole, 16}});
    const uint64_t size = 3 * kUnit + 1000;
    VectorOutput out;
    ASSERT_EQ(Extract(v, rl, size, out, kCu), NtExtractStatus::Ok);
    Bytes expected = u0;
    expected.insert(expected.end(), u1.begin(), u1.end());
    expected.insert(expected.end(), u2.begin(), u2.end());
    expected.resize(size, 0);
    EXPECT_EQ(out.bytes, expected);
}

TEST_F(CompressedLayout, LongRunThenHoleIsRawUnitsAndOneCompressedUnit) {
    // 37 clusters then a hole of 11: units 0 and 1 stored as they are, unit 2
    // compressed in the last 5 clusters of the run.
    FakeVolume v(256);
    const Bytes u2 = Text(kUnit, 'q');
    const Bytes packed = ntfstest::Lznt1Encode(u2);
    ASSERT_LE(packed.size(), 5 * kBpc);
    Place(v, packed, {{100 + 32, 5}});
    const Bytes raw = v.Take(100, 32);
    const Runs rl = Terminated({{0, 100, 37}, {0, kNtLcnHole, 11}});
    VectorOutput out;
    ASSERT_EQ(Extract(v, rl, 3 * kUnit - 7, out, kCu), NtExtractStatus::Ok);
    Bytes expected = raw;
    expected.insert(expected.end(), u2.begin(), u2.end());
    expected.resize(3 * kUnit - 7);
    EXPECT_EQ(out.bytes, expected);
}

TEST_F(CompressedLayout, ShortUnitDoesNotShowThePreviousOne) {
    FakeVolume v(256);
    const Bytes u0 = Text(kUnit, 'a');
    const Bytes u1 = Text(100, 'z');  // decodes to one short chunk
    Place(v, ntfstest::Lznt1Encode(u0), {{10, 3}});
    Place(v, ntfstest::Lznt1Encode(u1), {{30, 1}});
    const Runs rl = Terminated({{0, 10, 3}, {0, kNtLcnHole, 13}, {0, 30, 1}, {0, kNtLcnHole, 15}});
    VectorOutput out;
    ASSERT_EQ(Extract(v, rl, 2 * kUnit, out, kCu), NtExtractStatus::Ok);
    for (size_t i = kUnit + 100; i < 2 * kUnit; ++i) ASSERT_EQ(out.bytes[i], 0) << i;
}

TEST_F(CompressedLayout, DamagedUnitFails) {
    FakeVolume v(64);
    std::memset(v.Cluster(10), 0, kBpc);
    v.Cluster(10)[0] = 0x10;  // chunk claims more bytes than the unit holds
    v.Cluster(10)[1] = 0xBF;
    const Runs rl = Terminated({{0, 10, 1}, {0, kNtLcnHole, 15}});
    VectorOutput out;
    EXPECT_EQ(Extract(v, rl, kUnit, out, kCu), NtExtractStatus::BadCompression);
}

// A bad cluster among compressed units read through one window: the window
// meets it once, the units inside it are then read on their own, and only
// the unit that holds it is damaged.
TEST_F(CompressedLayout, BadClusterIsNotReadAgainForEveryUnitNearIt) {
    FakeVolume v(4096);
    const Bytes u = Text(kUnit, 'c');
    const Bytes packed = ntfstest::Lznt1Encode(u);
    ASSERT_LE(packed.size(), 3 * kBpc);
    Runs runs;
    for (int64_t k = 0; k < 8; ++k) {
        Place(v, packed, {{10 + 3 * k, 3}});
        runs.push_back({0, 10 + 3 * k, 3});
        runs.push_back({0, kNtLcnHole, 13});
    }
    v.bad = 10 + 3 * 5 + 1;
    VectorOutput out;
    ASSERT_EQ(Extract(v, Terminated(runs), 8 * kUnit, out, kCu), NtExtractStatus::ReadFailed);
    ASSERT_EQ(out.bytes.size(), 8 * kUnit);
    for (size_t k = 0; k < 8; ++k) {
        if (k == 5) continue;
        EXPECT_EQ(0, std::memcmp(out.bytes.data() + k * kUnit, u.data(), kUnit)) << k;
    }
    // The window and its cluster-by-cluster retry, then the unit and its retry.
    EXPECT_LE(v.badReads, 4);
}

TEST_F(CompressedLayout, LastUnitWithoutPaddingIsRaw) {
    FakeVolume v(64);
    // Runlist ends after 5 clusters of a 16-cluster unit: data stored as is.
    const Runs rl = Terminated({{0, 20, 5}});
    VectorOutput out;
    ASSERT_EQ(Extract(v, rl, 5 * kBpc - 3, out, kCu), NtExtractStatus::Ok);
    Bytes expected = v.Take(20, 5);
    expected.resize(5 * kBpc - 3);
    EXPECT_EQ(out.bytes, expected);
    EXPECT_EQ(Extract(v, rl, 6 * kBpc, out, kCu), NtExtractStatus::BadRunlist);
}

TEST(ExtractCore, SkipOutputCutsLeadingBytes) {
    VectorOutput out;
    NtSkipOutput skip(out, 5);
    const uint8_t a[3] = {1, 2, 3}, b[4] = {4, 5, 6, 7};
    ASSERT_TRUE(skip.Write(a, 3));
    ASSERT_TRUE(skip.Write(b, 4));
    ASSERT_TRUE(skip.WriteZeros(2));
    EXPECT_EQ(out.bytes, (Bytes{6, 7, 0, 0}));
}

}  // namespace
