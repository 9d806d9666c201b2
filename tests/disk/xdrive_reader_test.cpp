// The engine's source reader on images written byte by byte: boot sectors,
// geometry, sector reads, bad sectors and reads from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "platform/win32/win32.h"
#include "tests/support/disk/xdrive_fixture.h"
#include "tests/support/files.h"

using ZEMTA::X_Drive;
using ZEMTA::X_SOURCE;
using namespace xdrivetest;

namespace {

// The one report that every refused boot sector in BootSectorTable leaves, whatever the fault in
// its layout.
const std::string kText15 =
    "X_Drive::TranslateBootSector=> Cannot detect partition size. Unknown or damaged partition.";

// Builds on DriveTest. Its folder holds each test's images, and its Errors and ClearReports read
// and reset the drive's reports.
class XDrive : public DriveTest {
protected:
    // A 2048-sector FAT16 image of numbered sectors.
    std::string FatImage(const std::string& name = "fat.img") {
        // Numbered sectors let the read tests check where data came from: SectorOf of a sector's
        // first four bytes gives that sector's index.
        Bytes b = NumberedImage(2048, 512);
        // Writes a FAT16 boot sector at byte 0 for 512-byte sectors and 2048 sectors in all.
        Fat16Boot(b, 0, 512, 2048);
        std::string path = folder + "/" + name;
        testsupport::WriteBytes(path, b);
        return path;
    }
};

// Assembles a little-endian 32-bit value. The top byte is widened to uint32_t before its shift, so
// a byte of 0x80 or more does not shift into the sign bit of an int.
uint32_t SectorOf(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

TEST_F(XDrive, ImageGeometryFromBootSectorAndFileSize) {
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(ImageSource(s, FatImage()), 0));
    EXPECT_EQ(d.FileSystem.load(), FS_FAT16);
    EXPECT_EQ(d.BytesPerSector, 512);
    // Cluster geometry comes from the boot sector that Fat16Boot wrote, not from the file size: 4
    // sectors of 512 bytes make 2048-byte clusters.
    EXPECT_EQ(d.SectorsPerCluster, 4);
    EXPECT_EQ(d.BytesPerCluster, 2048);
    EXPECT_EQ(d.TotalSectors, 2048u);
    // 2048 sectors at 4 per cluster give 512 clusters.
    EXPECT_EQ(d.TotalClusters, 512u);
    // The record size is set to 1024 even though this volume is FAT16.
    EXPECT_EQ(d.MftRecordSize, 1024);
    // A unit of 16 sectors of 512 is 8192 bytes; the 4096-byte-sector test expects 2, the same
    // 8192 bytes. The bad-sector tests show longer reads going in pieces of this size.
    EXPECT_EQ(d.ReadUnit, 16);
    EXPECT_EQ(d.Ready.load(), 1);
    EXPECT_EQ(d.FatReservedSectors(), 1);
    EXPECT_EQ(d.FatFields.numberOfFats, 2);
    EXPECT_EQ(d.FatRootEntries(), 512);
    EXPECT_EQ(d.FatSectorsPerFat16(), 8);
    EXPECT_EQ(std::string(d.OpenString.ToNarrow()), std::string(s.ImageFileName));
    EXPECT_TRUE(Errors().empty());
    // Close drops the handle and puts the file system back to FS_NOT_LOADED, so a closed drive
    // reads like one never loaded.
    d.Close();
    EXPECT_EQ(d.Handle.load(), nullptr);
    EXPECT_EQ(d.FileSystem.load(), FS_NOT_LOADED);
}

// Boot sectors written into a 256-sector image, with what the load makes of them.
TEST_F(XDrive, BootSectorTable) {
    // One boot-sector layout per case; fs and recordSize are checked only for cases expected to
    // load.
    struct Case {
        const char* what;
        void (*build)(Bytes&);
        bool loads;
        int32_t fs;
        int32_t recordSize;
    } cases[] = {
        {"NTFS and FAT32 signatures: NTFS wins",
         [](Bytes& b) {
             NtfsBoot(b, 0, 512, 8, 255, 0xF6);
             // Writes a FAT32 type label at 0x52 of an NTFS boot sector, so both signatures are
             // present at once.
             std::memcpy(b.data() + 0x52, "FAT32   ", 8);
         },
         true, FS_NTFS, 1024},
        {"record size byte 0xF6 gives 1024", [](Bytes& b) { NtfsBoot(b, 0, 512, 8, 255, 0xF6); },
         true, FS_NTFS, 1024},
        {"record size 2 clusters of 4096 gives 8192",
         [](Bytes& b) { NtfsBoot(b, 0, 512, 8, 255, 2); }, true, FS_NTFS, 8192},
        {"no signature (a disk's MBR)", [](Bytes& b) { b[510] = 0x55, b[511] = 0xAA; }, false, 0,
         0},
        {"sector size 0", [](Bytes& b) { Fat16Boot(b, 0, 0, 200); }, false, 0, 0},
        {"sector size not a power of two", [](Bytes& b) { Fat16Boot(b, 0, 1000, 200); }, false, 0,
         0},
        {"cluster size 0", [](Bytes& b) { Fat16Boot(b, 0, 512, 200), b[0x0D] = 0; }, false, 0, 0},
        {"total 0", [](Bytes& b) { Fat16Boot(b, 0, 512, 0); }, false, 0, 0},
        // A source that ends before its volume opens (with a report of its own).
        {"total beyond the image", [](Bytes& b) { Fat16Boot(b, 0, 512, 5000); }, true, FS_FAT16,
         1024},
        {"NTFS record exponent out of range", [](Bytes& b) { NtfsBoot(b, 0, 512, 8, 255, 0xC0); },
         false, 0, 0},
        {"NTFS huge cluster shift", [](Bytes& b) { NtfsBoot(b, 0, 512, 0x80 + 1, 255, 0xF6); },
         false, 0, 0},
    };
    // In the 8192 case, 8 sectors per cluster of 512 bytes make 4096-byte clusters, and a record
    // of 2 clusters is 8192. The 5000-sector case loads on a 256-sector image, and its own report
    // is not checked.
    for (const auto& c : cases) {
        // Cleared for each case, so a refused load's Errors hold only its own report.
        ClearReports();
        // A fresh all-zero image per case, so no bytes of an earlier layout survive into the next.
        Bytes b(256 * 512, 0);
        c.build(b);
        // Every case rewrites the same file. Loaded drives are closed before the next case writes
        // it, and refused loads must hold no handle.
        std::string path = folder + "/boot.img";
        testsupport::WriteBytes(path, b);
        X_SOURCE s;
        X_Drive d;
        EXPECT_EQ(d.LoadDisk(ImageSource(s, path), 0), c.loads) << c.what;
        if (c.loads) {
            EXPECT_EQ(d.FileSystem.load(), c.fs) << c.what;
            EXPECT_EQ(d.MftRecordSize, c.recordSize) << c.what;
            d.Close();
        } else {
            // A refused load must leave the drive as if never loaded: no handle, FS_NOT_LOADED and
            // Ready 0.
            EXPECT_EQ(d.Handle.load(), nullptr) << c.what;
            EXPECT_EQ(d.FileSystem.load(), FS_NOT_LOADED) << c.what;
            EXPECT_EQ(d.Ready.load(), 0) << c.what;
            // Whatever the fault in the boot sector, the refusal gives this same single report.
            EXPECT_EQ(Errors(), std::vector<std::string>{kText15}) << c.what;
        }
    }
}

TEST_F(XDrive, RefusedSources) {
    X_SOURCE s;
    X_Drive d;
    // The two flags together are refused, even though the named image exists and would load on its
    // own.
    s.Flags = VZ_FILE | VZ_PHYSICAL;
    std::strcpy(s.ImageFileName, FatImage().c_str());
    EXPECT_FALSE(d.LoadDisk(&s, 0));
    EXPECT_EQ(Errors(),
              std::vector<std::string>{
                  "X_Drive::LoadDisk=> Mode VZ_PHYSICAL|VZ_FILE is unsupported for now ..."});
    EXPECT_EQ(d.Handle.load(), nullptr);

    ClearReports();
    // A missing file gives one report. Only its prefix is pinned, and some reason text must follow
    // it.
    EXPECT_FALSE(d.LoadDisk(ImageSource(s, folder + "/missing.img"), 0));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("X_Drive::LoadDisk=> ", 0), 0u);
    EXPECT_GT(Errors()[0].size(), std::string("X_Drive::LoadDisk=> ").size());

    // A name longer than the name block is refused, never copied past it.
    ClearReports();
    // 9000 characters, far more than the name block holds.
    std::string longName(9000, 'n');
    // Every field but the name and the VZ_FILE flag is zero.
    VZ_Source v{longName.data(), 0, 0, VZ_FILE, 0};
    EXPECT_FALSE(d.LoadDisk(&v, 0));
    EXPECT_EQ(Errors().size(), 1u);
    // QuerySourceSize needs no loaded drive, and it gives a BytesPerSector of 0 for the same
    // over-long name.
    EXPECT_EQ(X_Drive::QuerySourceSize(&v).BytesPerSector, 0u);
}

TEST_F(XDrive, NonAsciiImagePathAndVzSourceLoad) {
    // The file name is made of bytes outside ASCII.
    std::string path = FatImage("\xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB7.img");
    VZ_Source v{path.data(), 0, 0, VZ_FILE, 0};
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(&v, 0));
    // The stored name keeps those bytes unchanged.
    EXPECT_EQ(std::string(d.Source.ImageFileName), path);
    // Loading again replaces the open source.
    ASSERT_TRUE(d.LoadDisk(&v, 1));
    d.Close();
    // QuerySourceSize is static and works from the source alone, here after the close: 512-byte
    // sectors, 4 to a cluster, give 2048.
    auto size = X_Drive::QuerySourceSize(&v);
    EXPECT_EQ(size.BytesPerSector, 512u);
    EXPECT_EQ(size.BytesPerCluster, 2048u);
}

TEST_F(XDrive, ReadsGoInUnitsAndMovePerThreadPosition) {
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(ImageSource(s, FatImage()), 0));
    std::vector<uint8_t> buf(40 * 512);
    // Seek takes a byte offset while Read counts sectors, so 100 × 512 puts the position at sector
    // 100.
    ASSERT_TRUE(d.Seek(100 * 512));
    // 40 sectors is not a multiple of the 16-sector unit, so the read goes in pieces of 16, 16 and
    // 8.
    ASSERT_TRUE(d.Read(buf.data(), 40));
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(SectorOf(&buf[i * 512]), 100 + i);
    // The read moved the position by its 40 sectors: 100 + 40 = 140.
    EXPECT_EQ(d.Position(), 140u * 512);
    ASSERT_TRUE(d.Read(buf.data(), 16));
    EXPECT_EQ(SectorOf(buf.data()), 140u);
    // A zero-sector read succeeds and leaves the position where the 16-sector read put it, at 156.
    EXPECT_TRUE(d.Read(buf.data(), 0));
    EXPECT_EQ(d.Position(), 156u * 512);
    // A position no source has is refused with a report, and reads wrapping past it too.
    EXPECT_FALSE(d.Seek(UINT64_MAX - 10));
    // 512 bytes from INT64_MAX − 100 cross INT64_MAX. The refusal carries the Seek report, so
    // ReadAt passes through the same check.
    EXPECT_FALSE(d.ReadAt(uint64_t(INT64_MAX) - 100, buf.data(), 1));
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"X_Drive::Seek=> The parameter is incorrect.  ",
                                        "X_Drive::Seek=> The parameter is incorrect.  "}));
    // Neither failed call moved this thread's position.
    EXPECT_EQ(d.Position(), 156u * 512);
    d.Close();
}

TEST_F(XDrive, ShortReadAtTheEndZeroFills) {
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(ImageSource(s, FatImage()), 0));
    // Prefilled with 0xCC, so any byte the read leaves unwritten would differ from the zeros
    // expected.
    std::vector<uint8_t> buf(8 * 512, 0xCC);
    // Sectors 2044 to 2051 are asked for, but the image ends at 2047, so only four come from the
    // file.
    ASSERT_TRUE(d.ReadAt(2044 * 512, buf.data(), 8));
    EXPECT_EQ(SectorOf(&buf[3 * 512]), 2047u);
    // The four sectors past the end come back as zeros, and the read still reports success.
    for (size_t i = 4 * 512; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
    d.Close();
}

// A fault at sector 20 of a 40-sector read spoils its second 16-sector piece.
TEST_F(XDrive, BadSectorsFailOrReadAsZeros) {
    std::string path = FatImage();
    struct Case {
        bool skip;
        bool ok;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        ClearReports();
        X_SOURCE s;
        X_Drive d;
        ASSERT_TRUE(d.LoadDisk(ImageSource(s, path), 0));
        // The fault covers only sector 120, index 20 of a read from 100. With pieces 100–115,
        // 116–131 and 132–139, it lies in the second piece.
        ZEMTA::SetReadFaults({{path, 120 * 512, 121 * 512, ERROR_CRC}});
        d.SkipBadSectors = c.skip;
        std::vector<uint8_t> buf(40 * 512, 0xCC);
        EXPECT_EQ(d.ReadAt(100 * 512, buf.data(), 40), c.ok);
        auto errors = Errors();
        // Either way there is exactly one report from Read, carrying the system's text for
        // ERROR_CRC.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("X_Drive::Read=> ", 0), 0u);
        EXPECT_NE(errors[0].find("cyclic redundancy check"), std::string::npos) << errors[0];
        if (c.ok) {
            for (uint32_t i = 0; i < 40; ++i) {
                // Indices 16 to 31 read as zeros: the whole second piece, not only the faulty
                // sector.
                uint32_t expect = (i >= 16 && i < 32) ? 0 : 100 + i;
                EXPECT_EQ(SectorOf(&buf[i * 512]), expect) << i;
            }
        }
        // Faults are cleared before the next case or test can meet them.
        ZEMTA::SetReadFaults({});
        d.Close();
    }
}

// Skipping bad sectors turns unreadable sectors into zeros, not a drive
// that has been closed: its reads fail with one report, skipping or not.
TEST_F(XDrive, ClosedDriveReadsFailEvenWhenSkipping) {
    for (uint8_t skip : {0, 1}) {
        ClearReports();
        X_SOURCE s;
        X_Drive d;
        ASSERT_TRUE(d.LoadDisk(ImageSource(s, FatImage()), 0));
        d.Close();
        // Setting the flag after Close does not turn the failed reads into zero-filled successes.
        d.SkipBadSectors = skip;
        std::vector<uint8_t> buf(40 * 512, 0xCC);
        EXPECT_FALSE(d.ReadAt(0, buf.data(), 40)) << int(skip);
        EXPECT_FALSE(d.Read(buf.data(), 1)) << int(skip);
        // One report for each failed call, ReadAt and Read alike.
        EXPECT_EQ(Errors().size(), 2u) << int(skip);
    }
}

TEST_F(XDrive, SkippingGoesOnPastSeveralBadPieces) {
    std::string path = FatImage();
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(ImageSource(s, path), 0));
    // The first fault covers the whole first piece, sectors 0 to 15. The second covers only sector
    // 40, inside the third piece, 32 to 47.
    ZEMTA::SetReadFaults({{path, 0, 16 * 512, ERROR_CRC}, {path, 40 * 512, 41 * 512, ERROR_CRC}});
    d.SkipBadSectors = 1;
    std::vector<uint8_t> buf(64 * 512, 0xCC);
    ASSERT_TRUE(d.ReadAt(0, buf.data(), 64));
    // One report per bad piece, and the read goes on to its end after each.
    EXPECT_EQ(Errors().size(), 2u);
    // Sector 20 lies in the second piece, which is sound.
    EXPECT_EQ(SectorOf(&buf[20 * 512]), 20u);
    EXPECT_EQ(SectorOf(&buf[40 * 512]), 0u);
    EXPECT_EQ(SectorOf(&buf[63 * 512]), 63u);
    d.Close();
}

TEST_F(XDrive, PhysicalDiskThroughDeviceMapWithBadRange) {
    // A whole disk: no file system, 8 KiB clusters, size from the geometry.
    std::string image = folder + "/disk.img";
    // No boot sector is written, so the image carries no file-system signature.
    testsupport::WriteBytes(image, NumberedImage(4096, 512));
    // Ties the device name to the image, so the physical-drive source opens this file.
    MapDevices({"PHYSICALDRIVE0=" + image});
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(PhysicalSource(s, 0), 0));
    EXPECT_EQ(std::string(d.OpenString.ToNarrow()), "\\\\.\\PHYSICALDRIVE0");
    EXPECT_EQ(d.FileSystem.load(), FS_NONE);
    EXPECT_EQ(d.BytesPerSector, 512);
    // With no file system, clusters are 8192 bytes: 16 sectors of 512. 4096 / 16 gives 256
    // clusters.
    EXPECT_EQ(d.BytesPerCluster, 8192);
    EXPECT_EQ(d.SectorsPerCluster, 16);
    EXPECT_EQ(d.TotalSectors, 4096u);
    EXPECT_EQ(d.TotalClusters, 256u);

    // Faults on sectors 1000 to 1009, named by the device path the drive opened.
    ZEMTA::SetReadFaults({{"\\\\.\\PHYSICALDRIVE0", 1000 * 512, 1010 * 512, ERROR_CRC}});
    std::vector<uint8_t> cluster(8192);
    ASSERT_TRUE(d.Seek(62 * 8192));  // sectors 992..1007
    // Sectors 992 to 1007 include the bad 1000 to 1007, so without skipping the cluster read
    // fails.
    EXPECT_FALSE(d.Read(cluster.data(), 16));
    d.SkipBadSectors = 1;
    ASSERT_TRUE(d.Seek(62 * 8192));
    EXPECT_TRUE(d.Read(cluster.data(), 16));
    // With skipping, the same read succeeds and its bad piece comes back as zeros.
    EXPECT_EQ(SectorOf(cluster.data()), 0u);
    ASSERT_TRUE(d.Read(cluster.data(), 16));  // sectors 1008.. still touch the range
    EXPECT_EQ(SectorOf(&cluster[8191 - 3]), 0u);
    ASSERT_TRUE(d.Read(cluster.data(), 16));
    // The next cluster, sectors 1024 to 1039, lies past the fault and reads normally.
    EXPECT_EQ(SectorOf(cluster.data()), 1024u);
    // One report for the run: the failed read, the same sectors read again and
    // the piece that goes on inside it.
    EXPECT_EQ(Errors().size(), 1u);
    d.Close();
}

TEST_F(XDrive, DeviceSectorSizeIsFoundByTrials) {
    // A volume with 4096-byte sectors on a device that reads only whole sectors.
    Bytes b = NumberedImage(512, 4096);
    Fat16Boot(b, 0, 4096, 512);
    std::string image = folder + "/vol4k.img";
    testsupport::WriteBytes(image, b);
    // The volume letter and the physical drive both map to this one image with the same sector
    // size.
    MapDevices({"E:=" + image, "E:.SectorSize=4096", "PHYSICALDRIVE3=" + image,
                "PHYSICALDRIVE3.SectorSize=4096"});
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(LetterSource(s, 'E'), 0));
    // A letter source opens as the volume path of that letter.
    EXPECT_EQ(std::string(d.OpenString.ToNarrow()), "\\\\.\\E:");
    EXPECT_EQ(d.BytesPerSector, 4096);
    EXPECT_EQ(d.TotalSectors, 512u);
    // 2 sectors of 4096 make the same 8192-byte unit as 16 sectors of 512.
    EXPECT_EQ(d.ReadUnit, 2);
    d.Close();

    ASSERT_TRUE(d.LoadDisk(PhysicalSource(s, 3), 0));
    EXPECT_EQ(d.BytesPerSector, 4096);
    EXPECT_EQ(d.SectorsPerCluster, 2);
    std::vector<uint8_t> buf(3 * 4096);
    // Reads sectors 10, 11 and 12, so the last one lands at offset 2 × 4096.
    ASSERT_TRUE(d.ReadAt(10 * 4096, buf.data(), 3));
    EXPECT_EQ(SectorOf(&buf[2 * 4096]), 12u);
    d.Close();
}

TEST_F(XDrive, PartitionOfAPhysicalDiskKeepsItsOwnSize) {
    Bytes b = NumberedImage(8192, 512);
    // The boot sector sits at byte 2048 × 512, so the volume starts at sector 2048 of an
    // 8192-sector disk.
    Fat16Boot(b, 2048 * 512, 512, 4000);
    std::string image = folder + "/disk.img";
    testsupport::WriteBytes(image, b);
    MapDevices({"PHYSICALDRIVE2=" + image});
    X_SOURCE s;
    X_Drive d;
    // The third argument gives the partition's first sector.
    ASSERT_TRUE(d.LoadDisk(PhysicalSource(s, 2, 2048), 0));
    EXPECT_EQ(d.FileSystem.load(), FS_FAT16);
    EXPECT_EQ(d.StartSector, 2048u);
    // The volume's own 4000 sectors, not the 6144 (8192 − 2048) that the disk holds after the
    // start.
    EXPECT_EQ(d.TotalSectors, 4000u);
    // After the load, the position is at the partition's first byte, not the disk's.
    EXPECT_EQ(d.Position(), 2048u * 512);
    d.Close();
    // A partition that the disk holds only in part opens as far as the disk
    // goes, with one report; its clusters stay the volume's.
    Fat16Boot(b, 2048 * 512, 512, 7000);
    testsupport::WriteBytes(image, b);
    ClearReports();
    ASSERT_TRUE(d.LoadDisk(PhysicalSource(s, 2, 2048), 0));
    // 7000 sectors were written but only 6144 exist after the start, so TotalSectors is cut to
    // 6144.
    EXPECT_EQ(d.TotalSectors, 8192u - 2048);
    // Clusters are still counted from the volume's 7000 sectors.
    EXPECT_EQ(d.TotalClusters, 7000u / uint64_t(d.SectorsPerCluster));
    // 7000 × 512 = 3584000 bytes in the volume against 6144 × 512 = 3145728 in the source.
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "X_Drive::GetDriveSize=> The volume reaches 3584000 bytes (7000 "
                            "sectors of 512 bytes), but the source ends after 3145728 bytes: "
                            "files past its end cannot be recovered whole."});
    d.Close();
}

TEST_F(XDrive, DestroyingAnOpenDriveClosesItWithReports) {
    HANDLE handle = nullptr;
    {
        X_SOURCE s;
        X_Drive d;
        ASSERT_TRUE(d.LoadDisk(ImageSource(s, FatImage()), 0));
        // Kept so that, after the destructor runs, the handle can be shown to be closed.
        handle = d.Handle.load();
        // A FAT table left allocated, which gives the destructor a second thing to release and
        // report.
        d.FatTable = static_cast<uint8_t*>(TAVRO::System::Memory::valloc(4096));
    }
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "X_Drive::~X_Drive=> Source is not closed. Closing hard.",
                  "X_Drive::~X_Drive=> File allocation data (FAT) is not freed. Releasing hard."}));
    // The destructor already closed the handle, so closing it again fails.
    EXPECT_FALSE(CloseHandle(handle));
}

TEST_F(XDrive, ThreadsReadOneDriveWithoutDisturbingEachOther) {
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(ImageSource(s, FatImage()), 0));
    std::atomic<int> wrong{0};
    // Each Seek sets only the calling thread's position, so the Read that follows must get the
    // sectors just sought while other threads seek elsewhere.
    auto seekAndRead = [&](uint32_t first) {
        std::vector<uint8_t> buf(4 * 512);
        for (int round = 0; round < 300; ++round) {
            // Blocks of 4 sectors from first to first + 199, so the ranges starting at 200 and 900
            // never overlap.
            uint32_t sector = first + uint32_t(round % 50) * 4;
            if (!d.Seek(uint64_t(sector) * 512) || !d.Read(buf.data(), 4)) ++wrong;
            for (uint32_t i = 0; i < 4; ++i)
                if (SectorOf(&buf[i * 512]) != sector + i) ++wrong;
        }
    };
    auto readAt = [&](uint32_t first) {
        std::vector<uint8_t> buf(2 * 512);
        for (int round = 0; round < 300; ++round) {
            // 65 sectors from first, so the two ReadAt threads touch ranges apart from each other
            // and from the seeking threads.
            uint32_t sector = first + uint32_t(round % 64);
            if (!d.ReadAt(uint64_t(sector) * 512, buf.data(), 2)) ++wrong;
            if (SectorOf(buf.data()) != sector || SectorOf(&buf[512]) != sector + 1) ++wrong;
        }
    };
    // Four threads call one drive with no lock around their calls.
    std::thread a(seekAndRead, 200), b(seekAndRead, 900), c(readAt, 1500), e(readAt, 1700);
    a.join();
    b.join();
    c.join();
    e.join();
    EXPECT_EQ(wrong.load(), 0);
    d.Close();
}

// Closing a drive while other threads still read through it: each read
// either gets the drive's own sectors or fails; none reaches a closed
// descriptor or the file that a later open gets (handles are never reused).
TEST_F(XDrive, ClosingWhileOthersReadNeverReachesAnotherFile) {
    X_SOURCE s;
    X_Drive d;
    ASSERT_TRUE(d.LoadDisk(ImageSource(s, FatImage()), 0));
    // Filled with 0xAB, so a read that reached this file could not give the expected sector
    // numbers.
    Bytes other(2048 * 512, 0xAB);
    Fat16Boot(other, 0, 512, 2048);
    const std::string otherPath = folder + "/other.img";
    testsupport::WriteBytes(otherPath, other);
    // started counts readers past their twentieth read. closed is set only after the second drive
    // is open.
    std::atomic<int> started{0}, wrong{0};
    std::atomic<bool> closed{false};
    auto reader = [&](uint32_t first) {
        std::vector<uint8_t> buf(2 * 512);
        // A fixed count of reads on each side of the close, never a time.
        for (int round = 0, after = 0; after < 200; ++round) {
            // The main thread closes only after every reader reaches this round, so each has read
            // before the close.
            if (round == 20) ++started;
            // Sampled before the read, so a read counts as late only if it began after closed was
            // set.
            const bool late = closed.load();
            const uint32_t sector = first + uint32_t(round % 64);
            // Refilled each round so bytes left from an earlier read cannot pass for this one.
            std::fill(buf.begin(), buf.end(), 0xEE);
            // A failed read is allowed; only a successful read with the wrong sector numbers
            // counts.
            if (d.ReadAt(uint64_t(sector) * 512, buf.data(), 2) &&
                (SectorOf(buf.data()) != sector || SectorOf(&buf[512]) != sector + 1))
                ++wrong;
            // Each reader stops after 200 reads begun once the other file was open.
            if (late) ++after;
        }
    };
    std::vector<std::thread> threads;
    // Starts at 100, 400, 700 and 1000, each spanning 65 sectors of the 2048.
    for (uint32_t i = 0; i < 4; ++i) threads.emplace_back(reader, 100 + 300 * i);
    while (started.load() < 4) std::this_thread::yield();
    // The close runs while all four readers are still reading.
    d.Close();
    // A new open right away: were a number reused, the readers would see it.
    X_SOURCE t;
    X_Drive again;
    ASSERT_TRUE(again.LoadDisk(ImageSource(t, otherPath), 0));
    // Set only after the second open, so every late read runs while the other file is open.
    closed = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    again.Close();
}

}  // namespace
