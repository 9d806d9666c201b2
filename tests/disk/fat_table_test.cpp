// Entries of the file allocation table, chain sizes, loop cuts and the cluster list.
#include <gtest/gtest.h>

#include <cstring>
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

// A table of `count` entries of one width as a volume in use holds them:
// the media entry and entry 1, then over and over a chain of seven
// clusters, a file of one cluster, two free clusters and a file of two
// clusters with a free one between them.
std::vector<uint8_t> TableBytes(int fs, uint32_t count) {
    const uint32_t ones = fs == FS_FAT12 ? 0xFFF : fs == FS_FAT16 ? 0xFFFF : 0x0FFFFFFF;
    std::vector<uint32_t> values(count, 0);
    values[0] = ones - 7;
    values[1] = ones;
    for (uint32_t c = 2; c + 14 < count;) {
        for (uint32_t k = 0; k < 6; ++k) values[c + k] = c + k + 1;
        values[c + 6] = ones;
        values[c + 7] = ones;
        c += 10;
        values[c] = c + 2;
        values[c + 2] = ones;
        c += 4;
    }
    std::vector<uint8_t> bytes(fs == FS_FAT12 ? (count * 3 + 1) / 2
                                              : count * (fs == FS_FAT16 ? 2 : 4));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = values[i];
        if (fs == FS_FAT12) {
            const size_t at = i * 3 / 2;
            if (i % 2 == 0) {
                bytes[at] = uint8_t(v);
                bytes[at + 1] = uint8_t((bytes[at + 1] & 0xF0) | (v >> 8));
            } else {
                bytes[at] = uint8_t((bytes[at] & 0x0F) | (v << 4));
                bytes[at + 1] = uint8_t(v >> 4);
            }
        } else {
            for (size_t b = 0; b < (fs == FS_FAT16 ? 2u : 4u); ++b)
                bytes[i * (fs == FS_FAT16 ? 2 : 4) + b] = uint8_t(v >> (8 * b));
        }
    }
    return bytes;
}

// A table's bytes read as a table from its first sector and from any other,
// wherever a FAT12 sector begins inside an entry; a folder's entries, random
// bytes, text and free space do not. A copy's first sector begins with the
// media entry and entry 1, which a mostly free table shows alone.
TEST(FatTable, WhatReadsAsATable) {
    std::vector<uint8_t> entries(512, 0);
    const char* names[] = {"FATROOT32  ", "FILE1      ", "README  TXT", "DOCS       "};
    for (size_t i = 0; i < 16; ++i) {
        std::memcpy(&entries[i * 32], names[i % 4], 11);
        entries[i * 32 + 11] = i ? 0x20 : 0x08;
        entries[i * 32 + 26] = uint8_t(i + 3);
        entries[i * 32 + 28] = uint8_t(100 + i);
    }
    std::vector<uint8_t> random(512), text(512);
    uint32_t state = 12345;
    for (uint8_t& b : random) b = uint8_t((state = state * 1103515245 + 12345) >> 16);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("The quick brown fox. "[i % 21]);
    for (int fs : {FS_FAT12, FS_FAT16, FS_FAT32}) {
        SCOPED_TRACE(fs);
        const std::vector<uint8_t> table = TableBytes(fs, 2000);
        for (size_t sector = 0; sector + 512 <= table.size() && sector < 4 * 512; sector += 512)
            EXPECT_TRUE(FatReadsAsTable(table.data() + sector, 512, fs)) << "sector " << sector;
        std::vector<uint8_t> fresh(512, 0);
        const std::vector<uint8_t> start = TableBytes(fs, 4);
        std::copy(start.begin(),
                  start.begin() + (fs == FS_FAT12   ? 3
                                   : fs == FS_FAT16 ? 4
                                                    : 8),
                  fresh.begin());
        EXPECT_TRUE(FatReadsAsTable(fresh.data(), fresh.size(), fs)) << "a fresh table";
        EXPECT_TRUE(FatBeginsAsTableCopy(fresh.data(), fresh.size(), fs));
        for (const auto* bytes : {&entries, &random, &text}) {
            EXPECT_FALSE(FatReadsAsTable(bytes->data(), bytes->size(), fs));
            EXPECT_FALSE(FatBeginsAsTableCopy(bytes->data(), bytes->size(), fs));
        }
        EXPECT_FALSE(FatReadsAsTable(std::vector<uint8_t>(512, 0).data(), 512, fs)) << "free";
    }
}

}  // namespace
