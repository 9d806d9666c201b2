// Whole disks mapped as physical drives: sector-size detection through the
// raw-device behaviour, the partition list against mmls, and partitions opened
// at their start sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "disk/partition/partition_entry.h"
#include "platform/win32/devices.h"
#include "tests/support/disk/fat_listing.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace fattest;

namespace {

// disk.device is a name such as "PHYSICALDRIVE3": the 13 characters of "PHYSICALDRIVE" are skipped
// and the rest is parsed, so "PHYSICALDRIVE3" gives drive 3. The fixture map is installed again on
// every call, so a map that MapDamagedDisk put in force does not stay in place.
bool OpenDisk(VZ_Drive& drive, const fixtures::Disk& disk, uint64_t startSector = 0) {
    testsupport::MapFixtureDisks();
    VZ_Source source{};
    source.Flags = VZ_PHYSICAL;
    source.PhysicalNumber = static_cast<uint8_t>(std::stoi(disk.device.substr(13)));
    // A non-zero start sector opens the disk at a partition's first sector instead of at sector 0.
    source.StartSector = startSector;
    return drive.LoadDisk(&source);
}

// The backing file's size in bytes; divided by the disk's sector size it gives the whole disk's
// sector count.
uint64_t ImageBytes(const fixtures::Disk& disk) {
    return std::filesystem::file_size(fixtures::PathOf(disk.image));
}

// Runs once per entry of fixtures::Disks(). Clearing the recorder in SetUp means each test sees
// only the errors that it caused itself.
class WholeDisk : public ::testing::TestWithParam<fixtures::Disk> {
protected:
    void SetUp() override {
        InstallErrorHook();
        Rec().Clear();
    }
};

// A whole disk has no file system of its own, so the drive comes up raw with one byte per cluster
// and no sectors per cluster. The sector count follows from the file, for example a 64 MiB image
// at 4096 bytes per sector gives 16384.
TEST_P(WholeDisk, OpensRawWithTheDevicesSectorSize) {
    VZ_Drive drive;
    ASSERT_TRUE(OpenDisk(drive, GetParam()));
    EXPECT_EQ(drive.FileSystem, FS_NONE);
    EXPECT_EQ(drive.BytesPerSector, static_cast<int32_t>(GetParam().sectorSize));
    EXPECT_EQ(drive.BytesPerCluster, 1);
    EXPECT_EQ(drive.SectorsPerCluster, 0);
    EXPECT_EQ(drive.TotalSectors, ImageBytes(GetParam()) / GetParam().sectorSize);
}

// Both lists drop extended-container types, so only data partitions are compared. Each is sorted
// as (start, length, type) tuples, so the order in which either side lists its partitions does not
// matter.
TEST_P(WholeDisk, PartitionListEqualsMmls) {
    VZ_Drive drive;
    ASSERT_TRUE(OpenDisk(drive, GetParam()));
    ThreadStatus status = MakeStatus();
    PartitionEntry table[PARTITION_TABLE_SIZE];
    ASSERT_TRUE(drive.UpdateExistingPartitionsList(&status, table));
    EXPECT_TRUE(Rec().errors.empty());
    std::vector<std::tuple<uint64_t, uint64_t, unsigned>> ours, theirs;
    // A Type of 0 marks an unused slot in the table.
    for (const auto& e : table)
        if (e.Type != 0 && !IsExtendedPartitionType(e.Type))
            ours.emplace_back(e.StartSector, e.SectorCount, e.Type);
    for (const auto& m : fixtures::Mmls(GetParam().name))
        if (!IsExtendedPartitionType(static_cast<uint8_t>(m.type)))
            theirs.emplace_back(m.start, m.length, m.type);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
}

// Only volumes whose device matches this disk are opened, each at its own start sector.
TEST_P(WholeDisk, EachFileSystemPartitionOpensAtItsStart) {
    for (const auto& v : fixtures::Volumes()) {
        if (v.device != GetParam().device) continue;
        VZ_Drive drive;
        ASSERT_TRUE(OpenDisk(drive, GetParam(), v.startSector)) << v.name;
        // Any file-system name other than the three FAT names is expected to open as NTFS.
        int32_t want = v.fs == "fat12"   ? FS_FAT12
                       : v.fs == "fat16" ? FS_FAT16
                       : v.fs == "fat32" ? FS_FAT32
                                         : FS_NTFS;
        EXPECT_EQ(drive.FileSystem, want) << v.name;
        EXPECT_EQ(drive.BytesPerSector, static_cast<int32_t>(GetParam().sectorSize)) << v.name;
        // Trial reads of 512, 1024 and 2048 bytes fail on a 4096-byte-sector device.
        std::vector<uint8_t> buffer(VZ_BOOT_BUFFER_SIZE);
        ASSERT_TRUE(drive.SeekToByte(0));
        EXPECT_EQ(drive.DetectSectorSize(buffer.data()), static_cast<int>(GetParam().sectorSize))
            << v.name;
        // The partition's size is its own, not the disk's.
        EXPECT_LT(drive.TotalSectors,
                  ImageBytes(GetParam()) / GetParam().sectorSize - v.startSector)
            << v.name;
    }
}

// GetParam is not used, so every instantiation repeats the same check on the first standalone
// volume image. The break stops the loop after that one image.
TEST_P(WholeDisk, AVolumeIsNotADisk) {
    for (const auto& v : fixtures::Volumes()) {
        if (!v.device.empty()) continue;
        VZ_Source source{};
        std::string path = fixtures::PathOf(v.image);
        // source keeps a pointer into path, which stays alive until LoadDisk has used it.
        source.ImageFileName = path.data();
        source.Flags = VZ_FILE;
        VZ_Drive drive;
        ASSERT_TRUE(drive.LoadDisk(&source));
        ThreadStatus status = MakeStatus();
        PartitionEntry table[PARTITION_TABLE_SIZE];
        // Cleared after LoadDisk, so the one expected error comes from the partition-list call
        // alone.
        Rec().Clear();
        EXPECT_FALSE(drive.UpdateExistingPartitionsList(&status, table));
        ASSERT_EQ(Rec().errors.size(), 1u);
        EXPECT_NE(Rec().errors[0].find("UpdateExistingPartitionsList"), std::string::npos);
        break;
    }
}

// A copy of disk_mbr.img with some bytes overwritten, mapped as PHYSICALDRIVE9.
bool MapDamagedDisk(const std::string& name,
                    const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& patches) {
    // Each copy overwrites the one left by an earlier run, so patches always land on an undamaged
    // image. The patches are written at absolute byte offsets in the copy. The copy is then mapped
    // as PHYSICALDRIVE9 through an ini file named in the environment variable, and the map is
    // reloaded.
    std::string dir = testsupport::ScratchFolder("disks");
    std::string image = dir + "/" + name + ".img";
    std::error_code error;
    std::filesystem::copy_file(fixtures::PathOf("disk_mbr.img"), image,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return false;
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [at, bytes] : patches) {
        out.seekp(static_cast<std::streamoff>(at));
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::ofstream map(dir + "/" + name + ".ini");
    map << "[devices]\nPHYSICALDRIVE9=" << image << "\n";
    setenv("TROVEX_DEVICE_MAP", (dir + "/" + name + ".ini").c_str(), 1);
    win32::ReloadDeviceMap();
    return static_cast<bool>(out);
}

// Little-endian: the bytes 00 08 00 00 give 2048. The top byte is widened to uint32_t before the
// shift by 24, so a high byte of 0x80 or more does not overflow int.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The four MBR entries sit at 0x1BE, 16 bytes apart, with the type at +4 and the start at +8. Any
// extended entry is taken, and the last one found wins. Its EBR's second entry, at 0x1CE, holds
// the next record's start relative to the extended start, which gives the sector of the second
// EBR.
TEST(DamagedDisk, LoopingAndUnsignedTablesEnd) {
    InstallErrorHook();
    std::ifstream in(fixtures::PathOf("disk_mbr.img"), std::ios::binary);
    std::vector<uint8_t> mbr(512);
    in.read(reinterpret_cast<char*>(mbr.data()), 512);
    uint64_t extended = 0;
    for (int i = 0; i < 4; ++i)
        if (IsExtendedPartitionType(mbr[0x1BE + 16 * i + 4]))
            extended = Le32At(mbr, 0x1BE + 16 * i + 8);
    ASSERT_NE(extended, 0u);
    std::vector<uint8_t> ebr(512);
    in.seekg(static_cast<std::streamoff>(extended * 512));
    in.read(reinterpret_cast<char*>(ebr.data()), 512);
    uint64_t second = extended + Le32At(ebr, 0x1CE + 8);
    ASSERT_NE(second, extended);

    // ebr_loop rewrites the second record's link as type 0x05 with a relative start of 0, which
    // points back to the first EBR, so both logicals are counted once. ebr_self zeroes the first
    // record's link start, so the chain stops after one logical. ebr_unsigned clears the second
    // EBR's signature, which keeps the first logical and logs one error. mbr_unsigned clears the
    // MBR signature, which gives no logicals and the named message.
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> patches;
        bool result;
        size_t logicals;
        const char* logged;
    } cases[] = {
        // The second record links back to the first.
        {"ebr_loop",
         {{second * 512 + 0x1CE + 4, {0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}}},
         true,
         2,
         nullptr},
        // The first record links to itself.
        {"ebr_self", {{extended * 512 + 0x1CE + 8, {0, 0, 0, 0}}}, true, 1, nullptr},
        {"ebr_unsigned",
         {{second * 512 + 0x1FE, {0, 0}}},
         false,
         1,
         "UpdateExistingPartitionsList"},
        {"mbr_unsigned", {{0x1FE, {0, 0}}}, false, 0, "Not valid MBR signature!"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(MapDamagedDisk(c.name, c.patches)) << c.name;
        Rec().Clear();
        // The third field, 9, is the physical number, and it matches the PHYSICALDRIVE9 key that
        // was just mapped.
        VZ_Source source{nullptr, 0, 9, VZ_PHYSICAL, 0};
        VZ_Drive drive;
        ASSERT_TRUE(drive.LoadDisk(&source)) << c.name;
        ThreadStatus status = MakeStatus();
        PartitionEntry table[PARTITION_TABLE_SIZE];
        EXPECT_EQ(drive.UpdateExistingPartitionsList(&status, table), c.result) << c.name;
        size_t logicals = 0, primaries = 0;
        // Indices 0 to 3 are MBR slots and 4 onward are logicals from the EBR chain.
        ForEachUsablePartition(table, drive.TotalSectors, [&](int i, const PartitionEntry&) {
            (i >= 4 ? logicals : primaries)++;
        });
        EXPECT_EQ(logicals, c.logicals) << c.name;
        EXPECT_EQ(primaries, 2u) << c.name << ": the primary entries stay";
        if (c.logged) {
            ASSERT_EQ(Rec().errors.size(), 1u) << c.name;
            EXPECT_NE(Rec().errors[0].find(c.logged), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(Rec().errors.empty()) << c.name;
        }
    }
    // Restores the fixture disks, so later tests do not open the last damaged copy.
    testsupport::MapFixtureDisks();
}

// Each instantiated test is named after its disk.
INSTANTIATE_TEST_SUITE_P(Fixtures, WholeDisk, ::testing::ValuesIn(fixtures::Disks()),
                         [](const ::testing::TestParamInfo<fixtures::Disk>& test) {
                             return test.param.name;
                         });

}  // namespace
