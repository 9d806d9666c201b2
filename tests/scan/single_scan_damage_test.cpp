// Single-threaded scans over sources with unreadable sectors (bad ranges of
// the device map): with skipping, the bad sectors read as zeros with one
// report per run and the scan goes on to the end; without it, the scan ends
// before them, keeps what it found, says where and why, and its results are
// marked incomplete, also when they are listed again.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win32/devices.h"
#include "scan/single/scan_readers.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace singlescantest;

namespace {

constexpr char kSignature[] = "TRVXDAMAGE:1";

bool Logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<uint64_t> FoundStarts(TGenericScanResult& store) {
    std::vector<uint64_t> out;
    for (uint32_t hive = store.Tree.Root.FirstChild; hive;
         hive = store.Tree.Node(hive)->NextSibling)
        for (uint32_t f = store.Tree.Node(hive)->FirstChild; f; f = store.Tree.Node(f)->NextSibling)
            out.push_back(store.Tree.Node(f)->Start);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DamagedSource, BadSectorsAreSkippedOrEndTheScanWithItsReason) {
    struct Case {
        const char* what;
        bool fat;  // the free clusters of fat16.img, else every sector of a disk without a file
                   // system
        bool skip;
    };
    const Case cases[] = {{"raw, skipping", false, true},
                          {"raw, not skipping", false, false},
                          {"fat, skipping", true, true},
                          {"fat, not skipping", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder =
            testsupport::FreshFolder(std::string("damage-") + (c.fat ? "fat" : "raw"));
        std::vector<uint8_t> bytes = c.fat ? testsupport::ReadBytes(fixtures::PathOf("fat16.img"))
                                           : std::vector<uint8_t>(4096 * 512, 0);
        ASSERT_GT(bytes.size(), 200u * 512);
        const uint64_t sectors = bytes.size() / 512;
        // Two finds with a run of bad sectors between them; on fat16.img all
        // three lie in the free tail of the data area. The volume is the
        // partition of a disk that starts at sector 2048, so sectors of the
        // volume and of the disk differ.
        const uint64_t before = c.fat ? sectors - 100 : 50, after = c.fat ? sectors - 40 : 200;
        const uint64_t badFirst = c.fat ? sectors - 80 : 100, badLast = badFirst + 15;
        for (uint64_t s : {before, after})
            std::copy(kSignature, kSignature + sizeof kSignature - 1, bytes.begin() + s * 512);
        const uint64_t start = c.fat ? 2048 : 0;
        bytes.insert(bytes.begin(), start * 512, 0);
        const std::string image = folder + "/disk.img";
        testsupport::WriteBytes(image, bytes);
        testsupport::MapDevices(
            folder, {"PHYSICALDRIVE0=" + image,
                     "PHYSICALDRIVE0.BadSectors=" + std::to_string(start + badFirst) + "-" +
                         std::to_string(start + badLast)});
        testdb::Builder db;
        db.Add({.name = "Damage",
                .extension = ".dmg",
                .signature = {kSignature, kSignature + sizeof kSignature - 1},
                .maxSize = 512,
                .selected = 1});
        db.WriteTo(folder);

        Window w(folder);
        w.WriteSettings(std::string("Core.GenericScan.SkipOverBadSectors=") +
                        (c.skip ? "true" : "false") + "\n");
        VZ_Source disk{};
        disk.DriveLetter = 0xFF;
        disk.PhysicalNumber = 0;
        disk.Flags = VZ_PHYSICAL;
        disk.StartSector = start;
        TTreeNode* command = w.AddCommand(w.AddSource(disk, "Disk"), CMD_GENERIC_SCAN);
        VZPluginSlot* slot = w.SlotOf(command);
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->Drive.FileSystem, c.fat ? FS_FAT16 : FS_NONE);
        {
            testsupport::HangGuard guard(std::string("a scan over bad sectors, ") + c.what,
                                         std::chrono::seconds(120));
            ASSERT_TRUE(w.Scan(command, SCAN_FORMATS));
        }
        TGenericScanResult& store = *slot->Store(SCAN_FORMATS);
        const std::string range = std::to_string(badFirst) + " to " + std::to_string(badLast);
        if (c.skip) {
            EXPECT_EQ(FoundStarts(store), (std::vector<uint64_t>{before * 512, after * 512}));
            EXPECT_TRUE(
                Logged(w.infos, "Sectors " + range +
                                    " cannot be read (Data error (cyclic redundancy check)); "
                                    "the scan read them as zeros and went on."));
            EXPECT_TRUE(Logged(
                w.infos, "Scan complete: 2 found. Unreadable sectors were read as zeros (1 run)."));
            EXPECT_EQ(w.Failures(), std::vector<std::string>{});
            EXPECT_EQ(store.Incomplete, 0);
        } else {
            EXPECT_EQ(FoundStarts(store), (std::vector<uint64_t>{before * 512}));
            EXPECT_EQ(w.Failures(),
                      (std::vector<std::string>{
                          "Scan ended at sector " + std::to_string(badFirst) + " of " +
                          std::to_string(sectors) +
                          ": the sector cannot be read (Data error (cyclic redundancy "
                          "check)); 1 found so far. The results are incomplete."}));
            // The setting that would have gone on, on a line of its own.
            EXPECT_EQ(w.infos.back(),
                      "To scan past unreadable sectors, turn on \"Skip over bad sectors\" on the "
                      "Generic Scan page of Options.");
            EXPECT_EQ(store.Incomplete, 1);
        }
        // Listed again, the results say whether they are all there.
        command->DeleteChildren();
        w.infos.clear();
        ASSERT_TRUE(w.Scan(command, SCAN_FORMATS));
        EXPECT_EQ(
            Logged(w.infos,
                   "These results are incomplete: the scan that found them ended before the end "
                   "of the source."),
            !c.skip);
    }
    unsetenv("TROVEX_DEVICE_MAP");
    win32::ReloadDeviceMap();
}

}  // namespace
