// The finders on crafted disks: boot sectors, FAT folder clusters, NTFS file
// records and format signatures placed at known sectors of a whole disk
// without a file system, scanned through the real pipeline, with the finds
// the scan window receives checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "scan/formatdb/format_db.h"
#include "scan/tasks/format_search.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/ntfs_record_builder.h"
#include "tests/support/scan/task_pipeline.h"

using namespace ZEMTA;
using scantaskstest::Find;
using testsupport::Bytes;

namespace {

// Sector size the disk is laid out in; PlaceSector multiplies by it, so sector 63 starts at byte
// 32256.
constexpr uint32_t kSector = 512;
// A physical drive without a file system is read in clusters of 8192 bytes.
constexpr uint32_t kCluster = 8192;
// The drive number the image is mapped under; it also shows in the partition finds' key, 7 * 65536
// + 0x10.
constexpr uint32_t kDrive = 7;

// Builds one 512-byte sector with the 0x55 0xAA end mark at bytes 510 and 511 and the given first
// byte. It adds the marks of the chosen file system: 0x80 at bytes 36 and 38 for NTFS, or the FAT
// name at 54 (FAT12, FAT16) or 82 (FAT32). Any other value, such as FS_NONE, leaves only the first
// byte and the end mark.
Bytes BootSector(uint8_t first, int32_t fs) {
    Bytes s(kSector, 0);
    s[0] = first;
    s[510] = 0x55;
    s[511] = 0xAA;
    if (fs == FS_NTFS) {
        s[36] = 0x80;
        s[38] = 0x80;
    }
    if (fs == FS_FAT12) std::memcpy(s.data() + 54, "FAT12", 5);
    if (fs == FS_FAT16) std::memcpy(s.data() + 54, "FAT16", 5);
    if (fs == FS_FAT32) std::memcpy(s.data() + 82, "FAT32", 5);
    return s;
}

// Each test lays out sectors on a zero-filled disk in memory, then writes it to a file and scans
// it once through Scan.
class Finders : public scantaskstest::TaskTest {
protected:
    // 4200 sectors are 2150400 bytes, 262.5 clusters of 8192, so the disk does not end on a whole
    // cluster.
    Bytes disk = Bytes(4200 * kSector, 0);

    // Nothing checks the range: byte plus b.size() must stay within the 2150400-byte disk.
    void Place(uint64_t byte, const Bytes& b) {
        std::memcpy(disk.data() + byte, b.data(), b.size());
    }
    void PlaceSector(uint64_t sector, const Bytes& b) { Place(sector * kSector, b); }

    // Scans the disk with one finder of type F (n finders when asked) and
    // returns what the window received.
    template <class F>
    scantaskstest::ScanWindow& Scan(int n = 1, bool keyIsText = false,
                                    X_FormatStore* store = nullptr) {
        const std::string path = folder + "/disk.img";
        testsupport::WriteBytes(path, disk);
        // The image is mapped as a physical drive, so the source built next reads it as a whole
        // disk in 8192-byte clusters.
        MapDevices({"PHYSICALDRIVE" + std::to_string(kDrive) + "=" + path});
        X_SOURCE s;
        xdrivetest::PhysicalSource(s, kDrive);
        window = std::make_unique<scantaskstest::ScanWindow>();
        window->keyIsText = keyIsText;
        scantaskstest::BuildGraph<F>(*window, s, kCluster, n);
        // Only the format finder has a Store, and it must be set on every finder, ids 1 to n,
        // before Run starts the threads.
        if constexpr (std::is_same_v<F, X_FORMAT_SEARCH>)
            for (int k = 1; k <= n; ++k) window->manager.GetTask<F>(uint32_t(k))->Store = store;
        window->Run();
        // The streamed message is evaluated only when the check fails, and then errors is not
        // empty, so front() has an element.
        EXPECT_TRUE(window->errors.empty()) << window->errors.front();
        // One finish message per finder plus one for the reader: n + 1.
        EXPECT_EQ(window->finished.size(), size_t(n + 1));
        return *window;
    }
    // Kept as a member so the reference Scan returns stays valid after it returns; each call
    // replaces the window of the call before.
    std::unique_ptr<scantaskstest::ScanWindow> window;
};

TEST(BootSectorKinds, FirstTestThatHoldsDecides) {
    struct Case {
        uint8_t first;
        int32_t placed;
        int32_t kind;
    };
    // The last case carries the FAT16 name but starts with 0xE9 and gives FS_NONE, so the first
    // byte must be 0xEB for any kind to count.
    const Case cases[] = {{0xEB, FS_FAT16, FS_FAT16}, {0xEB, FS_FAT12, FS_FAT12},
                          {0xEB, FS_FAT32, FS_FAT32}, {0xEB, FS_NTFS, FS_NTFS},
                          {0xEB, FS_NONE, FS_NONE},   {0xE9, FS_FAT16, FS_NONE}};
    for (const Case& c : cases) {
        Bytes s = BootSector(c.first, c.placed);
        EXPECT_EQ(X_PARTITION_SEARCH::DetectBootSector(s.data()), c.kind) << c.placed;
    }
    // Without the end mark nothing counts.
    Bytes s = BootSector(0xEB, FS_FAT16);
    s[511] = 0;
    EXPECT_EQ(X_PARTITION_SEARCH::DetectBootSector(s.data()), FS_NONE);
    // "FAT" at 54 with another number falls through to the later tests.
    s = BootSector(0xEB, FS_NTFS);
    // The NTFS bytes at 36 and 38 are still set, so once the FAT name fails the NTFS test answers.
    std::memcpy(s.data() + 54, "FAT1X", 5);
    EXPECT_EQ(X_PARTITION_SEARCH::DetectBootSector(s.data()), FS_NTFS);
}

TEST(FileNameExtensions, LastDotUnlessASeparatorFollows) {
    const std::pair<const char*, const char*> cases[] = {
        {"photo.jpg", ".jpg"}, {"report.final.pdf", ".pdf"},
        {"README", ""},        {"dir.x\\file", ""},
        {"name:stream", ""},   {"a.b:c", ""},
        {"x.", "."},           {"", ""},
    };
    // Traced: "dir.x\\file" has its last dot before a backslash, and "name:stream" and "a.b:c"
    // have a colon after it, so all three give ""; "x." gives the dot alone.
    for (auto [name, ext] : cases) EXPECT_STREQ(FileNameExtension(name), ext) << name;
}

TEST_F(Finders, PartitionBootSectors) {
    Bytes ntfs = BootSector(0xEB, FS_NTFS);
    // 204800000 sectors of 512 bytes are 104857600000 bytes, which is 97.66 Gb in units of 2^30,
    // the figure checked in the name below.
    testsupport::Put64(ntfs, 40, 204800000);
    PlaceSector(63, ntfs);
    Bytes fat12 = BootSector(0xEB, FS_FAT12);
    testsupport::Put16(fat12, 19, 4096);
    PlaceSector(0, fat12);
    Bytes fat16 = BootSector(0xEB, FS_FAT16);
    // Both the 16-bit count at 19 and the 32-bit one at 32 are set; the find's size is 20000, so
    // the 16-bit count is taken when it is not zero.
    testsupport::Put16(fat16, 19, 20000);
    testsupport::Put32(fat16, 32, 999999);
    PlaceSector(100, fat16);
    Bytes fat32 = BootSector(0xEB, FS_FAT32);
    testsupport::Put32(fat32, 32, 4000000);
    PlaceSector(200, fat32);
    // A FAT16 sector starting with 0xE9 gives no find, which leaves four.
    PlaceSector(300, BootSector(0xE9, FS_FAT16));
    auto& w = Scan<X_PARTITION_SEARCH>();
    ASSERT_EQ(w.finds.size(), 4u);
    // Every partition find carries the same key, built from the drive number.
    const uintptr_t key = kDrive * 65536 + 0x10;
    struct Expected {
        uint64_t position, size;
        std::string prefix;
    };
    // The finds come in disk order, not in the order the sectors were placed: NTFS was placed
    // first but lies at sector 63.
    const Expected expected[] = {{0, 4096, "FAT12 ("},
                                 {63, 204800000, "NTFS ("},
                                 {100, 20000, "FAT16 ("},
                                 {200, 4000000, "FAT32 ("}};
    for (size_t i = 0; i < 4; ++i) {
        const Find& f = w.finds[i];
        EXPECT_EQ(f.position, expected[i].position);
        EXPECT_EQ(f.size, expected[i].size);
        EXPECT_EQ(f.key, key);
        // rfind with position 0 returns 0 only when the name starts with the prefix.
        EXPECT_EQ(f.name.rfind(expected[i].prefix, 0), 0u) << f.name;
        EXPECT_THAT(f.name,
                    ::testing::EndsWith(" Gb)  Sector " + std::to_string(expected[i].position)));
    }
    EXPECT_EQ(w.finds[1].name, "NTFS (97.66 Gb)  Sector 63");
}

TEST_F(Finders, SeveralFindersShareTheClustersAndSendEachFindOnce) {
    std::vector<uint64_t> sectors;
    // Sectors 5, 42, 79 … 4194: 114 boot sectors spread over clusters that different finders take.
    for (uint64_t s = 5; s < 4200; s += 37) {
        PlaceSector(s, BootSector(0xEB, FS_FAT16));
        sectors.push_back(s);
    }
    auto& w = Scan<X_PARTITION_SEARCH>(3);
    std::vector<uint64_t> got;
    for (const Find& f : w.finds) got.push_back(f.position);
    // The finders may send out of order; the sorted list equal to the placed one shows each find
    // arrived once, none lost or repeated.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, sectors);
}

// A window that answers a find only after far more than the tasks' 200 ms
// waits (a find held back during a pause, a busy main thread) keeps every
// task waiting, continue byte or not: the scan goes on and loses no find.
TEST_F(Finders, SlowWindowKeepsThePipelineWaiting) {
    // The first round sets the continue byte to 1 during the pause, the second to 0; both must
    // lose nothing.
    for (uint8_t hold : {1, 0}) {
        SCOPED_TRACE(int(hold));
        // The loop reuses the fixture's disk, so each round starts from zeros again.
        disk.assign(disk.size(), 0);
        // Sectors 5, 305 … 3905: 14 boot sectors, the count checked below.
        for (uint64_t s = 5; s < 4200; s += 300) PlaceSector(s, BootSector(0xEB, FS_FAT16));
        const std::string path = folder + "/disk.img";
        testsupport::WriteBytes(path, disk);
        MapDevices({"PHYSICALDRIVE7=" + path});
        X_SOURCE src;
        xdrivetest::PhysicalSource(src, kDrive);
        scantaskstest::ScanWindow w;
        bool first = true;
        w.form.SetMessageHandler(WM_TASK_FOUND, [&](TMessage& m) {
            if (first) {
                first = false;
                w.continueByte = hold;
                // Blocks the main thread without serving anything.
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
            }
            // WParam points at the task's FoundItemMsg, so its fields are copied here while the
            // handler runs.
            const auto* item = reinterpret_cast<const FoundItemMsg*>(m.WParam);
            w.finds.push_back({item->Key, "", item->Name, item->Size, item->Position});
        });
        scantaskstest::BuildGraph<X_PARTITION_SEARCH>(w, src, kCluster, 1);
        w.Run();
        // The reader and one finder.
        EXPECT_EQ(w.finished.size(), 2u);
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
        EXPECT_EQ(w.finds.size(), 14u);
    }
}

// Stopping while a finder sends (and retries, the continue byte set) ends
// every thread.
TEST_F(Finders, StopWhileAFinderSends) {
    // Sectors 5, 8 … 4199: 1399 boot sectors, enough finds for the stop to come while sends are
    // still pending.
    for (uint64_t s = 5; s < 4200; s += 3) PlaceSector(s, BootSector(0xEB, FS_FAT16));
    const std::string path = folder + "/disk.img";
    testsupport::WriteBytes(path, disk);
    MapDevices({"PHYSICALDRIVE7=" + path});
    X_SOURCE src;
    xdrivetest::PhysicalSource(src, kDrive);
    scantaskstest::ScanWindow w;
    // Each find sets the continue byte, and the 21st asks the manager to stop from inside the
    // handler, on the main thread.
    w.form.SetMessageHandler(WM_TASK_FOUND, [&](TMessage&) {
        w.continueByte = 1;
        if (w.finds.size() == 20) w.manager.Stop();
        w.finds.push_back({});
    });
    scantaskstest::BuildGraph<X_PARTITION_SEARCH>(w, src, kCluster, 2);
    w.Run();
    // Each thread posts its finish message last, so it is ending.
    for (auto& t : w.manager.Tasks)
        EXPECT_EQ(WaitForSingleObject(t->hThread, 10000), WAIT_OBJECT_0);
    // The reader and two finders each report that they finished even when stopped.
    EXPECT_EQ(w.finished.size(), 3u);
    // Under 466 finds, a third of those placed, shows the stop cut the scan short.
    EXPECT_LT(w.finds.size(), 1400u / 3);
}

TEST_F(Finders, FatFolderClusters) {
    // A folder's first sector holds the "." and ".." entries padded to 11 bytes; the ".." entry's
    // 32-bit size lies at 32 + 28 = 60.
    auto folderStart = [](uint32_t secondSize) {
        Bytes s(kSector, 0);
        std::memcpy(s.data(), ".          ", 11);
        std::memcpy(s.data() + 32, "..         ", 11);
        testsupport::Put32(s, 60, secondSize);
        return s;
    };
    PlaceSector(150, folderStart(0));
    // A non-zero size in the ".." entry is not taken as a folder, so sector 151 gives no find.
    PlaceSector(151, folderStart(5));
    // Sector 4096 is byte 2097152, the start of cluster 256, so a folder is also found at a
    // cluster border.
    PlaceSector(4096, folderStart(0));
    auto& w = Scan<X_FAT_FOLDER_SEARCH>();
    ASSERT_EQ(w.finds.size(), 2u);
    // The name carries the sector as eight digits; the position is in bytes.
    EXPECT_EQ(w.finds[0].name, "Folder 00000150");
    EXPECT_EQ(w.finds[0].position, 150u * kSector);
    EXPECT_EQ(w.finds[1].name, "Folder 00004096");
    EXPECT_EQ(w.finds[1].position, 4096u * kSector);
    for (const Find& f : w.finds) {
        EXPECT_EQ(f.key, 0u);
        EXPECT_EQ(f.size, 0u);
    }
}

TEST_F(Finders, NtfsFileRecords) {
    using namespace ntfstest;
    auto record = [](const std::u16string& name, const Bytes& data, uint16_t flags) {
        // Each record is 1024 bytes with a $FILE_NAME attribute (0x30) and the given data
        // attribute.
        return Record(1024, {ResidentAttr(0x30, FileNameValue(5, name)), data}, flags, true);
    };
    NonResidentShape big;
    // 5 GiB, larger than a 32-bit size could hold.
    big.allocated = big.dataSize = big.initialized = 5ull << 30;
    // The last VCN of 5 GiB in 4096-byte clusters: 1310720 - 1 = 1310719.
    big.highest = int64_t((5ull << 30) / 4096 - 1);
    big.pairs = {0x31, 0x01, 0x10, 0x00};
    // Not aligned to a sector, and running past the end of its cluster.
    const uint64_t first = 511 * kSector + 300;
    Place(first, record(u"report.final.pdf", NonResidentAttr(0x80, big), 1));
    Place(700 * kSector, record(u"README", ResidentAttr(0x80, Bytes(10, 'x')), 1));
    // Flags 3 add the directory bit to the in-use bit; this record gives no find.
    Place(600 * kSector, record(u"folder.dir", ResidentAttr(0x80, Bytes(3, 'x')), 3));
    // "FILE0" starting in the last four bytes of a cluster fits no buffer.
    Place(41 * kCluster - 4, Bytes{'F', 'I', 'L', 'E', '0'});
    // With keyIsText the window keeps each find's key as text, here the file's extension.
    auto& w = Scan<X_NTFS_FILE0_SEARCH>(1, true);
    ASSERT_EQ(w.finds.size(), 2u);
    EXPECT_EQ(w.finds[0].name, "report.final.pdf");
    EXPECT_EQ(w.finds[0].keyText, ".pdf");
    // The size of a non-resident record comes from its data size, that of a resident one (README)
    // from its value length, 10.
    EXPECT_EQ(w.finds[0].size, 5ull << 30);
    EXPECT_EQ(w.finds[0].position, first);
    EXPECT_EQ(w.finds[1].name, "README");
    EXPECT_EQ(w.finds[1].keyText, "");
    EXPECT_EQ(w.finds[1].size, 10u);
    EXPECT_EQ(w.finds[1].position, 700u * kSector);
}

TEST_F(Finders, FormatSignatures) {
    // A sector with the given text at pos and, when at2 is not zero, a 32-bit value at byte 2 that
    // the size and check scripts read.
    auto sector = [](const char* start, int32_t at2 = 0, size_t pos = 0) {
        Bytes s(kSector, 0);
        std::memcpy(s.data() + pos, start, std::strlen(start));
        if (at2) testsupport::Put32(s, 2, uint32_t(at2));
        return s;
    };
    PlaceSector(10, sector("ftyp", 0, 4));
    PlaceSector(20, sector("SZ", 12345));
    // Sizes of 0 and -5 from the script give no find for sectors 21 and 22.
    PlaceSector(21, sector("SZ", 0));
    PlaceSector(22, sector("SZ", -5));
    PlaceSector(40, sector("MX"));
    // Byte 2 is 0 here, so the Error size script cannot give a size and only the one-byte Twin
    // signature "E" is found at 48.
    PlaceSector(48, sector("ER", 0));  // the size script divides by byte 2
    PlaceSector(50, sector("ER", 1));
    PlaceSector(64, sector("ER", 1));
    PlaceSector(70, sector("CK", 1));

    testdb::Builder db;
    db.Add({.name = "Ftyp",
            .extension = "mp4",
            .signature = {'f', 't', 'y', 'p'},
            .offset = 4,
            .selected = 1});
    db.Add({.name = "Sized", .signature = {'S', 'Z'}, .sizeScript = "[2,D]", .selected = 1});
    db.Add({.name = "Max", .signature = {'M', 'X'}, .maxSize = 1000, .selected = 1});
    db.Add({.name = "Error", .signature = {'E', 'R'}, .sizeScript = "100 / [2,B]", .selected = 1});
    db.Add({.name = "Check", .signature = {'C', 'K'}, .checkUps = "[2,B]", .selected = 1});
    // "E" also matches every "ER" sector, so those sectors can give a Twin find with size 7 next
    // to or instead of an Error find.
    db.Add({.name = "Twin", .signature = {'E'}, .maxSize = 7, .selected = 1});
    // Same signature and offset as Ftyp but not selected, so sector 10 gives one find only.
    db.Add({.name = "Unselected", .signature = {'f', 't', 'y', 'p'}, .offset = 4});
    db.WriteTo(folder + "/db");
    X_FormatStore store;
    // The store must be loaded before Scan, which hands its address to every finder.
    ASSERT_EQ(LoadFormatDatabase(folder + "/db", store), FormatDbStatus::Loaded);

    auto& w = Scan<X_FORMAT_SEARCH>(1, false, &store);
    struct Expected {
        uintptr_t key;
        uint64_t sector, size;
    };
    // The key is the format's index in the order added (Ftyp 0, Sized 1, Max 2, Error 3, Twin 5).
    // Finds at one sector follow that order, as at 64 with Error before Twin. Ftyp, with neither
    // script nor maximum, gets 2097152. Max gets its maximum, 1000.
    const Expected expected[] = {{0, 10, 2097152}, {1, 20, 12345}, {2, 40, 1000}, {5, 48, 7},
                                 {5, 50, 7},       {3, 64, 100},   {5, 64, 7}};
    ASSERT_EQ(w.finds.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.finds[i].key, expected[i].key);
        EXPECT_EQ(w.finds[i].position, expected[i].sector * kSector);
        EXPECT_EQ(w.finds[i].size, expected[i].size);
        EXPECT_EQ(w.finds[i].name, "");
    }
}

// Without a Store the format finder reports at once, and both tasks still send their finish
// message.
TEST_F(Finders, FormatFinderWithoutStoreReports) {
    scantaskstest::ScanWindow w;
    const std::string path = folder + "/disk.img";
    testsupport::WriteBytes(path, disk);
    MapDevices({"PHYSICALDRIVE7=" + path});
    X_SOURCE s;
    xdrivetest::PhysicalSource(s, kDrive);
    scantaskstest::BuildGraph<X_FORMAT_SEARCH>(w, s, kCluster, 1);
    w.Run();
    ASSERT_FALSE(w.errors.empty());
    EXPECT_EQ(w.errors[0], "Format storage is not assigned");
    EXPECT_EQ(w.finished.size(), 2u);
}

}  // namespace
