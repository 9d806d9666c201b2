// Entries of the file allocation table, chain sizes, loop cuts and the cluster list.
#include <gtest/gtest.h>

#include <vector>

#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/source/vz_source.h"

namespace {

TEST(FatTable, EntriesOfEachWidth) {
    // FAT12: clusters 2 and 3 share bytes 3 to 5.
    std::vector<uint8_t> fat12 = {0xF8, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x0F};
    EXPECT_EQ(FatEntryAt(fat12.data(), fat12.size(), FS_FAT12, 100, 2), 0x003u);
    EXPECT_EQ(FatEntryAt(fat12.data(), fat12.size(), FS_FAT12, 100, 3), 0x004u);
    EXPECT_EQ(FatEntryAt(fat12.data(), fat12.size(), FS_FAT12, 100, 4), 0xFFFu);
    EXPECT_EQ(FatEntryAt(fat12.data(), fat12.size(), FS_FAT12, 100, 5), 0x0u)
        << "entry past the table";

    std::vector<uint8_t> fat16 = {0xF8, 0xFF, 0xFF, 0xFF, 0x34, 0x12};
    EXPECT_EQ(FatEntryAt(fat16.data(), fat16.size(), FS_FAT16, 100, 2), 0x1234u);
    EXPECT_EQ(FatEntryAt(fat16.data(), fat16.size(), FS_FAT16, 100, 3), 0u);

    std::vector<uint8_t> fat32(12, 0);
    fat32[8] = 0x05;
    fat32[11] = 0xF0;  // the top four bits are not part of the entry
    EXPECT_EQ(FatEntryAt(fat32.data(), fat32.size(), FS_FAT32, 100, 2), 5u);
    EXPECT_EQ(FatEntryAt(fat32.data(), fat32.size(), FS_FAT32, 1, 2), 0u)
        << "cluster above the volume";
    EXPECT_EQ(FatEntryAt(fat32.data(), fat32.size(), FS_NTFS, 100, 2), 0u);
}

TEST(FatTable, EndAndBadMarks) {
    struct Case {
        int fs;
        uint32_t value;
        bool end, bad;
    } cases[] = {
        {FS_FAT12, 0xFF7, false, true},      {FS_FAT12, 0xFF8, true, false},
        {FS_FAT12, 0xFF6, false, false},     {FS_FAT16, 0xFFF7, false, true},
        {FS_FAT16, 0xFFFF, true, false},     {FS_FAT16, 0xFF8, false, false},
        {FS_FAT32, 0x0FFFFFF7, false, true}, {FS_FAT32, 0x0FFFFFF8, true, false},
        {FS_FAT32, 0xFFF8, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FatIsEndOfChain(c.fs, c.value), c.end) << c.fs << " " << c.value;
        EXPECT_EQ(FatIsBadCluster(c.fs, c.value), c.bad) << c.fs << " " << c.value;
    }
}

TEST(FatTable, LoopFreePrefix) {
    struct Case {
        std::vector<uint32_t> chain;
        size_t keep;
    } cases[] = {
        {{}, 0},
        {{7}, 1},
        {{2, 3, 4, 5}, 4},
        {{9, 3, 20, 4}, 4},
        {{2, 3, 2, 3, 2}, 2},
        {{5, 6, 7, 6, 7}, 3},
        {{5, 5}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FatLoopFreePrefix(c.chain.data(), c.chain.size()), c.keep);
}

TEST(FatTable, ChainSizes) {
    struct Case {
        uint64_t size;
        uint32_t bpc, count, last;
    } cases[] = {
        {0, 512, 0, 512},          {1, 512, 1, 1}, {512, 512, 1, 512}, {513, 512, 2, 1},
        {4096 * 3, 4096, 3, 4096},
    };
    for (const auto& c : cases) {
        FatChainSizes s = MakeFatChainSizes(c.size, c.bpc);
        EXPECT_EQ(s.ClusterCount, c.count) << c.size;
        EXPECT_EQ(s.LastClusterBytes, c.last) << c.size;
        EXPECT_EQ(s.FileSize, c.size);
    }
}

TEST(FatTable, ClusterListGrowsByDoubling) {
    X_Array<uint32_t> list;
    std::vector<int32_t> capacities;
    for (uint32_t i = 0; i < 21; ++i) {
        EXPECT_EQ(list.Add(i), static_cast<int32_t>(i));
        capacities.push_back(list.Capacity);
    }
    EXPECT_EQ(capacities[9], 10);
    EXPECT_EQ(capacities[10], 20);
    EXPECT_EQ(capacities[20], 40);
    EXPECT_EQ(list.Items[20], 20u);
}

}  // namespace
