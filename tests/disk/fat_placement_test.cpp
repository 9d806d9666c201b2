// Where a FAT volume's areas lie, judged from its own bytes: every fixture
// volume, of one table or two, is sound as it was made; where the fields
// place things elsewhere than they lie and no one field places them right,
// what disagrees is named, with the fields and places the line gives.
#include "disk/fat/fat_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "layout/boot_sector.h"
#include "layout/file_system.h"
#include "layout/le.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

int CodeOf(const std::string& fs) {
    return fs == "fat12" ? FS_FAT12 : fs == "fat16" ? FS_FAT16 : fs == "fat32" ? FS_FAT32 : 0;
}

// Judges a volume held in memory, sectors of 512 bytes.
FatPlacement Judge(const Bytes& volume, int fileSystem) {
    const layout::FatBootSector fields = layout::ParseFatBoot(volume.data(), volume.size());
    return FatPlacementOf(fields, fileSystem, fields.bytesPerSector,
                          [&volume](uint64_t sector, uint64_t count, uint8_t* out) {
                              const uint64_t at = sector * 512, bytes = count * 512;
                              if (at > volume.size() || bytes > volume.size() - at) return false;
                              std::copy_n(volume.begin() + long(at), bytes, out);
                              return true;
                          });
}

// The first sector of a FAT12/16 volume's root, and its entries' bytes.
uint64_t RootSector(const Bytes& v) {
    return layout::Le16(&v[14]) + uint64_t(v[16]) * layout::Le16(&v[22]);
}

// Makes the root's folders files: no folder tells where the data area begins.
void NoFolders(Bytes& v) {
    const uint64_t root = RootSector(v) * 512;
    for (uint64_t at = root; at < root + layout::Le16(&v[17]) * 32u; at += 32)
        if (v[at] != 0 && v[at + 11] == 0x10) v[at + 11] = 0x20;
}

TEST(FatPlacement, VolumesAsMadeAreSound) {
    std::vector<fixtures::Volume> volumes = fixtures::Volumes();
    for (const auto& v : fixtures::Volumes("special.tsv")) volumes.push_back(v);
    for (const auto& v : fixtures::Volumes("names.tsv")) volumes.push_back(v);
    size_t judged = 0;
    for (const auto& v : volumes) {
        if (!CodeOf(v.fs) || v.sectorSize != 512) continue;
        SCOPED_TRACE(v.name);
        const Bytes image = testsupport::ReadBytes(fixtures::PathOf(v.image));
        ASSERT_GT(image.size(), v.offset);
        const Bytes volume(image.begin() + long(v.offset), image.end());
        const FatPlacement placement = Judge(volume, CodeOf(v.fs));
        EXPECT_EQ(placement.kind, FatPlacement::Kind::Sound);
        EXPECT_EQ(placement.fields.reservedSectors, layout::Le16(&volume[14]));
        ++judged;
    }
    EXPECT_GE(judged, 10u);
}

// Each row damages a sound volume so that one thing disagrees with the
// fields and no one field mends it: the root's folders are made files, so
// that nothing else confirms a place.
TEST(FatPlacement, WhatDisagreesIsNamed) {
    struct Case {
        const char* what;
        const char* volume;
        const char* index;
        std::function<void(Bytes&)> damage;
        FatPlacementEvidence evidence;
        uint64_t sector, value, count;
    };
    const Bytes fat16 = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    const Bytes one16 = testsupport::ReadBytes(fixtures::PathOf("fat16one.img"));
    ASSERT_TRUE(fat16.size() > 512 && one16.size() > 512);
    const uint64_t fat16Data = RootSector(fat16) + layout::Le16(&fat16[17]) * 32u / 512;
    const Case cases[] = {
        {"a root most of whose entries are bytes no entry holds", "fat12", "volumes.tsv",
         [](Bytes& v) {
             NoFolders(v);
             const uint64_t root = RootSector(v) * 512;
             for (uint64_t at = root; at < root + 64 * 32; ++at) v[at] = 0x01;
         },
         FatPlacementEvidence::RootDamaged,
         RootSector(testsupport::ReadBytes(fixtures::PathOf("fat12.img"))), 0, 0},
        // 300 sectors end the volume at cluster 102; its files' chains run
        // on past it.
        {"a volume that ends before its chains do", "fat16", "volumes.tsv",
         [](Bytes& v) {
             NoFolders(v);
             layout::PutLe16(&v[19], 300);
         },
         FatPlacementEvidence::ChainsPast, 0, (300 - fat16Data) / 2 + 1, 0},
        // Clusters of one sector where they are of two: twice as many as
        // the table has room for.
        {"a table too small for the volume's clusters", "fat16", "volumes.tsv",
         [](Bytes& v) {
             NoFolders(v);
             v[13] = 1;
         },
         FatPlacementEvidence::TableRoom, 0, layout::Le16(&fat16[22]) * 256u - 2,
         layout::Le16(&fat16[19]) - fat16Data},
        // The sector before the root is the table's blank last one.
        {"one table of one sector too few, and no folder", "fat16one", "special.tsv",
         [](Bytes& v) {
             NoFolders(v);
             layout::PutLe16(&v[22], uint16_t(layout::Le16(&v[22]) - 1));
         },
         FatPlacementEvidence::RootBlank, RootSector(one16) - 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto v = fixtures::FindVolume(c.volume, c.index);
        ASSERT_TRUE(v);
        Bytes volume = testsupport::ReadBytes(fixtures::PathOf(v->image));
        ASSERT_GT(volume.size(), 512u);
        c.damage(volume);
        const FatPlacement placement = Judge(volume, CodeOf(v->fs));
        EXPECT_EQ(placement.kind, FatPlacement::Kind::Unknown);
        EXPECT_EQ(placement.evidence, c.evidence);
        EXPECT_EQ(placement.sector, c.sector);
        EXPECT_EQ(placement.value, c.value);
        if (c.count) EXPECT_EQ(placement.count, c.count);
        EXPECT_EQ(layout::Le16(&volume[14]), placement.fields.reservedSectors);
    }
}

}  // namespace
