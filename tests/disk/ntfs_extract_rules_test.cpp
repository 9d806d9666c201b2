// Where the two engines part when they read a value along its runs, row by
// row, and the gathering of unreadable runs that every reader shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "disk/ntfs/nt_extract_rules.h"
#include "disk/source/bad_run.h"

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

struct JobCase {
    const char* label;
    const NtEngineExtract* engine;
    NtExtractVolume volume;
    uint32_t bufferSectors;
    bool toFile;
    uint64_t pieceBytes, unmappedLimit, volumeClusters, copyBytes;
};

TEST(NtExtractRules, EachEngineSetsUpItsRunsFromItsRow) {
    // 4096-byte clusters of 512-byte sectors; the source reaches 64 MiB of a
    // volume whose boot sector claims 100 MiB.
    const NtExtractVolume cut{512, 4096, 64 * kMiB, 100 * kMiB};
    const NtExtractVolume whole{512, 4096, 64 * kMiB, 0};
    const NtExtractVolume big{4096, 65536, 64 * kMiB, 0};
    // An image that holds an NTFS volume whole: the boot sector counts all
    // but its last sector, the copy of the boot sector.
    const NtExtractVolume image{512, 4096, 64 * kMiB, 64 * kMiB - 512};
    const JobCase cases[] = {
        // The older engine reads the request's sectors, never less than a
        // megabyte, in whole clusters; the volume ends where the boot sector
        // says, past what the source reaches.
        {"vz_default", &kVzExtract, cut, 0, false, kMiB, 100 * kMiB, 100 * kMiB / 4096, 0},
        {"vz_large_request", &kVzExtract, whole, 4097, true, 513 * 4096, 64 * kMiB,
         64 * kMiB / 4096, kNtCopyPieceBytes},
        {"vz_big_clusters", &kVzExtract, big, 300, false, 19 * 65536, 64 * kMiB, 64 * kMiB / 65536,
         0},
        // The last cluster, which holds the boot sector's copy, is no cluster
        // of the volume, though the source holds it.
        {"vz_whole_image", &kVzExtract, image, 0, false, kMiB, 64 * kMiB, 64 * kMiB / 4096 - 1, 0},
        // The multithreaded engine reads a megabyte at a time whatever the
        // request, ends its volume where the source does, and never copies.
        {"x_default", &kXExtract, cut, 0, false, kMiB, 64 * kMiB, UINT64_MAX, 0},
        {"x_request_ignored", &kXExtract, whole, 4097, true, kMiB, 64 * kMiB, UINT64_MAX, 0},
    };
    for (const JobCase& c : cases) {
        NtRunRequest request;
        request.remaining = 5000;
        request.initialized = 3000;
        request.compressionUnit = 4;
        request.bufferSectors = c.bufferSectors;
        request.toFile = c.toFile;
        const NtRunJob job = NtRunJobFor(*c.engine, c.volume, request);
        EXPECT_EQ(job.pieceBytes, c.pieceBytes) << c.label;
        EXPECT_EQ(job.unmappedLimit, c.unmappedLimit) << c.label;
        EXPECT_EQ(job.volumeClusters, c.volumeClusters) << c.label;
        EXPECT_EQ(job.copyBytes, c.copyBytes) << c.label;
        EXPECT_EQ(job.dataSize, 5000u) << c.label;
        EXPECT_EQ(job.initializedSize, 3000u) << c.label;
        EXPECT_EQ(job.bytesPerCluster, c.volume.bytesPerCluster) << c.label;
    }
}

TEST(NtExtractRules, SizesFromTheRequestAreChecked) {
    NtRunRequest request;
    request.remaining = -5;  // damaged: nothing to produce
    request.initialized = -1;
    NtRunJob job = NtRunJobFor(kVzExtract, {512, 4096, kMiB, 0}, request);
    EXPECT_EQ(job.dataSize, 0u);
    request.remaining = 7000;
    job = NtRunJobFor(kXExtract, {512, 4096, kMiB, 0}, request);
    EXPECT_EQ(job.initializedSize, 7000u);  // no initialized size: all of it
    // No cluster size: the runs cannot be placed, and no volume end is made up.
    job = NtRunJobFor(kVzExtract, {512, 0, kMiB, 0}, request);
    EXPECT_EQ(job.volumeClusters, UINT64_MAX);
}

TEST(NtExtractRules, BlockLimitsDiffer) {
    const uint64_t volume = uint64_t(8) << 30;
    struct {
        const char* label;
        const NtEngineExtract* engine;
        uint64_t allocated;
        bool fits;
    } cases[] = {
        {"vz_inside", &kVzExtract, 4096, true},
        {"vz_whole_volume", &kVzExtract, volume, true},
        {"vz_past_volume", &kVzExtract, volume + 1, false},
        {"vz_above_32_bits", &kVzExtract, uint64_t(UINT32_MAX) + 1, true},
        {"x_inside", &kXExtract, 4096, true},
        {"x_last_32_bit", &kXExtract, uint64_t(UINT32_MAX) - 1, true},
        {"x_32_bit_max", &kXExtract, UINT32_MAX, false},
        {"x_past_volume", &kXExtract, volume + 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NtBlockFits(*c.engine, volume, c.allocated), c.fits) << c.label;
}

TEST(NtExtractRules, DeltaCut) {
    struct {
        int32_t delta;
        uint64_t size, bytes;
        bool dropped;
    } cases[] = {
        {0, 300, 0, false},  {-4, 300, 0, false}, {100, 300, 100, false}, {299, 300, 299, false},
        {300, 300, 0, true}, {301, 300, 0, true}, {1, 0, 0, true},
    };
    for (const auto& c : cases) {
        const NtDeltaCut cut = NtCutForDelta(c.delta, c.size);
        EXPECT_EQ(cut.bytes, c.bytes) << c.delta << " of " << c.size;
        EXPECT_EQ(cut.dropped, c.dropped) << c.delta << " of " << c.size;
    }
}

TEST(BadRunGather, RunsJoinOnlyWhereTheyTouch) {
    struct Add {
        uint64_t first, count;
        bool continued;
    };
    struct {
        const char* label;
        std::vector<Add> adds;
        uint64_t first, count;
    } cases[] = {
        {"one", {{10, 1, false}}, 10, 1},
        {"right_after", {{10, 1, false}, {11, 1, true}, {12, 1, true}}, 10, 3},
        {"read_again_inside", {{10, 4, false}, {11, 1, true}}, 10, 4},
        {"inside_reaching_past", {{10, 4, false}, {12, 8, true}}, 10, 10},
        {"at_its_start", {{10, 4, false}, {10, 4, true}}, 10, 4},
        {"gap_opens_new", {{10, 1, false}, {12, 1, false}}, 12, 1},
        {"before_opens_new", {{10, 1, false}, {9, 1, false}}, 9, 1},
        {"sector_zero", {{0, 1, false}, {1, 1, true}}, 0, 2},
    };
    for (const auto& c : cases) {
        BadRunGather gather;
        for (const Add& a : c.adds)
            EXPECT_EQ(gather.Add(a.first, a.count, 23), a.continued) << c.label << " " << a.first;
        BadRun run;
        ASSERT_TRUE(gather.Close(run)) << c.label;
        EXPECT_EQ(run.First, c.first) << c.label;
        EXPECT_EQ(run.Count, c.count) << c.label;
        EXPECT_EQ(run.Error, 23u) << c.label;
        EXPECT_FALSE(gather.Close(run)) << c.label;  // closed once
    }
}

TEST(BadRunGather, KeepsTheFirstErrorAndForgetsOnClear) {
    BadRunGather gather;
    EXPECT_FALSE(gather.Continues(0));  // nothing open: not even sector 0
    gather.Add(5, 1, 23);
    gather.Add(6, 1, 1117);
    BadRun run;
    ASSERT_TRUE(gather.Close(run));
    EXPECT_EQ(run.Error, 23u);
    gather.Add(5, 1, 23);
    gather.Clear();
    EXPECT_FALSE(gather.Continues(6));
    EXPECT_FALSE(gather.Close(run));
}

}  // namespace
