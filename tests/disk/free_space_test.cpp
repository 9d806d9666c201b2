// The free-space decoding both scans share: which clusters a FAT table or an
// NTFS bitmap leaves free, where a piece of the table stops, the one rule the
// two scans keep apart, and the places of clusters each table gives; and
// which clusters of a deleted NTFS file the bitmap marks in use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_free_space.h"
#include "disk/ntfs/nt_free_space.h"
#include "disk/ntfs/runlist.h"
#include "disk/source/file_system_ops.h"
#include "layout/file_system.h"

namespace {

using Runs = std::vector<std::pair<uint64_t, uint64_t>>;

FreeRunSink Into(Runs& runs) {
    return [&runs](uint64_t first, uint64_t count) {
        runs.emplace_back(first, count);
        return true;
    };
}

std::vector<uint8_t> Fat32Words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}

TEST(FreeSpace, Fat32RuleOfEachScan) {
    // Cluster 3's word has only its reserved top bits set: free by its low 28
    // bits (the single-threaded scan), used as a whole word (the
    // multithreaded scan).
    const std::vector<uint8_t> table =
        Fat32Words({0x0FFFFFF8, 0xFFFFFFFF, 0, 0xF0000000, 0x0FFFFFFF, 0, 0x10000005});
    struct Case {
        FatFreeRule rule;
        Runs want;
    };
    const Case cases[] = {
        {FatFreeRule::ClusterBits, {{2, 2}, {5, 1}}},
        {FatFreeRule::WholeWord, {{2, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        Runs got;
        EXPECT_EQ(FatFreeRunsIn(layout::FatWidth::Fat32, c.rule, table.data(), table.size(), 0, 7,
                                Into(got)),
                  7u);
        EXPECT_EQ(got, c.want) << static_cast<int>(c.rule);
    }
}

TEST(FreeSpace, FatPiecesStopAtTheirLastWholeEntry) {
    // FAT12: clusters 2 and 3 share bytes 3 to 5; 2 is used, 3 and 4 free;
    // cluster 5's entry needs bytes 7 and 8, past a piece of 8 bytes.
    const std::vector<uint8_t> fat12 = {0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00};
    Runs got;
    EXPECT_EQ(FatFreeRunsIn(layout::FatWidth::Fat12, FatFreeRule::ClusterBits, fat12.data(),
                            fat12.size(), 0, 100, Into(got)),
              5u);
    EXPECT_EQ(got, (Runs{{3, 2}}));

    // A FAT16 piece 8 bytes into the table begins with cluster 4, and the
    // end cuts the run it is in.
    const std::vector<uint8_t> fat16 = {0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    got.clear();
    EXPECT_EQ(FatFreeRunsIn(layout::FatWidth::Fat16, FatFreeRule::WholeWord, fat16.data(),
                            fat16.size(), 8, 6, Into(got)),
              6u);
    EXPECT_EQ(got, (Runs{{4, 2}}));

    // A sink that stops is told no more; the result is where it stopped.
    const std::vector<uint8_t> spaced = Fat32Words({0, 0, 0, 1, 0, 1, 0});
    got.clear();
    const FreeRunSink once = [&got](uint64_t first, uint64_t count) {
        got.emplace_back(first, count);
        return false;
    };
    EXPECT_EQ(FatFreeRunsIn(layout::FatWidth::Fat32, FatFreeRule::WholeWord, spaced.data(),
                            spaced.size(), 0, 7, once),
              3u);
    EXPECT_EQ(got, (Runs{{2, 1}}));
}

TEST(FreeSpace, EntriesHeldWholeByEachWidth) {
    // The entries counted in a table are exactly those whose bytes it holds.
    for (layout::FatWidth w :
         {layout::FatWidth::Fat12, layout::FatWidth::Fat16, layout::FatWidth::Fat32}) {
        for (uint64_t bytes = 2; bytes < 40; ++bytes) {
            SCOPED_TRACE(testing::Message() << FatEntryBits(w) << " bits, " << bytes << " bytes");
            const uint64_t n = FatEntriesIn(w, bytes);
            if (n) EXPECT_LE(FatEntryEnd(w, n - 1), bytes);
            // FAT12 keeps a half entry's nibble after the last whole one.
            if (w != layout::FatWidth::Fat12) EXPECT_GT(FatEntryEnd(w, n), bytes);
        }
    }
    EXPECT_EQ(FatWidthOf(FS_FAT12), layout::FatWidth::Fat12);
    EXPECT_EQ(FatWidthOf(FS_FAT32), layout::FatWidth::Fat32);
    EXPECT_FALSE(FatWidthOf(FS_NTFS).has_value());
    EXPECT_FALSE(FatWidthOf(FS_NONE).has_value());
}

TEST(FreeSpace, NtfsBitmapRuns) {
    struct Case {
        std::vector<uint8_t> bitmap;
        uint64_t clusters;
        Runs want;
    };
    const Case cases[] = {
        // Bits from the lowest: clusters 0 to 3 of byte 0xF0 are free.
        {{0xF0, 0xFF}, 16, {{0, 4}}},
        // Runs across bytes are joined; padding past the last cluster is none.
        {{0x7F, 0x00, 0x00}, 20, {{7, 13}}},
        {{0x00}, 3, {{0, 3}}},
        // A bitmap shorter than the volume ends the list.
        {{0xFE}, 1000, {{0, 1}}},
        {{}, 100, {}},
    };
    for (const Case& c : cases) {
        Runs got;
        EXPECT_TRUE(NtFreeRunsIn(c.bitmap.data(), c.bitmap.size(), c.clusters, nullptr, Into(got)));
        EXPECT_EQ(got, c.want) << c.clusters;
    }
    const std::atomic<uint8_t> stop{1};
    Runs got;
    const std::vector<uint8_t> empty(4, 0);
    EXPECT_FALSE(NtFreeRunsIn(empty.data(), empty.size(), 32, &stop, Into(got)));
    EXPECT_TRUE(got.empty());
}

// A deleted file's clusters against the bitmap: only clusters that hold its
// bytes below the size given count, sparse runs and clusters past the
// volume's never; the first byte named is that of the first cluster in use
// in the file's order (a compressed unit's first byte).
TEST(FreeSpace, NtfsClustersOfADeletedFileInUse) {
    constexpr uint64_t kCluster = 4096;
    using Rl = std::vector<NtRunlistElement>;
    struct Case {
        const char* what;
        std::vector<uint8_t> bitmap;  // clusters 0..8n-1
        uint64_t clusters;            // of the volume
        Rl runs;                      // without the terminator
        uint64_t data;                // bytes that count
        unsigned unit;
        uint64_t total, inUse, firstByte;
    };
    const Case cases[] = {
        {"all free", {0x00, 0x00}, 16, {{0, 4, 4}}, 4 * kCluster, 0, 4, 0, 0},
        {"all in use, a whole byte at once",
         {0x00, 0xFF},
         16,
         {{0, 8, 8}},
         8 * kCluster,
         0,
         8,
         8,
         0},
        // Cluster 11 (bit 3 of byte 1) holds the file's sixth cluster.
        {"the second run partly in use",
         {0x00, 0x08},
         16,
         {{0, 4, 4}, {4, 10, 2}},
         6 * kCluster,
         0,
         6,
         1,
         5 * kCluster},
        // The runs lie in another order on the volume than in the file.
        {"in use before, in the file after",
         {0x0F},
         8,
         {{0, 4, 4}, {4, 0, 4}},
         8 * kCluster,
         0,
         8,
         4,
         4 * kCluster},
        {"a hole is no cluster",
         {0xFF},
         8,
         {{0, -1, 4}, {4, 2, 2}},
         6 * kCluster,
         0,
         2,
         2,
         4 * kCluster},
        // Past the data (its initialised size) nothing is read.
        {"only clusters of the data",
         {0xF0},
         8,
         {{0, 0, 8}},
         4 * kCluster + 1,
         0,
         5,
         1,
         4 * kCluster},
        {"clusters past the volume",
         {0x00, 0xFF},
         10,
         {{0, 6, 8}},
         8 * kCluster,
         0,
         4,
         2,
         2 * kCluster},
        {"a run wholly past the bitmap", {0xFF}, 100, {{0, 40, 2}}, 2 * kCluster, 0, 0, 0, 0},
        // A unit of 16 clusters stored in 5: its clusters hold all its bytes.
        {"a compressed unit",
         {0x00, 0x00, 0x10},
         24,
         {{0, 16, 2}, {2, 20, 3}, {5, -1, 11}},
         16 * kCluster,
         4,
         5,
         1,
         0},
        {"the second compressed unit",
         {0x00, 0x00, 0x04},
         24,
         {{0, 0, 16}, {16, 18, 2}, {18, -1, 14}},
         20 * kCluster,
         4,
         18,
         1,
         16 * kCluster},
        {"no data", {0xFF}, 8, {{0, 0, 8}}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rl runs = c.runs;
        runs.push_back({0, kNtLcnEnd, 0});
        const NtClustersInUse got = NtClustersInUseOf(c.bitmap.data(), c.bitmap.size(), c.clusters,
                                                      runs.data(), kCluster, c.data, c.unit);
        EXPECT_EQ(got.clusters, c.total);
        EXPECT_EQ(got.inUse, c.inUse);
        if (c.inUse) EXPECT_EQ(got.firstByte, c.firstByte);
        EXPECT_EQ(got.All(), c.total != 0 && c.inUse == c.total);
    }
}

TEST(FreeSpace, ClusterPlacesOfEachTable) {
    layout::FatBootSector fat;
    fat.bytesPerSector = 512;
    fat.reservedSectors = 4;
    fat.numberOfFats = 2;
    fat.rootEntries = 512;  // 32 sectors of root folder on FAT12/16
    fat.sectorsPerFat16 = 10;
    fat.sectorsPerFat32 = 100;
    struct Case {
        int32_t code;
        uint64_t cluster;
        uint64_t sector;
    };
    const Case cases[] = {
        {FS_FAT16, 2, 56},  {FS_FAT16, 3, 60},  {FS_FAT16, 0, 56}, {FS_FAT12, 5, 68},
        {FS_FAT32, 2, 204}, {FS_FAT32, 4, 212}, {FS_NTFS, 0, 0},   {FS_NTFS, 3, 12},
    };
    for (const Case& c : cases) {
        const FileSystemOps* ops = FileSystemOpsOf(c.code);
        ASSERT_TRUE(ops && ops->FirstSectorOfCluster && ops->HoldsCluster) << c.code;
        EXPECT_EQ(ops->FirstSectorOfCluster(fat, 4, c.cluster), c.sector)
            << c.code << " cluster " << c.cluster;
    }
}

}  // namespace
