// The raw reader over crafted disks: how a source is cut into buffers, where
// it starts, what it publishes, and how a callback stops it; and the
// free-space readers' refusals.
#include <gtest/gtest.h>

#include "platform/win32/devices.h"
#include "scan/single/scan_readers.h"
#include "tests/support/files.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace singlescantest;

namespace {

// Records each buffer the reader hands over as a pair of its byte position and its sector count.
// It returns false once stopAfter calls have been seen, which stops the reader. With stopAfter 2,
// the second call returns false, so exactly two are recorded.
struct Calls {
    std::vector<std::pair<uint64_t, int32_t>> seen;
    size_t stopAfter = SIZE_MAX;
    static bool Record(void* context, TScanner*, uint8_t*, int32_t sectors, uint64_t position) {
        auto* c = static_cast<Calls*>(context);
        c->seen.push_back({position, sectors});
        return c->seen.size() < c->stopAfter;
    }
};

class Readers : public ::testing::Test {
protected:
    void SetUp() override { folder = testsupport::FreshFolderForThisTest(); }
    // Drops the device map and reloads it, so that later tests do not see this test's disk as
    // drive 0.
    void TearDown() override {
        unsetenv("TROVEX_DEVICE_MAP");
        win32::ReloadDeviceMap();
    }
    // A disk of that many sectors as physical drive 0.
    void MakeDisk(uint32_t sectors) {
        // The image name includes the sector count, so each case writes its own file. The 0xA5
        // fill keeps the image from being all zeros.
        const std::string image = folder + "/disk" + std::to_string(sectors) + ".img";
        testsupport::WriteBytes(image,
                                std::vector<uint8_t>(static_cast<size_t>(sectors) * 512, 0xA5));
        testsupport::MapDevices(folder, {"PHYSICALDRIVE0=" + image});
    }
    std::string folder;
};

TEST_F(Readers, RawReaderCutsTheSourceIntoBuffers) {
    using Seen = std::vector<std::pair<uint64_t, int32_t>>;
    // Builds the expected calls: each position is index × per × 512 bytes. For example, from
    // buffer 3 at 16 sectors the first position is 3 × 16 × 512 = 24576.
    auto calls = [](std::initializer_list<int32_t> sizes, uint64_t firstIndex, int32_t per) {
        Seen out;
        uint64_t index = firstIndex;
        for (int32_t n : sizes) out.push_back({index++ * static_cast<uint64_t>(per) * 512, n});
        return out;
    };
    struct Case {
        const char* what;
        uint32_t sectors;
        int32_t perBuffer, firstIndex;
        size_t stopAfter;
        Seen expected;
        uint32_t total;
        std::string warning = "";  // the line of a setting out of range
    };
    // 100 sectors give 6 full buffers plus 4 sectors, so 7 buffers in all. 96 sectors also count
    // 7, because a final call with 0 sectors follows the 6 full ones. 40 sectors give 3 buffers,
    // so the valid first index is 0 to 2, and starting at index 2 gives a single call of 8
    // sectors.
    const Case cases[] = {
        {"100 sectors", 100, 16, 0, SIZE_MAX, calls({16, 16, 16, 16, 16, 16, 4}, 0, 16), 7},
        {"96 sectors end with an empty buffer", 96, 16, 0, SIZE_MAX,
         calls({16, 16, 16, 16, 16, 16, 0}, 0, 16), 7},
        {"from buffer 3", 100, 16, 3, SIZE_MAX, calls({16, 16, 16, 4}, 3, 16), 7},
        {"a buffer of no sectors is taken as 16", 40, 0, 0, SIZE_MAX, calls({16, 16, 8}, 0, 16), 3,
         "Settings.ini: Core.GenericScan.BufferSizeSectors=0 is outside 1 to 131072; the scan "
         "uses 16."},
        {"a negative first buffer starts at 0", 40, 16, -2, SIZE_MAX, calls({16, 16, 8}, 0, 16), 3,
         "Settings.ini: Core.GenericScan.BufferIndex=-2 is outside 0 to 2; the scan uses 0."},
        {"a callback stops it", 100, 16, 0, 2, calls({16, 16}, 0, 16), 7},
        // Once it read nothing, without a word.
        {"a first buffer past the end starts at 0", 40, 16, 9, SIZE_MAX, calls({16, 16, 8}, 0, 16),
         3, "Settings.ini: Core.GenericScan.BufferIndex=9 is outside 0 to 2; the scan uses 0."},
        {"the last buffer", 40, 16, 2, SIZE_MAX, calls({8}, 2, 16), 3},
    };
    for (const Case& c : cases) {
        MakeDisk(c.sectors);
        Window w(folder);
        VZPluginSlot* slot = w.SlotOf(w.AddPhysicalSource(0));
        ASSERT_NE(slot, nullptr) << c.what;
        ASSERT_EQ(slot->Drive.TotalSectors, c.sectors) << c.what;
        slot->Drive.Cancel.Raise();  // an earlier job's Cancel does not stop this one
        TScanner scanner;
        Calls seen;
        seen.stopAfter = c.stopAfter;
        // The buffer size and first index go straight to the reader. Out-of-range values are still
        // reported in the Settings.ini wording and then replaced.
        ASSERT_TRUE(RawScanDisk(&slot->Drive, &w.status, &scanner, Calls::Record, &seen,
                                c.perBuffer, c.firstIndex))
            << c.what;
        EXPECT_EQ(seen.seen, c.expected) << c.what;
        EXPECT_EQ(scanner.ProgressTotal, c.total) << c.what;
        EXPECT_EQ(w.infos, c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning})
            << c.what;
        // The reader publishes its own progress total and the drive's Cancel flag in the status,
        // once per run.
        EXPECT_EQ(w.status.ProgressTotal, &scanner.ProgressTotal);
        EXPECT_EQ(w.status.AbortByte, &slot->Drive.Cancel);
        EXPECT_EQ(w.status.ProgressPublished, 1);
    }
}

TEST_F(Readers, RawReaderPublishesItsFirstBufferAsItsPosition) {
    MakeDisk(100);
    Window w(folder);
    VZPluginSlot* slot = w.SlotOf(w.AddPhysicalSource(0));
    ASSERT_NE(slot, nullptr);
    TScanner scanner;
    uint32_t firstPosition = UINT32_MAX;
    struct Peek {
        // Returns false after the first buffer, so only the position that was published before it
        // is captured.
        static bool First(void* context, TScanner* s, uint8_t*, int32_t, uint64_t) {
            *static_cast<uint32_t*>(context) = s->ProgressPosition;
            return false;
        }
    };
    ASSERT_TRUE(RawScanDisk(&slot->Drive, &w.status, &scanner, Peek::First, &firstPosition, 16, 3));
    // The published position counts buffers: index 3, not a byte or sector offset.
    EXPECT_EQ(firstPosition, 3u);
}

TEST_F(Readers, FreeSpaceReadersRefuseOtherFileSystems) {
    MakeDisk(64);
    Window w(folder);
    VZPluginSlot* slot = w.SlotOf(w.AddPhysicalSource(0));
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->Drive.FileSystem, FS_NONE);
    TScanner scanner;
    Calls seen;
    EXPECT_FALSE(
        FatEnumFreeClusters(&slot->Drive, &w.status, &scanner, Calls::Record, &seen, nullptr));
    EXPECT_TRUE(w.WasReported("VZ_Drive::FatEnumFreeClusters => File system is not FAT !"));
    EXPECT_FALSE(NtEnumFreeClusters(&slot->Drive, &w.status, &scanner, Calls::Record, &seen));
    EXPECT_TRUE(w.WasReported("VZ_Drive::NtEnumFreeClusters => File system is not NTFS !"));
    // With the type forced to FAT16 but no FAT loaded, the refusal comes from the missing table
    // and not from the type check.
    slot->Drive.FileSystem = FS_FAT16;
    slot->Drive.SectorsPerCluster = 1;
    EXPECT_FALSE(
        FatEnumFreeClusters(&slot->Drive, &w.status, &scanner, Calls::Record, &seen, nullptr));
    EXPECT_TRUE(
        w.WasReported("FAT is not loaded. File System is damaged? Please use RawScan mode."));
    // A volume without a bitmap has no free space to tell: nothing is read,
    // and the scan reads the whole volume instead (it says why).
    slot->Drive.FileSystem = FS_NTFS;
    const size_t reports = w.reported.size();
    EXPECT_FALSE(NtEnumFreeClusters(&slot->Drive, &w.status, &scanner, Calls::Record, &seen));
    // This refusal sets the end reason to Unlisted and adds no report, unlike the two cases above.
    EXPECT_EQ(scanner.End.Why, TScanner::ReadEnd::Unlisted);
    EXPECT_EQ(w.reported.size(), reports);
    // The type is restored before checking that no buffer was ever handed over and nothing was
    // published.
    slot->Drive.FileSystem = FS_NONE;
    EXPECT_TRUE(seen.seen.empty());
    EXPECT_EQ(w.status.ProgressPublished, 0);
}

TEST_F(Readers, UnknownScanTypesAndAMissingWorkStateEndTheRun) {
    MakeDisk(64);
    Window w(folder);
    TTreeNode* command = w.AddCommand(w.AddPhysicalSource(0), CMD_GENERIC_SCAN);
    // Each of these unknown types makes Scan fail, adds no child, and still leaves workState at 2,
    // even when it was 0 before the call.
    for (uint32_t type : {0u, 3u, 7u, 9u}) {
        w.workState = 0;
        EXPECT_FALSE(w.Scan(command, type)) << type;
        EXPECT_EQ(w.workState.load(), 2u) << type;
        EXPECT_EQ(command->Count, 0) << type;
    }
    EXPECT_TRUE(w.WasReported("TScanner::ExecuteScan => Unregistered scan type"));
    TScanner scanner;
    // Called directly on a fresh scanner, outside Window::Scan, ExecuteScan fails and reports a
    // missing thread status, even though a status is passed to it.
    EXPECT_FALSE(scanner.ExecuteScan(SCAN_TEXT, w.SlotOf(command), &w.status));
    EXPECT_TRUE(w.WasReported("TScanner::ExecuteScan => ThreadStatus not defined"));
}

TEST_F(Readers, AScanThatFindsNothingLeavesOnlyTheRescanNode) {
    MakeDisk(64);
    Window w(folder);
    TTreeNode* command = w.AddCommand(w.AddPhysicalSource(0), CMD_FAT_SCAN);
    // The 0xA5-filled disk has no FAT folder to find. After the first run the children are
    // removed, and the second call lists the stored, empty results again.
    ASSERT_TRUE(w.Scan(command, SCAN_FAT_FOLDERS));
    command->DeleteChildren();
    ASSERT_TRUE(w.Scan(command, SCAN_FAT_FOLDERS));
    EXPECT_EQ(w.ChildTexts(command), (std::vector<std::string>{"< Rescan >"}));
    EXPECT_EQ(w.infos.back(), "Scan complete: nothing found.");
    const TreeNodeData* r = TreeNodeDataOf(command->Item[0]);
    ASSERT_NE(r, nullptr);
    // The one remaining node is a command node for CMD_RESCAN2, and it carries the source's drive
    // number, 0.
    EXPECT_EQ(r->ItemType, ITEM_TYPE_COMMAND);
    EXPECT_EQ(r->Param, CMD_RESCAN2);
    EXPECT_EQ(r->Source.PhysicalNumber, 0);
}

}  // namespace
