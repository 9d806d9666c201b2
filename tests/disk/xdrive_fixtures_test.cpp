// The engine's source reader on every fixture image: the file system and
// geometry it finds equal those of VZ_Drive, opened as an image file, as a
// partition of a physical disk, as a logical drive and as a whole disk.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "disk/source/vz_drive.h"
#include "tests/support/disk/xdrive_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"

using ZEMTA::X_Drive;
using ZEMTA::X_SOURCE;
using namespace xdrivetest;

namespace {

int32_t CodeOf(const std::string& fs) {
    if (fs == "fat12") return FS_FAT12;
    if (fs == "fat16") return FS_FAT16;
    if (fs == "fat32") return FS_FAT32;
    if (fs == "ntfs") return FS_NTFS;
    return -2;
}

class XDriveFixtures : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        ASSERT_FALSE(fixtures::Dir().empty())
            << "TROVEX_FIXTURES is not set: the disk images are missing";
        // The fixture disks, and each volume image also as a drive letter.
        std::vector<std::string> lines;
        for (const auto& line : testsupport::ReadLines(fixtures::DeviceMap()))
            if (line.find('=') != std::string::npos) lines.push_back(line);
        char letter = 'G';
        for (const auto& v : fixtures::Volumes()) {
            if (!v.device.empty()) continue;
            std::string key = std::string(1, letter) + ":";
            lines.push_back(key + "=" + fixtures::PathOf(v.image));
            lines.push_back(key + ".SectorSize=" + std::to_string(v.sectorSize));
            letters.push_back({v, letter++});
        }
        MapDevices(lines);
    }

    // Loads the source into both readers and compares what they found.
    void Compare(const std::string& what, const VZ_Source& source, int32_t expectedFs) {
        SCOPED_TRACE(what);
        VZ_Drive vz;
        ASSERT_TRUE(vz.LoadDisk(&source));
        X_Drive x;
        ASSERT_TRUE(x.LoadDisk(&source, 0));
        EXPECT_EQ(x.FileSystem.load(), expectedFs);
        EXPECT_EQ(x.FileSystem.load(), vz.FileSystem);
        EXPECT_EQ(x.BytesPerSector, vz.BytesPerSector);
        EXPECT_EQ(x.TotalSectors, vz.TotalSectors);
        EXPECT_EQ(x.StartSector, vz.StartSector);
        if (expectedFs != FS_NONE) {
            EXPECT_EQ(x.SectorsPerCluster, vz.SectorsPerCluster);
            EXPECT_EQ(x.BytesPerCluster, vz.BytesPerCluster);
            EXPECT_EQ(x.TotalClusters, uint64_t(vz.TotalClusters));
            EXPECT_EQ(x.MftRecordSize, vz.MftRecordSize);
            if (expectedFs == FS_NTFS)
                EXPECT_EQ(x.NtMftCluster(), vz.NtMftCluster());
            else
                EXPECT_EQ(x.FatReservedSectors(), vz.FatReservedSectors());
        } else {
            // A raw disk is scanned in clusters of 8 KiB; its last sectors
            // make a partial one when it does not end on one.
            EXPECT_EQ(x.BytesPerCluster, 8192);
            const uint64_t spc = uint64_t(x.SectorsPerCluster);
            EXPECT_EQ(x.TotalClusters, (x.TotalSectors + spc - 1) / spc);
        }
        // Both read the same first sector of the volume.
        std::vector<uint8_t> a(size_t(x.BytesPerSector)), b(a.size());
        ASSERT_TRUE(x.Read(a.data(), 1));
        ASSERT_TRUE(vz.ReadSectors(b.data(), 1, 0, false));
        EXPECT_EQ(a, b);
        auto size = X_Drive::QuerySourceSize(&source);
        EXPECT_EQ(size.BytesPerSector, uint32_t(x.BytesPerSector));
        EXPECT_EQ(size.BytesPerCluster, uint32_t(x.BytesPerCluster));
        x.Close();
        EXPECT_TRUE(Errors().empty());
    }

    struct Letter {
        fixtures::Volume volume;
        char letter;
    };
    std::vector<Letter> letters;
};

TEST_F(XDriveFixtures, EveryVolumeMatchesTheDiskLayer) {
    auto volumes = fixtures::Volumes();
    ASSERT_GE(volumes.size(), 10u);
    for (const auto& v : volumes) {
        VZ_Source source{};
        std::string path = fixtures::PathOf(v.image);
        if (v.device.empty()) {
            source = {path.data(), 0xFF, 0xFF, VZ_FILE, 0};
        } else {
            uint8_t number =
                uint8_t(std::stoi(v.device.substr(std::string("PHYSICALDRIVE").size())));
            source = {nullptr, 0xFF, number, VZ_PHYSICAL, v.startSector};
        }
        Compare(v.name, source, CodeOf(v.fs));
    }
}

// A FAT boot sector one of whose fields places the volume's areas elsewhere
// than they lie: both engines take the field from where the volume shows it,
// and place every cluster alike.
TEST_F(XDriveFixtures, AFatFieldTakenAnewIsTakenByBothEngines) {
    struct Case {
        const char* volume;
        size_t at;
        size_t width;
        int delta;  // added to the field; 0: set to 128 (sectors per cluster)
    } cases[] = {
        {"fat16", 0x16, 2, -1},    // sectors per table, two copies
        {"fat16one", 0x16, 2, 1},  // sectors per table, one copy
        {"fat32", 0x0E, 2, 1},     // reserved sectors
        {"fat32", 0x0D, 1, 0},     // sectors per cluster
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + " at " + std::to_string(c.at));
        const auto v = fixtures::FindVolume(
            c.volume, c.volume == std::string("fat16one") ? "special.tsv" : "volumes.tsv");
        ASSERT_TRUE(v);
        Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v->image));
        ASSERT_GT(bytes.size(), 512u);
        uint32_t field = 0;
        for (size_t i = 0; i < c.width; ++i) field |= uint32_t(bytes[c.at + i]) << (8 * i);
        field = c.delta ? uint32_t(int64_t(field) + c.delta) : 128;
        for (size_t i = 0; i < c.width; ++i) bytes[c.at + i] = uint8_t(field >> (8 * i));
        std::string path = folder + "/moved.img";
        ASSERT_TRUE(testsupport::WriteBytes(path, bytes));
        const VZ_Source source{path.data(), 0xFF, 0xFF, VZ_FILE, 0};
        Compare(c.volume, source, CodeOf(v->fs));
        VZ_Drive vz;
        ASSERT_TRUE(vz.LoadDisk(&source));
        EXPECT_EQ(vz.FatPlace.kind, FatPlacement::Kind::Corrected);
        X_Drive x;
        ASSERT_TRUE(x.LoadDisk(&source, 0));
        const bool fat32 = vz.FileSystem == FS_FAT32;
        EXPECT_EQ(x.FatFields.reservedSectors, vz.FatFields.reservedSectors);
        EXPECT_EQ(x.FatFields.SectorsPerFat(fat32), vz.FatFields.SectorsPerFat(fat32));
        EXPECT_EQ(x.FatFields.sectorsPerCluster, vz.FatFields.sectorsPerCluster);
        EXPECT_EQ(layout::FatGeometryOf(x.FatFields, fat32).firstDataSector,
                  vz.FatFirstDataSector());
        x.Close();
    }
}

TEST_F(XDriveFixtures, VolumesAsLogicalDrives) {
    ASSERT_FALSE(letters.empty());
    for (const auto& l : letters) {
        VZ_Source source{nullptr, uint8_t(l.letter), 0xFF, 0, 0};
        Compare(l.volume.name + " as a letter", source, CodeOf(l.volume.fs));
    }
}

TEST_F(XDriveFixtures, WholeDisksHaveNoFileSystem) {
    auto disks = fixtures::Disks();
    ASSERT_EQ(disks.size(), 2u);
    for (const auto& d : disks) {
        uint8_t number = uint8_t(std::stoi(d.device.substr(std::string("PHYSICALDRIVE").size())));
        VZ_Source source{nullptr, 0xFF, number, VZ_PHYSICAL, 0};
        Compare(d.name, source, FS_NONE);
    }
}

// An image of a whole disk starts with its partition table, not a boot
// sector: the image file is refused, as the disk layer refuses it.
TEST_F(XDriveFixtures, WholeDiskImageFileIsRefused) {
    for (const auto& d : fixtures::Disks()) {
        ClearReports();
        X_SOURCE s;
        X_Drive x;
        EXPECT_FALSE(x.LoadDisk(ImageSource(s, fixtures::PathOf(d.image)), 0)) << d.name;
        EXPECT_EQ(Errors(), std::vector<std::string>{
                                "X_Drive::TranslateBootSector=> Cannot detect partition size. "
                                "Unknown or damaged partition."});
        EXPECT_EQ(X_Drive::QuerySourceSize(&s).BytesPerSector, 0u);
    }
}

}  // namespace
