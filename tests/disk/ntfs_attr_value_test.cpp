// The extraction of an attribute's value that both engines share: what
// becomes of the block on each outcome of the runs, and the delta's cut.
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
    int allocated = 0, freed = 0;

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
        if (block) {
            const uint64_t upTo = outcome == Runs::Read ? sizes.data : sizes.data / 2;
            for (uint64_t i = 0; i < upTo; ++i) block[i] = uint8_t(i + 1);
        }
        return outcome;
    }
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

}  // namespace
