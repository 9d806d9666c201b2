// The extraction of an attribute's value that both engines share: what
// becomes of the block on each outcome of the runs, the delta's cut, and a
// compression unit that cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/ntfs/nt_attr_value.h"

namespace {

class FakePlace : public NtValuePlace {
public:
    Runs outcome = Runs::Read;
    int32_t delta = 0;
    bool fits = true;
    int allocated = 0, freed = 0, reads = 0;
    std::vector<NtFault> damage;

    uint8_t* Allocate(uint64_t bytes) override {
        ++allocated;
        return static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    }
    void Free(uint8_t* block) override {
        ++freed;
        std::free(block);
    }
    bool BlockFits(uint64_t) const override { return fits; }
    void NoMemory() override {}
    uint32_t BytesPerCluster() const override { return 512; }
    int32_t Delta() const override { return delta; }
    void ClearDelta() override { delta = 0; }
    bool WriteValue(HANDLE, const uint8_t*, size_t) override { return true; }
    // Writes 1, 2, 3... over the value's bytes, as far as the runs get.
    Runs ReadRuns(NtRunlistElement*, const NtAttrSizes& sizes, uint8_t* block, HANDLE) override {
        ++reads;
        if (block) {
            const uint64_t upTo = outcome == Runs::Read ? sizes.data : sizes.data / 2;
            for (uint64_t i = 0; i < upTo; ++i) block[i] = uint8_t(i + 1);
        }
        return outcome;
    }
    void Damaged(const NtFault& fault) override { damage.push_back(fault); }
};

TEST(NtAttributeValue, TheBlockOnEachOutcome) {
    using Runs = NtValuePlace::Runs;
    NtAttrSizes sizes;
    sizes.allocated = 16;
    sizes.data = sizes.initialized = 10;
    HANDLE file = reinterpret_cast<HANDLE>(uintptr_t{1});
    struct Case {
        Runs runs;
        bool toFile;
        bool fits;
        bool blockBack;  // the caller gets (and frees) a block
        int64_t result;  // when no block comes back
    };
    const Case cases[] = {
        {Runs::Read, false, true, true, 0},     {Runs::Stopped, false, true, true, 0},
        {Runs::Failed, false, true, false, -1}, {Runs::Read, false, false, false, -1},
        {Runs::Read, true, true, false, 1},     {Runs::Stopped, true, true, false, -1},
        {Runs::Failed, true, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.runs) << " file " << c.toFile << " fits " << c.fits);
        FakePlace place;
        place.outcome = c.runs;
        place.fits = c.fits;
        const int64_t got = NtExtractRunsValue(place, nullptr, sizes, c.toFile ? file : nullptr);
        if (c.blockBack) {
            ASSERT_GT(got, 0);
            EXPECT_EQ(place.freed, 0);
            std::free(reinterpret_cast<void*>(got));
        } else {
            EXPECT_EQ(got, c.result);
            // Every block taken went back: none leaks on a failure.
            EXPECT_EQ(place.allocated, place.freed);
        }
    }
}

// Into memory the delta is cut from the block afterwards: the value moves to
// the front and nothing of it stays repeated behind.
TEST(NtAttributeValue, DeltaCutFromTheBlock) {
    NtAttrSizes sizes;
    sizes.allocated = 16;
    sizes.data = sizes.initialized = 10;
    FakePlace place;
    place.delta = 3;
    const int64_t got = NtExtractRunsValue(place, nullptr, sizes, nullptr);
    ASSERT_GT(got, 0);
    EXPECT_EQ(place.delta, 0);
    auto* block = reinterpret_cast<uint8_t*>(got);
    const std::vector<uint8_t> bytes(block, block + 10);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 10, 0, 0, 0}));
    std::free(block);
}

// A non-resident $DATA of one cluster (cluster 5) and 10 bytes, with the
// attribute flags and the unit byte given, its runs from cluster `lowest`
// of the value on.
std::vector<uint8_t> DataAttribute(uint16_t flags, uint8_t unit, int64_t lowest) {
    std::vector<uint8_t> a(0x50, 0);
    const auto put = [&](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) a[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    put(0x00, 0x80, 4);
    put(0x04, a.size(), 4);
    a[0x08] = 1;  // non-resident
    put(0x0C, flags, 2);
    put(0x10, uint64_t(lowest), 8);
    put(0x18, uint64_t(lowest), 8);
    put(0x20, 0x48, 2);
    a[0x22] = unit;
    put(0x28, 512, 8);
    put(0x30, 10, 8);
    put(0x38, 10, 8);
    const uint8_t pairs[] = {0x11, 0x01, 0x05, 0x00};
    std::memcpy(a.data() + 0x48, pairs, sizeof pairs);
    return a;
}

// Data marked compressed whose first extent gives a unit of 0 clusters is
// damage of that field: nothing is read, and the place is told which field.
// A unit of 0 is no damage where nothing is compressed (a sparse value
// carries it too), nor in a later extent, which carries no unit of its own.
TEST(NtAttributeValue, ACompressionUnitOfZeroOnCompressedDataIsDamage) {
    constexpr uint16_t kCompressed = 0x0001, kSparse = 0x8000;
    const struct {
        const char* what;
        uint16_t flags;
        uint8_t unit;
        int64_t lowest;
        bool damaged;
    } cases[] = {
        {"compressed, unit 0", kCompressed, 0, 0, true},
        {"compressed and sparse, unit 0", kCompressed | kSparse, 0, 0, true},
        {"compressed, unit 4", kCompressed, 4, 0, false},
        {"sparse, unit 0", kSparse, 0, 0, false},
        {"plain, unit 0", 0, 0, 0, false},
        {"compressed, unit 0, a later extent", kCompressed, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> attr = DataAttribute(c.flags, c.unit, c.lowest);
        FakePlace place;
        const int64_t got = NtExtractAttributeValue(place, attr.data(), attr.size(), 0, nullptr);
        if (c.damaged) {
            EXPECT_EQ(got, -1);
            EXPECT_EQ(place.reads, 0) << "nothing is read";
            ASSERT_EQ(place.damage.size(), 1u);
            EXPECT_EQ(place.damage[0].kind, NtFaultKind::CompressionUnit);
            EXPECT_EQ(place.damage[0].figure, 0);
            EXPECT_EQ(place.allocated, place.freed);
            continue;
        }
        EXPECT_TRUE(place.damage.empty());
        EXPECT_EQ(place.reads, 1);
        ASSERT_GT(got, 0);
        std::free(reinterpret_cast<void*>(got));
    }
}

}  // namespace
