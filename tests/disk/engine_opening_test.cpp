// Where the two disk engines open a source differently: each difference as
// a table with one column per engine, through the steps both engines share.
#include "disk/source/engine_opening.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "disk/source/drive_geometry.h"
#include "disk/source/source_open.h"
#include "disk/source/vz_drive.h"
#include "disk/xdrive/x_drive.h"
#include "tests/support/bytes.h"

namespace {

using testsupport::Put16;
using testsupport::Put32;
using testsupport::Put64;

const EngineOpening* const kEngines[] = {&kVzOpening, &kXOpening};

// A source that serves `sector` as its boot sector and refuses a read whose
// length is not a multiple of `deviceSector`, as a device does.
class FakeOpening final : public SourceOpening {
public:
    FakeOpening(const EngineOpening& rule, std::vector<uint8_t> sector, uint32_t deviceSector)
        : rule_(rule), sector_(std::move(sector)), deviceSector_(deviceSector) {}

    HANDLE SourceHandle() override { return nullptr; }  // answers no geometry request
    bool Rewind() override { return true; }
    int DetectSectorSize(void*) override {
        ++trialRounds;
        return ProbeSectorSize(rule_, [&](uint32_t bytes) { return bytes % deviceSector_ == 0; });
    }
    bool SeekToStart() override { return true; }
    bool ReadSector(uint8_t* buffer) override {
        std::memcpy(buffer, sector_.data(), sector_.size());
        return true;
    }
    bool ReadSectorAt(uint64_t, uint8_t*) override { return false; }
    int32_t ReadBootSector() override { return bootFileSystem; }
    void Report(OpenFailure failure) override { reports.push_back(failure); }

    int trialRounds = 0;
    int32_t bootFileSystem = FS_FAT16;
    std::vector<OpenFailure> reports;

private:
    const EngineOpening& rule_;
    std::vector<uint8_t> sector_;
    uint32_t deviceSector_;
};

// FAT32 fields that pass every check, with "NTFS" at 3 and NTFS fields
// that pass too: both signatures announce a volume.
std::vector<uint8_t> NtfsAndFat32Sector() {
    std::vector<uint8_t> s(512, 0);
    std::memcpy(&s[3], "NTFS    ", 8);
    Put16(s, 0x0B, 512);
    s[0x0D] = 1;
    Put16(s, 0x0E, 32);
    s[0x10] = 2;
    Put32(s, 0x20, 81920);
    Put32(s, 0x24, 630);
    Put16(s, 0x28, 1000);  // NTFS's total reaches into FAT32's root cluster
    Put32(s, 0x2C, 2);
    s[0x40] = 0xF6;
    std::memcpy(&s[0x52], "FAT32   ", 8);
    return s;
}

std::vector<uint8_t> NtfsSector(uint64_t totalSectors) {
    std::vector<uint8_t> s(512, 0);
    std::memcpy(&s[3], "NTFS    ", 8);
    Put16(s, 0x0B, 512);
    s[0x0D] = 1;
    Put64(s, 0x28, totalSectors);
    s[0x40] = 0xF6;
    return s;
}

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

// The first length that a device takes is its sector size; the trials go
// no further than the boot-sector buffer holds.
TEST(EngineOpening, SectorSizeTrials) {
    struct Case {
        uint32_t deviceSector;
        int vz, x;
    } cases[] = {
        {64, 512, 64},      {256, 512, 256},       {512, 512, 512},
        {4096, 4096, 4096}, {32768, 32768, 32768}, {65536, -1, -1},
    };
    for (const Case& c : cases) {
        const int want[] = {c.vz, c.x};
        for (int e = 0; e < 2; ++e) {
            std::vector<uint32_t> tried;
            const int got = ProbeSectorSize(*kEngines[e], [&](uint32_t bytes) {
                tried.push_back(bytes);
                return bytes % c.deviceSector == 0;
            });
            SCOPED_TRACE(std::string(kEngines[e]->engine) + " on " +
                         std::to_string(c.deviceSector));
            EXPECT_EQ(got, want[e]);
            ASSERT_FALSE(tried.empty());
            EXPECT_EQ(tried.front(), static_cast<uint32_t>(kEngines[e]->firstTrial));
            EXPECT_LE(tried.back(), static_cast<uint32_t>(VZ_MAX_SECTOR_SIZE));
        }
    }
}

// The geometry's sector size decides how a disk is read: 0 is no geometry
// for both; a size no disk has stops only the multithreaded reader.
TEST(EngineOpening, DiskSectorSizes) {
    struct Case {
        uint32_t sectorSize;
        bool vz, x;
    } cases[] = {
        {0, false, false},   {512, true, true},   {4096, true, true},
        {32768, true, true}, {3000, true, false}, {65536, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsableDiskSectorSize(kVzOpening, c.sectorSize), c.vz) << c.sectorSize;
        EXPECT_EQ(UsableDiskSectorSize(kXOpening, c.sectorSize), c.x) << c.sectorSize;
    }
}

TEST(EngineOpening, RawDiskClusters) {
    struct Case {
        int32_t bytesPerSector;
        RawClusters x;
    } cases[] = {
        {512, {8192, 16}},
        {4096, {8192, 2}},
        {8192, {8192, 1}},
        {16384, {16384, 1}},  // never less than a sector
    };
    for (const Case& c : cases) {
        const RawClusters vz = RawClustersOf(kVzOpening, c.bytesPerSector);
        EXPECT_EQ(vz.bytesPerCluster, 0) << "the listing keeps no clusters of a raw disk";
        const RawClusters x = RawClustersOf(kXOpening, c.bytesPerSector);
        EXPECT_EQ(x.bytesPerCluster, c.x.bytesPerCluster) << c.bytesPerSector;
        EXPECT_EQ(x.sectorsPerCluster, c.x.sectorsPerCluster) << c.bytesPerSector;
    }
}

// The boot sector through the shared load: which file system a sector with
// two signatures is, whether an image's sector size is tried, and how wide
// the cluster count is.
TEST(EngineOpening, BootSectorLoad) {
    const uint64_t wide = (uint64_t{1} << 33) + 5;
    struct Engine {
        int32_t fileSystem;
        int trialRounds;
        uint64_t totalClusters;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> sector;
        uint32_t flags;
        uint32_t readableMultiple;  // 1: an image reads any length
        Engine vz, x;
    } cases[] = {
        {"two signatures on an image",
         NtfsAndFat32Sector(),
         VZ_FILE,
         1,
         {FS_FAT32, 1, 81920},
         {FS_NTFS, 0, 1000 + (uint64_t{2} << 32)}},
        {"two signatures on a logical drive",
         NtfsAndFat32Sector(),
         0,
         512,
         {FS_FAT32, 1, 81920},
         {FS_NTFS, 1, 1000 + (uint64_t{2} << 32)}},
        {"more clusters than 32 bits count",
         NtfsSector(wide),
         VZ_FILE,
         1,
         {FS_NTFS, 1, UINT32_MAX},
         {FS_NTFS, 0, wide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(VZ_BOOT_BUFFER_SIZE);
        const VZ_Source source{nullptr, 'C', 0, c.flags, 0};

        FakeOpening vzIo(kVzOpening, c.sector, c.readableMultiple);
        DriveGeometry<uint32_t> vz(kVzOpening);
        vz.BeginLoad(c.flags, 0);
        EXPECT_EQ(LoadBootSector(kVzOpening, vzIo, source, buffer.data(), vz), c.vz.fileSystem);
        EXPECT_EQ(vzIo.trialRounds, c.vz.trialRounds);
        EXPECT_EQ(vz.TotalClusters, c.vz.totalClusters);

        FakeOpening xIo(kXOpening, c.sector, c.readableMultiple);
        DriveGeometry<uint64_t> x(kXOpening);
        x.BeginLoad(c.flags, 0);
        EXPECT_EQ(LoadBootSector(kXOpening, xIo, source, buffer.data(), x), c.x.fileSystem);
        EXPECT_EQ(xIo.trialRounds, c.x.trialRounds);
        EXPECT_EQ(x.TotalClusters, c.x.totalClusters);
    }
}

// Alike in both: on a device the boot sector must be in the device's own
// sectors, and without a copy of it the load fails with one report.
TEST(EngineOpening, BootSectorInAnotherSectorSize) {
    for (const EngineOpening* rule : kEngines) {
        SCOPED_TRACE(rule->engine);
        std::vector<uint8_t> buffer(VZ_BOOT_BUFFER_SIZE);
        const VZ_Source source{nullptr, 0, 7, VZ_PHYSICAL, 2048};
        FakeOpening io(*rule, Fat16Sector(), 4096);
        DriveGeometry<uint64_t> g(*rule);
        g.BeginLoad(source.Flags, source.StartSector);
        EXPECT_EQ(LoadBootSector(*rule, io, source, buffer.data(), g), FS_NOT_LOADED);
        EXPECT_EQ(io.reports, std::vector<OpenFailure>{OpenFailure::UnusableBootSector});

        BootSectorInfo info;
        const auto sector = Fat16Sector();
        EXPECT_FALSE(UsableBootSector(*rule, sector.data(), 4096, true, info));
        EXPECT_TRUE(UsableBootSector(*rule, sector.data(), 512, true, info));
        EXPECT_TRUE(UsableBootSector(*rule, sector.data(), 4096, false, info))
            << "an image is read in the boot sector's own sectors";
    }
}

// A disk that answers no geometry request: the listing still shows it, with
// no sectors; the multithreaded reader has nothing to scan and fails.
TEST(EngineOpening, DiskWithoutGeometry) {
    struct Case {
        const char* name;
        uint64_t startSector;
        int32_t vzFileSystem;
    } cases[] = {
        {"whole disk", 0, FS_NONE},
        {"partition", 2048, FS_FAT16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOpening vzIo(kVzOpening, Fat16Sector(), 512);
        DriveGeometry<uint32_t> vz(kVzOpening);
        vz.BeginLoad(VZ_PHYSICAL, c.startSector);
        EXPECT_EQ(OpenVolume(kVzOpening, vzIo, vz), c.vzFileSystem);
        EXPECT_EQ(vz.TotalSectors, 0u);
        EXPECT_EQ(vz.BytesPerCluster, 1) << "no raw clusters";
        EXPECT_EQ(vzIo.reports, std::vector<OpenFailure>{OpenFailure::NoDiskGeometry});

        FakeOpening xIo(kXOpening, Fat16Sector(), 512);
        DriveGeometry<uint64_t> x(kXOpening);
        x.BeginLoad(VZ_PHYSICAL, c.startSector);
        x.BytesPerSector = 512;
        EXPECT_EQ(OpenVolume(kXOpening, xIo, x), FS_NOT_LOADED);
        EXPECT_EQ(xIo.reports, std::vector<OpenFailure>{OpenFailure::NoDiskGeometry});
    }
}

// Before an open the listing's drive computes sizes without dividing by 0;
// the multithreaded reader's shows no geometry at all.
TEST(EngineOpening, DrivesBeforeAnOpen) {
    VZ_Drive vz;
    EXPECT_EQ(vz.BytesPerSector, 512);
    EXPECT_EQ(vz.BytesPerCluster, 1);
    EXPECT_EQ(vz.StartSector, 0u);
    ZEMTA::X_Drive x;
    EXPECT_EQ(x.BytesPerSector, -1);
    EXPECT_EQ(x.SectorsPerCluster, -1);
    EXPECT_EQ(x.BytesPerCluster, -1);
    EXPECT_EQ(x.StartSector, UINT64_MAX);
    EXPECT_EQ(x.SourceFlags, UINT32_MAX);
}

}  // namespace
