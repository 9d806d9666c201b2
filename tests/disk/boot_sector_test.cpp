// Boot-sector detection and the checks of its fields.
#include "disk/source/boot_sector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layout/file_system.h"
#include "tests/support/bytes.h"

namespace {

using testsupport::Put16;
using testsupport::Put32;
using testsupport::Put64;

// FAT16 fields: 512-byte sectors, 4 a cluster, 4 reserved, 2 FATs of 16 sectors, 512 root entries
// (32 sectors) and 16384 sectors in all. Data therefore begins at 4 + 32 + 32 = 68, which is why a
// total of 40 is refused below.
std::vector<uint8_t> Fat16Sector() {
    std::vector<uint8_t> s(512, 0);
    Put16(s, 0x0B, 512);
    s[0x0D] = 4;
    Put16(s, 0x0E, 4);
    s[0x10] = 2;
    Put16(s, 0x11, 512);
    Put16(s, 0x13, 16384);
    Put16(s, 0x16, 16);
    std::memcpy(&s[0x36], "FAT16   ", 8);
    return s;
}

// FAT32 fields: the total is read from the 32-bit field at 0x20, with 630 sectors a FAT and the
// root at cluster 2.
std::vector<uint8_t> Fat32Sector() {
    std::vector<uint8_t> s(512, 0);
    Put16(s, 0x0B, 512);
    s[0x0D] = 1;
    Put16(s, 0x0E, 32);
    s[0x10] = 2;
    Put32(s, 0x20, 81920);
    Put32(s, 0x24, 630);
    Put32(s, 0x2C, 2);
    std::memcpy(&s[0x52], "FAT32   ", 8);
    return s;
}

// An NTFS sector with a chosen cluster size in sectors (`spc`) and MFT-record byte, and 65535
// sectors in all.
std::vector<uint8_t> NtfsSector(uint8_t spc, uint8_t recordByte) {
    std::vector<uint8_t> s(512, 0);
    std::memcpy(&s[3], "NTFS    ", 8);
    Put16(s, 0x0B, 512);
    s[0x0D] = spc;
    Put64(s, 0x28, 65535);
    s[0x40] = recordByte;
    return s;
}

// "NTFS" sits at 3, "FAT32" at 0x52, and FAT16/FAT12 at 0x36. Checks made later override earlier
// ones, so writing "FAT32" onto the NTFS sector makes it FAT32. In a 0x38-byte buffer, only 2
// bytes follow 0x36, too few for the signature.
TEST(BootSector, DetectionOrderLetsLaterSignaturesWin) {
    auto s = NtfsSector(8, 0xF6);
    EXPECT_EQ(layout::SignatureFileSystemLaterWins(s.data(), s.size()), FS_NTFS);
    std::memcpy(&s[0x52], "FAT32", 5);
    EXPECT_EQ(layout::SignatureFileSystemLaterWins(s.data(), s.size()), FS_FAT32);
    auto f = Fat16Sector();
    EXPECT_EQ(layout::SignatureFileSystemLaterWins(f.data(), f.size()), FS_FAT16);
    std::memcpy(&f[0x36], "FAT12", 5);
    EXPECT_EQ(layout::SignatureFileSystemLaterWins(f.data(), f.size()), FS_FAT12);
    std::vector<uint8_t> none(512, 0);
    EXPECT_EQ(layout::SignatureFileSystemLaterWins(none.data(), none.size()), FS_NONE);
    // A buffer too short to hold the signature never reads past its end.
    EXPECT_EQ(layout::SignatureFileSystemLaterWins(f.data(), 0x38), FS_NONE);
}

// 0x80000010 is above INT32_MAX and must come back unchanged.
TEST(BootSector, ValidVolumes) {
    BootSectorInfo info;
    auto f16 = Fat16Sector();
    ASSERT_TRUE(ParseBootSector(f16.data(), f16.size(), info));
    EXPECT_EQ(info.FileSystem, FS_FAT16);
    EXPECT_EQ(info.BytesPerSector, 512);
    EXPECT_EQ(info.SectorsPerCluster, 4);
    EXPECT_EQ(info.TotalSectors, 16384u);

    auto f32 = Fat32Sector();
    Put32(f32, 0x20, 0x80000010u);  // 2^31 sectors and more stay unsigned
    ASSERT_TRUE(ParseBootSector(f32.data(), f32.size(), info));
    EXPECT_EQ(info.TotalSectors, 0x80000010u);
}

// A positive record byte counts clusters (e.g. 16 clusters × 8 sectors × 512 = 65536). A negative
// one, read as signed, means 2^-n bytes (0xF6 = -10 gives 1024). Accepted sizes run from 512 to
// 65536. 0 is accepted with size 0, and an spc of 0xF4 is read as 2^12 sectors.
TEST(BootSector, MftRecordSizes) {
    struct Case {
        uint8_t spc, recordByte;
        bool ok;
        int32_t record;
    } cases[] = {
        {8, 0xF6, true, 1024},     // -10: 2^10
        {8, 0x01, true, 4096},     // one 4096-byte cluster
        {8, 0x00, true, 0},        // none given: the loader takes 1024
        {8, 0xF4, true, 4096},     // -12
        {8, 0x80, false, 0},       // -128: out of range
        {8, 0xFF, false, 0},       // -1: 2 bytes
        {8, 0x7F, false, 0},       // 127 clusters: far too large
        {0xF4, 0xF6, true, 1024},  // 4096-sector clusters stored as -12
        // Each limit, and one past it: 512 bytes to 64 KiB, as a power or as clusters.
        {8, 0xF7, true, 512},      // -9
        {8, 0xF8, false, 0},       // -8: 256 bytes
        {8, 0xF0, true, 65536},    // -16
        {8, 0xEF, false, 0},       // -17: 128 KiB
        {8, 0x10, true, 65536},    // 16 clusters of 4096
        {8, 0x11, false, 0},       // 17 clusters
        {1, 0x01, true, 512},      // one 512-byte cluster
        {128, 0x01, true, 65536},  // one 64 KiB cluster
        {128, 0x02, false, 0},     // two of them
    };
    for (const auto& c : cases) {
        auto s = NtfsSector(c.spc, c.recordByte);
        BootSectorInfo info;
        SCOPED_TRACE(std::to_string(c.spc) + " sectors a cluster, record byte " +
                     std::to_string(c.recordByte));
        EXPECT_EQ(ParseBootSector(s.data(), s.size(), info), c.ok);
        if (c.ok) {
            EXPECT_EQ(info.MftRecordSize, c.record);
        }
    }
}

// Each damage goes onto a fresh FAT16 sector. Refused: a sector size that is 0, not a power of
// two, 256 or 65535, a cluster size of 0 or 3, a zero total, FAT size or FAT count, and FATs or a
// root folder reaching past the total (e.g. 2 × 65535 > 16384).
TEST(BootSector, DamagedFieldsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"sector size 0", [](std::vector<uint8_t>& s) { Put16(s, 0x0B, 0); }},
        {"sector size 1000", [](std::vector<uint8_t>& s) { Put16(s, 0x0B, 1000); }},
        {"sector size 256", [](std::vector<uint8_t>& s) { Put16(s, 0x0B, 256); }},
        {"sector size 65535", [](std::vector<uint8_t>& s) { Put16(s, 0x0B, 65535); }},
        {"cluster size 0", [](std::vector<uint8_t>& s) { s[0x0D] = 0; }},
        {"cluster size 3", [](std::vector<uint8_t>& s) { s[0x0D] = 3; }},
        {"no total", [](std::vector<uint8_t>& s) { Put16(s, 0x13, 0); }},
        {"no FAT", [](std::vector<uint8_t>& s) { Put16(s, 0x16, 0); }},
        {"no FAT copies", [](std::vector<uint8_t>& s) { s[0x10] = 0; }},
        {"FAT larger than the volume", [](std::vector<uint8_t>& s) { Put16(s, 0x16, 0xFFFF); }},
        {"root folder past the volume", [](std::vector<uint8_t>& s) { Put16(s, 0x13, 40); }},
    };
    for (const auto& c : cases) {
        auto s = Fat16Sector();
        c.damage(s);
        BootSectorInfo info;
        EXPECT_FALSE(ParseBootSector(s.data(), s.size(), info)) << c.what;
    }
    auto n = NtfsSector(8, 0xF6);
    Put64(n, 0x28, 0);
    BootSectorInfo info;
    // An NTFS total of 0 is refused too, as is a buffer one byte short of 512.
    EXPECT_FALSE(ParseBootSector(n.data(), n.size(), info));
    auto f = Fat16Sector();
    EXPECT_FALSE(ParseBootSector(f.data(), 511, info)) << "less than a sector";
}

}  // namespace
