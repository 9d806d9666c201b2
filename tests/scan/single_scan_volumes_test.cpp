// Scans of the fixtures' volumes: on an analysed FAT or NTFS volume only the
// free clusters are read (compared with The Sleuth Kit's blkls), the format
// search finds a deleted file's signature there and not a live file's, the
// FAT folder search finds the deleted folders, and the record search finds
// the file records of an NTFS volume read sector by sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/win32/devices.h"
#include "scan/single/scan_readers.h"
#include "scan/tasks/scan_find.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

using namespace singlescantest;

namespace {

// Device positions of the buffers a reader hands on, with their sizes.
struct Visits {
    // One entry per buffer the reader hands on, in the order handed on: the buffer's byte position
    // on the device and its sector count. Repeats are kept here; the tests that turn the positions
    // into a set drop them.
    std::vector<std::pair<uint64_t, int32_t>> calls;
    // Has the shape of a reader's callback: `context` is the Visits object passed alongside it.
    // The buffer is not looked at, and the callback always returns true.
    static bool Record(void* context, TScanner*, uint8_t*, int32_t sectors, uint64_t position) {
        static_cast<Visits*>(context)->calls.push_back({position, sectors});
        return true;
    }
};

// The unallocated units (sectors on FAT, clusters on NTFS) that blkls lists.
std::set<uint64_t> Unallocated(const std::string& fs, const std::string& image) {
    std::set<uint64_t> out;
    // `blkls -l` prints a few header lines and then one `address|flag` line per unit. Only lines
    // that start with a digit and hold a bar are taken, so headers and blank lines are skipped.
    for (const std::string& line :
         testsupport::CommandLines("blkls -l -f " + fs + " '" + image + "'")) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos || line.empty() ||
            !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        // The number before the bar is the unit's address: a sector on FAT, a cluster on NTFS.
        out.insert(std::stoull(line.substr(0, bar)));
    }
    return out;
}

// The first sector that istat gives for an entry.
uint64_t FirstSectorOf(const std::string& fs, const std::string& image, const std::string& inode) {
    // Set while reading the line that starts with "Sectors:". The line after it holds the sector
    // list, and stoull reads only its leading digits. For "1234 1235 1236", 1234 is returned.
    bool next = false;
    for (const std::string& line :
         testsupport::CommandLines("istat -f " + fs + " '" + image + "' " + inode)) {
        if (next) return std::stoull(line);
        next = line.rfind("Sectors:", 0) == 0;
    }
    // Reached when no "Sectors:" line is followed by another line. The test is marked failed, and
    // the 0 returned is only a place holder.
    ADD_FAILURE() << "istat names no sector of " << inode;
    return 0;
}

// Returns the byte offset of the first match, or UINT64_MAX when there is none, so a missing
// needle can never equal a real find's Start.
uint64_t Offset(const std::vector<uint8_t>& bytes, const std::string& needle) {
    auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    return it == bytes.end() ? UINT64_MAX : static_cast<uint64_t>(it - bytes.begin());
}

// The result tree has two levels: the root's children are groups and their children are finds.
// This walks both levels in tree order and returns the finds flat.
std::vector<const TFoundFile*> Finds(TGenericScanResult& store) {
    std::vector<const TFoundFile*> out;
    for (uint32_t hive = store.Tree.Root.FirstChild; hive;
         hive = store.Tree.Node(hive)->NextSibling)
        for (uint32_t f = store.Tree.Node(hive)->FirstChild; f; f = store.Tree.Node(f)->NextSibling)
            out.push_back(store.Tree.Node(f));
    return out;
}

// Each free-space reader is run directly with a recording callback. The set of units it visits
// must equal the unallocated units blkls lists, after both are put in the same unit.
TEST(VolumeScan, FreeSpaceReadersReadExactlyTheUnallocatedClusters) {
    struct Case {
        const char* volume;
        const char* fs;
    };
    for (const Case c : {Case{"fat16", "fat16"}, Case{"fat12", "fat12"}, Case{"ntfs512", "ntfs"}}) {
        const auto v = fixtures::FindVolume(c.volume);
        ASSERT_TRUE(v) << c.volume;
        const std::string image = fixtures::PathOf(v->image);
        Window w(testsupport::FreshFolderForThisTest());
        TTreeNode* source = w.AddImageSource(image);
        VZPluginSlot* slot = w.SlotOf(source);
        ASSERT_NE(slot, nullptr);
        // The readers walk the parsed file system, so the test stops unless the image source was
        // analysed when it was added.
        ASSERT_EQ(slot->Analysed, 1);
        VZ_Drive& d = slot->Drive;
        TScanner scanner;
        Visits visits;
        // Every file system other than NTFS takes the FAT reader; the cases hold only FAT12, FAT16
        // and NTFS.
        const bool fat = d.FileSystem != FS_NTFS;
        ASSERT_TRUE(fat ? FatEnumFreeClusters(&d, &w.status, &scanner, Visits::Record, &visits,
                                              slot->FatTable)
                        : NtEnumFreeClusters(&d, &w.status, &scanner, Visits::Record, &visits));
        // The reader publishes its progress and its abort byte through the status. Position and
        // total both equal the number of buffers handed on, so progress advances one step per
        // cluster.
        EXPECT_EQ(w.status.ProgressPublished, 1);
        EXPECT_EQ(w.status.AbortByte, &d.Cancel);
        EXPECT_EQ(scanner.ProgressPosition, visits.calls.size()) << c.volume;
        EXPECT_EQ(scanner.ProgressTotal, visits.calls.size()) << c.volume;

        // blkls counts sectors on FAT (the data area's tail past the last
        // cluster included) and clusters on NTFS.
        const uint64_t unit = fat ? static_cast<uint64_t>(d.BytesPerSector)
                                  : static_cast<uint64_t>(d.BytesPerCluster);
        std::set<uint64_t> read;
        for (const auto& [position, sectors] : visits.calls) {
            // Every buffer is exactly one cluster.
            EXPECT_EQ(sectors, d.SectorsPerCluster);
            // On FAT, a cluster adds each of its sector numbers. With 512-byte sectors and 4
            // sectors per cluster, position 0x10000 adds sectors 128 to 131. On NTFS it adds its
            // single cluster number.
            const uint64_t units = fat ? static_cast<uint64_t>(sectors) : 1;
            for (uint64_t i = 0; i < units; ++i) read.insert(position / unit + i);
        }
        std::set<uint64_t> expected;
        // blkls also lists free FAT sectors before the data area and past the last whole cluster.
        // Only sectors from FatFirstDataSector up to FatFirstDataSector + (FatMaxCluster − 1) ×
        // SectorsPerCluster are expected. On NTFS nothing is dropped.
        const uint64_t dataEnd =
            fat ? d.FatFirstDataSector() + (d.FatMaxCluster() - 1) * d.SectorsPerCluster
                : UINT64_MAX;
        for (uint64_t u : Unallocated(c.fs, image))
            if (!fat || (u >= d.FatFirstDataSector() && u < dataEnd)) expected.insert(u);
        EXPECT_EQ(read, expected) << c.volume;
    }
}

// A volume whose table has room for more clusters than the volume holds, as
// a sound one made a little smaller than its table's size: every cluster it
// holds is there, and the line says what was compared. The fixtures' tables
// hold exactly their volumes' clusters, or fewer, and say nothing.
TEST(VolumeScan, ATableWithRoomForMoreClustersSaysSo) {
    // The info line must be logged exactly once for the shrunk image and never for the unchanged
    // fixtures.
    const std::string line =
        "VZ_Drive::FatEnumFreeClusters => The file allocation table has room for more clusters "
        "than the volume holds; only the volume's clusters are scanned";
    const std::string folder = testsupport::FreshFolderForThisTest();
    std::vector<uint8_t> smaller = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    // Bytes 0x13–0x14 of a FAT boot sector are the little-endian 16-bit total sector count. The
    // assert stops the test if the fixture no longer holds 16384 sectors.
    ASSERT_EQ(smaller[0x13] | smaller[0x14] << 8, 16384);
    // 16000 is 0x3E80, so 0x80 is written low and 0x3E high. The volume loses 384 sectors while
    // its allocation table keeps its size.
    smaller[0x13] = uint8_t(16000 & 0xFF);
    smaller[0x14] = uint8_t(16000 >> 8);
    ASSERT_TRUE(testsupport::WriteBytes(folder + "/smaller.img", smaller));
    // Each image is paired with whether the line is expected; FAT32 is included as a second table
    // that must stay silent.
    for (const auto& [image, said] :
         {std::pair{folder + "/smaller.img", true}, std::pair{fixtures::PathOf("fat16.img"), false},
          std::pair{fixtures::PathOf("fat32.img"), false}}) {
        SCOPED_TRACE(image);
        Window w(folder);
        VZPluginSlot* slot = w.SlotOf(w.AddImageSource(image));
        ASSERT_NE(slot, nullptr);
        TScanner scanner;
        Visits visits;
        ASSERT_TRUE(FatEnumFreeClusters(&slot->Drive, &w.status, &scanner, Visits::Record, &visits,
                                        slot->FatTable));
        EXPECT_EQ(std::count(w.infos.begin(), w.infos.end(), line), said ? 1 : 0);
        // Nothing past the volume's last cluster is read.
        const VZ_Drive& d = slot->Drive;
        // The byte just past cluster FatMaxCluster, computed the same way as the data end in the
        // test above, then scaled by the sector size.
        const uint64_t end =
            (d.FatFirstDataSector() + (d.FatMaxCluster() - 1) * uint64_t(d.SectorsPerCluster)) *
            uint64_t(d.BytesPerSector);
        // Only each buffer's start is checked against the end.
        for (const auto& [position, sectors] : visits.calls) EXPECT_LT(position, end);
    }
}

// An image cut short of its volume: the free-space readers hand on only the
// clusters that lie wholly before the cut, and publish only those as their
// total, whatever the boot sector claims the volume holds.
TEST(VolumeScan, FreeSpaceReadersStopAtTheEndOfACutImage) {
    const struct {
        const char* volume;
        uint64_t cut;  // bytes of the image kept: half of it, not on a cluster's edge
    } cases[] = {{"fat16", (4u << 20) + 1536}, {"fat12", (1u << 20) + 512}, {"ntfs512", 8u << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        const auto v = fixtures::FindVolume(c.volume);
        ASSERT_TRUE(v);
        std::vector<uint8_t> bytes = testsupport::ReadBytes(fixtures::PathOf(v->image));
        ASSERT_GT(bytes.size(), c.cut);
        bytes.resize(c.cut);
        const std::string folder = testsupport::FreshFolderForThisTest();
        const std::string image = folder + "/" + c.volume + "_cut.img";
        testsupport::WriteBytes(image, bytes);
        Window w(folder);
        VZPluginSlot* slot = w.SlotOf(w.AddImageSource(image));
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->Analysed, 1);
        VZ_Drive& d = slot->Drive;
        // TotalSectors follows the image and VolumeSectors the boot sector. Analysis must still
        // succeed with the first below the second.
        ASSERT_LT(d.TotalSectors, d.VolumeSectors) << "the image ends before its volume";
        TScanner scanner;
        Visits visits;
        ASSERT_TRUE(d.FileSystem == FS_NTFS
                        ? NtEnumFreeClusters(&d, &w.status, &scanner, Visits::Record, &visits)
                        : FatEnumFreeClusters(&d, &w.status, &scanner, Visits::Record, &visits,
                                              slot->FatTable));
        ASSERT_FALSE(visits.calls.empty());
        // Each buffer must end at or before the cut. A cluster that straddles the cut, such as one
        // spanning byte 4 MiB + 1536 of fat16, must not be handed on.
        for (const auto& [position, sectors] : visits.calls)
            ASSERT_LE(position + uint64_t(sectors) * uint64_t(d.BytesPerSector), c.cut) << position;
        // The published total counts only the clusters handed on, not the ones the boot sector
        // claims.
        EXPECT_EQ(scanner.ProgressTotal, visits.calls.size());
        // Stopping at the image's end counts as a complete read, not a failed one.
        EXPECT_EQ(scanner.End.Why, TScanner::ReadEnd::Complete);
    }
}

TEST(VolumeScan, FormatSearchOnAFatVolumeFindsOnlyWhatLiesInFreeSpace) {
    const auto v = fixtures::FindVolume("fat16");
    ASSERT_TRUE(v);
    const std::string image = fixtures::PathOf(v->image);
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(image);
    const std::string folder = testsupport::FreshFolderForThisTest();
    testdb::Builder db;
    // Every sector of a generated file starts a numbered line: the first line names the file's
    // start.
    const std::string gone = "gone:0000000001:", big = "big:0000000001:";
    // maxSize caps a find's length; the live format sets none.
    db.Add({.name = "Deleted",
            .extension = ".txt",
            .signature = {gone.begin(), gone.end()},
            .maxSize = 3089,
            .selected = 1});
    db.Add({.name = "Live",
            .extension = ".bin",
            .signature = {big.begin(), big.end()},
            .selected = 1});
    db.WriteTo(folder);

    Window w(folder);
    TTreeNode* source = w.AddImageSource(image);
    TTreeNode* command = w.AddCommand(source, CMD_GENERIC_SCAN);
    ASSERT_TRUE(w.Scan(command, SCAN_FORMATS));
    TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_FORMATS);
    const auto finds = Finds(store);
    // Only the deleted file's signature is found: on an analysed volume the format search reads
    // free space only, and `big` lies in allocated clusters.
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_STREQ(store.NameOf(*finds[0]), "Deleted 0.txt");
    // A find's Start is the byte offset of its signature in the image.
    EXPECT_EQ(finds[0]->Start, Offset(bytes, "gone:0000000001:"));
    EXPECT_EQ(w.ChildTexts(command), (std::vector<std::string>{"< Rescan >", ".txt (1)"}));

    // Read sector by sector, both signatures are there.
    TScanner scanner;
    // RawScanDisk reads the drive regardless of allocation, 16 sectors per buffer. Each buffer's
    // sectors are checked for either signature at their first byte.
    scanner.SectorSize = 512;
    struct Hits {
        int gone = 0, big = 0;
        static bool Count(void* context, TScanner*, uint8_t* buffer, int32_t sectors, uint64_t) {
            auto* h = static_cast<Hits*>(context);
            for (int32_t i = 0; i < sectors; ++i) {
                // The compared lengths, 16 and 15, are the signatures' lengths without their
                // terminating zero.
                h->gone += std::memcmp(buffer + i * 512, "gone:0000000001:", 16) == 0;
                h->big += std::memcmp(buffer + i * 512, "big:0000000001:", 15) == 0;
            }
            return true;
        }
    } hits;
    ASSERT_TRUE(
        RawScanDisk(&w.SlotOf(command)->Drive, &w.status, &scanner, Hits::Count, &hits, 16, 0));
    EXPECT_EQ(hits.gone, 1);
    EXPECT_EQ(hits.big, 1);
    EXPECT_EQ(w.Failures(), std::vector<std::string>{});
}

TEST(VolumeScan, FatFolderSearchFindsTheDeletedFoldersEachInAFolderOfItsOwn) {
    const auto v = fixtures::FindVolume("fat16");
    ASSERT_TRUE(v);
    const std::string image = fixtures::PathOf(v->image);
    const auto manifest = fixtures::Manifest("fat16");
    // Byte offset of an entry's first sector, taken from istat through the manifest's inode. A
    // missing entry records a failure and yields 0.
    auto startOf = [&](const std::string& path) {
        const auto e = fixtures::Find(manifest, path);
        EXPECT_TRUE(e) << path;
        return e ? FirstSectorOf("fat16", image, e->inode) * 512 : 0;
    };
    // The deleted folder and the deleted folder inside it.
    const std::set<uint64_t> lost = {startOf("_onedir"), startOf("_onedir/_ub")};
    // A live folder, which must not be among the finds.
    const uint64_t live = startOf("docs");

    Window w(testsupport::FreshFolderForThisTest());
    TTreeNode* source = w.AddImageSource(image);
    TTreeNode* command = w.AddCommand(source, CMD_FAT_SCAN);
    ASSERT_TRUE(w.Scan(command, SCAN_FAT_FOLDERS));
    TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_FAT_FOLDERS);
    std::set<uint64_t> found;
    for (uint32_t hive = store.Tree.Root.FirstChild; hive;
         hive = store.Tree.Node(hive)->NextSibling) {
        const TFoundFile* folder = store.Tree.Node(hive);
        // For this search, each top-level node is a folder named after its sector, with the find
        // as its only child.
        const TFoundFile* find = store.Tree.Node(folder->FirstChild);
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(find->NextSibling, 0u) << "one find per folder";
        EXPECT_EQ(std::string(store.NameOf(*folder)),
                  ZEMTA::FolderFindName(units::Sectors{folder->Start / 512}));
        // The find's name is "folder " followed by its byte offset.
        EXPECT_EQ(std::string(store.NameOf(*find)), "folder " + std::to_string(find->Start));
        found.insert(find->Start);
    }
    EXPECT_EQ(found, lost);
    EXPECT_FALSE(found.count(live));
    // The drive tree shows each as a folder at its position.
    ASSERT_EQ(command->Count, 1 + static_cast<int>(lost.size()));
    for (int i = 1; i < command->Count; ++i) {
        const TreeNodeData* r = TreeNodeDataOf(command->Item[i]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ItemType, ITEM_TYPE_FOLDER);
        EXPECT_EQ(r->ResultKind, SCAN_FAT_FOLDERS);
        // The item's Param holds the folder's byte offset, the same value as the find's Start.
        EXPECT_TRUE(lost.count(r->Param));
        EXPECT_EQ(command->Item[i]->Text.c_str(),
                  ZEMTA::FolderFindName(units::Sectors{r->Param / 512}));
    }
}

// FILETIME counts 100-ns ticks since 1601-01-01. Dividing by 10^7 gives seconds, less the
// 11644473600 seconds up to 1970-01-01; fractions of a second are dropped.
int64_t UnixTime(const FILETIME& t) {
    const uint64_t v = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(v / 10000000ull) - 11644473600ll;
}
int64_t UnixTime(const std::string& utc) {
    std::tm tm{};
    // Only the leading "YYYY-MM-DD HH:MM:SS" is parsed; strptime stops there, so fractions and a
    // zone name after it are ignored. timegm reads the fields as UTC.
    strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    return timegm(&tm);
}

// The times of the $FILE_NAME attribute that istat gives for a record:
// MFT Modified, File Modified, Accessed (the order of a record find).
std::vector<int64_t> FileNameTimes(const std::string& image, const std::string& inode) {
    std::map<std::string, int64_t> t;
    bool inFileName = false;
    // An inode such as "64-128-2" names record 64; istat is given only the part before the first
    // dash.
    const std::string record = inode.substr(0, inode.find('-'));
    for (const std::string& line :
         testsupport::CommandLines("istat -z UTC -f ntfs '" + image + "' " + record)) {
        // Each "… Attribute Values:" header starts a new attribute's block. Times are taken only
        // while inside the $FILE_NAME block.
        if (line.find("Attribute Values:") != std::string::npos)
            inFileName = line.rfind("$FILE_NAME", 0) == 0;
        const size_t tab = line.find(":\t");
        // The first value of a label is kept, so a repeated label later in the block does not
        // overwrite it.
        if (inFileName && tab != std::string::npos && !t.count(line.substr(0, tab)))
            t[line.substr(0, tab)] = UnixTime(line.substr(tab + 2));
    }
    // A label istat did not print reads as 0 through operator[], which makes the comparison fail.
    return {t["MFT Modified"], t["File Modified"], t["Accessed"]};
}

TEST(VolumeScan, RecordSearchFindsTheFileRecordsOfAnNtfsVolume) {
    const auto v = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(v);
    const std::string image = fixtures::PathOf(v->image);
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(image);
    const auto manifest = fixtures::Manifest("ntfs512");
    Window w(testsupport::FreshFolderForThisTest());
    TTreeNode* source = w.AddImageSource(image);
    TTreeNode* command = w.AddCommand(source, CMD_NTFS_SCAN);
    VZPluginSlot* slot = w.SlotOf(command);
    ASSERT_NE(slot, nullptr);
    // Without its file system the volume is read sector by sector.
    slot->Analysed = 0;
    ASSERT_TRUE(w.Scan(command, SCAN_NTFS_RECORDS));
    TGenericScanResult& store = *slot->Store(SCAN_NTFS_RECORDS);
    std::map<std::string, const TFoundFile*> byName;
    // Keyed by name; of two finds with the same name, the later one in tree order is kept.
    for (const TFoundFile* f : Finds(store)) byName[store.NameOf(*f)] = f;
    EXPECT_FALSE(byName.count("docs")) << "folders are passed over";
    // gone.bin is a deleted file, yet its record is still found and its size and times still read.
    for (const char* path : {"tiny.txt", "medium.bin", "gone.bin", "old.txt"}) {
        const auto e = fixtures::Find(manifest, path);
        ASSERT_TRUE(e) << path;
        ASSERT_TRUE(byName.count(path)) << path;
        const TFoundFile* f = byName[path];
        EXPECT_EQ(f->Size, e->size) << path;
        EXPECT_EQ((std::vector<int64_t>{UnixTime(f->Times[0]), UnixTime(f->Times[1]),
                                        UnixTime(f->Times[2])}),
                  FileNameTimes(image, e->inode))
            << path;
        // The whole 1024-byte record must lie inside the image before its signature is checked.
        ASSERT_LT(f->Start + 1024, bytes.size());
        EXPECT_EQ(std::memcmp(&bytes[f->Start], "FILE0", 5), 0) << path;
    }
    // Result folders by extension, lower case, each captioned with the
    // number of its finds.
    const auto group = [&](const std::string& extension) -> TTreeNode* {
        // Looks for the result-folder item whose group has `extension`, checks its caption against
        // the group's number of finds, and returns the item, or null if there is none.
        for (int i = 0; i < command->Count; ++i) {
            const TreeNodeData* r = TreeNodeDataOf(command->Item[i]);
            if (r == nullptr || r->ItemType != ITEM_TYPE_RESULT_FOLDER) continue;
            // A result folder's NodeIndex is the index of its group in the result tree.
            const uint32_t hive = static_cast<uint32_t>(r->NodeIndex);
            if (store.Pool.TextAt(store.Tree.Node(hive)->Extension) != extension) continue;
            uint64_t finds = 0;
            for (uint32_t f = store.Tree.Node(hive)->FirstChild; f;
                 f = store.Tree.Node(f)->NextSibling)
                ++finds;
            EXPECT_EQ(command->Item[i]->Text.c_str(), ZEMTA::ResultGroupCaption(extension, finds));
            return command->Item[i];
        }
        return nullptr;
    };
    EXPECT_NE(group(".bin"), nullptr);

    // A record find is recovered from the record at its position.
    TTreeNode* txt = group(".txt");
    ASSERT_NE(txt, nullptr);
    // Set back only after the scan, so the search above still ran sector by sector.
    slot->Analysed = 1;
    ASSERT_TRUE(w.Click(txt));
    TListItem* row = w.RowNamed("tiny.txt");
    ASSERT_NE(row, nullptr);
    const std::string out = w.programFolder + "/out";
    TFileExtractor extractor;
    extractor.Cache = &w.cache;
    extractor.DestinationFolder = out.c_str();
    VZ_RecoverRequest request;
    request.SourceNode = txt;
    request.FileRow = row;
    // A nonzero return is taken as success; the written file must then equal the fixture's content
    // byte for byte.
    EXPECT_NE(w.cache.RecoverFile(&extractor, &request), 0u);
    EXPECT_EQ(testsupport::ReadBytes(out + "/tiny.txt"),
              *fixtures::Find(manifest, "tiny.txt")->Content());
}

TEST(VolumeScan, PartitionSearchOnADiskFindsItsBootSectors) {
    // The fixtures' device map makes physical drive 0 the partitioned test disk. It is unset at
    // the end so later tests get the default map.
    setenv("TROVEX_DEVICE_MAP", fixtures::DeviceMap().c_str(), 1);
    win32::ReloadDeviceMap();
    Window w(testsupport::FreshFolderForThisTest());
    TTreeNode* disk = w.AddPhysicalSource(0);
    TTreeNode* command = w.AddCommand(disk, CMD_PARTITION_SCAN);
    // Written after the command is added and before the scan that reads it: 256 sectors per
    // buffer.
    w.WriteSettings("Core.GenericScan.BufferSizeSectors=256\n");
    ASSERT_TRUE(w.Scan(command, SCAN_PARTITIONS));
    const auto texts = w.ChildTexts(command);
    for (const char* p : {"disk_mbr/p1", "disk_mbr/p2", "disk_mbr/p5", "disk_mbr/p6"}) {
        const auto v = fixtures::FindVolume(p);
        ASSERT_TRUE(v);
        std::string label = v->fs == "ntfs"    ? "NTFS"
                            : v->fs == "fat12" ? "FAT12"
                            : v->fs == "fat16" ? "FAT16"
                                               : "FAT32";
        // A partition item's caption reads "<label> (…)  Sector <start>", with two spaces before
        // "Sector". An item matches when it starts with the label and " (" and ends with this
        // tail.
        const std::string tail = ")  Sector " + std::to_string(v->startSector);
        bool seen = false;
        for (int i = 0; i < command->Count; ++i) {
            const std::string t = command->Item[i]->Text.c_str();
            if (t.rfind(label + " (", 0) != 0 || t.size() < tail.size() ||
                t.compare(t.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            seen = true;
            const TreeNodeData* r = TreeNodeDataOf(command->Item[i]);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->ItemType, ITEM_TYPE_SOURCE);
            // The item is a new physical source beginning at the partition's first sector.
            EXPECT_EQ(r->Source.StartSector, v->startSector);
            EXPECT_EQ(r->Source.Flags, VZ_PHYSICAL);
            EXPECT_EQ(command->Item[i]->ImageIndex, kScanImagePartition);
        }
        EXPECT_TRUE(seen) << p;
    }
    unsetenv("TROVEX_DEVICE_MAP");
    win32::ReloadDeviceMap();
}

TEST(VolumeScan, PartitionSearchRefusesALogicalSource) {
    const auto v = fixtures::FindVolume("fat12");
    ASSERT_TRUE(v);
    Window w(testsupport::FreshFolderForThisTest());
    TTreeNode* source = w.AddImageSource(fixtures::PathOf(v->image));
    TTreeNode* command = w.AddCommand(source, CMD_PARTITION_SCAN);
    // An image source is not physical, so the search is refused with a report. No child is added,
    // and the work state reads 2, as it does after a finished scan.
    EXPECT_FALSE(w.Scan(command, SCAN_PARTITIONS));
    EXPECT_TRUE(w.WasReported("Partinion sscan must be applied only for physical volume"));
    EXPECT_EQ(command->Count, 0);
    EXPECT_EQ(w.workState.load(), 2u);
}

}  // namespace
