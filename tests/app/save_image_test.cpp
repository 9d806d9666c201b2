// Save Drive Image: the file holds the source's sectors and nothing else; the
// refused sources and targets; a cancel removes only the file it made.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/engine_types.h"
#include "app/node_records.h"
#include "core/tavro/settings/settings.h"
#include "platform/win32/devices.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppTest;
using apptest::LogLines;

class SaveImage : public AppTest {
protected:
    std::string ExtraSettings() const override { return "UI.HidePhysicalDrives=false\n"; }

    // Selects the node and saves it into `target` through the scripted dialog.
    void Save(TTreeNode* node, const fs::path& target) {
        Form1->trDrives->Selected = node;
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->x4Click(Form1->ToolButton10);
    }

    // Read in one piece: the disks are tens of megabytes.
    static std::vector<uint8_t> Bytes(const fs::path& path) {
        std::error_code error;
        const uintmax_t size = fs::file_size(path, error);
        std::ifstream in(path, std::ios::binary);
        if (error || !in) return {};
        std::vector<uint8_t> bytes(size);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        return bytes;
    }

    void ExpectIdle() {
        EXPECT_FALSE(Form1->Busy.SavingImage);
        EXPECT_FALSE(Form1->ToolButton10->Down);
        EXPECT_EQ(Form1->SavingSlot, nullptr);
    }

    TTreeNode* Disk() {
        TTreeNode* disk = apptest::FindChild(Form1->ItemManager->PhysicalGroup, "Hard Drive 1");
        EXPECT_NE(disk, nullptr) << "TROVEX_DEVICE_MAP must map PHYSICALDRIVE0";
        return disk;
    }
};

TEST_F(SaveImage, AnImageSourceIsCopiedWholeWithAnyBufferSize) {
    const fs::path source = fixtures::PathOf("fat12.img");
    const std::vector<uint8_t> original = Bytes(source);
    ASSERT_EQ(original.size() % 512, 0u);
    const uint64_t sectors = original.size() / 512;
    // A buffer that divides the source, one that leaves a short last block,
    // a single sector, and one larger than the whole source.
    for (int buffer : {512, 7, 1, static_cast<int>(sectors + 3)}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        Settings::WriteString("Core.IO.BufferSizeClusters", std::to_string(buffer));
        ShowMainWindow();
        TTreeNode* image = AddImage(source.string());
        ASSERT_NE(image, nullptr);
        const fs::path target = program / ("copy" + std::to_string(buffer) + ".img");
        Save(image, target);
        EXPECT_EQ(Bytes(target), original);
        EXPECT_EQ(LogLines().back(),
                  "Drive image was successfully saved to file " + target.string());
        ExpectIdle();
    }
}

// Every partition of both fixture disks is saved whole, as the partition
// table gives it: an NTFS volume ends one sector before its partition (the
// sector holds its boot sector's copy), a FAT volume may end earlier still.
TEST_F(SaveImage, EveryPartitionOfADiskIsSavedAsThePartitionTableGivesIt) {
    ShowMainWindow();
    const struct {
        const char* caption;
        const char* disk;
        uint64_t sectorSize;
    } disks[] = {{"Hard Drive 1", "disk_mbr", 512}, {"Hard Drive 2", "disk_4k", 4096}};
    int saved = 0;
    for (const auto& d : disks) {
        TTreeNode* disk = apptest::FindChild(Form1->ItemManager->PhysicalGroup, d.caption);
        ASSERT_NE(disk, nullptr) << d.caption;
        Click(disk);
        const std::vector<uint8_t> whole = Bytes(fixtures::PathOf(std::string(d.disk) + ".img"));
        for (const auto& line : fixtures::Mmls(d.disk)) {
            TTreeNode* partition = nullptr;
            for (int i = 0; i < disk->Count; ++i)
                if (const TreeNodeData* r = NodeRecord(disk->Item[i]);
                    r && r->ItemType == ITEM_TYPE_SOURCE && r->Source.StartSector == line.start)
                    partition = disk->Item[i];
            if (partition == nullptr)
                continue;  // no file system of ours, or the extended container
            SCOPED_TRACE(std::string(d.disk) + " partition at " + std::to_string(line.start));
            const fs::path target = program / ("p" + std::to_string(++saved) + ".img");
            Save(partition, target);
            ASSERT_GE(whole.size(), (line.start + line.length) * d.sectorSize);
            const std::vector<uint8_t> expected(
                whole.begin() + line.start * d.sectorSize,
                whole.begin() + (line.start + line.length) * d.sectorSize);
            const std::vector<uint8_t> bytes = Bytes(target);
            EXPECT_EQ(bytes.size(), expected.size());
            EXPECT_TRUE(bytes == expected);
            EXPECT_EQ(LogLines().back(),
                      "Drive image was successfully saved to file " + target.string());
            ExpectIdle();
        }
    }
    EXPECT_EQ(saved, 7);  // four partitions of disk_mbr, three of disk_4k
}

// A source that cannot be read to its end gives no image and says so.
TEST_F(SaveImage, AnUnreadableSectorFailsTheSaveWithAMessage) {
    uint64_t start = 0, length = 0;
    for (const auto& line : fixtures::Mmls("disk_mbr"))
        if (line.type == 0x06) start = line.start, length = line.length;
    ASSERT_NE(length, 0u);
    const fs::path map = program / "devices.ini";
    testsupport::WriteText(
        map, "[devices]\nPHYSICALDRIVE0=" + fixtures::PathOf("disk_mbr.img") +
                 "\nPHYSICALDRIVE0.BadSectors=" + std::to_string(start + length - 8) + "\n");
    const testsupport::ScopedDeviceMap devices(map.string());

    ShowMainWindow();
    TTreeNode* disk = Disk();
    ASSERT_NE(disk, nullptr);
    Click(disk);
    TTreeNode* partition = nullptr;
    for (int i = 0; i < disk->Count; ++i)
        if (const TreeNodeData* r = NodeRecord(disk->Item[i]); r && r->Source.StartSector == start)
            partition = disk->Item[i];
    ASSERT_NE(partition, nullptr);
    Save(partition, program / "bad.img");
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("cyclic redundancy check"), std::string::npos)
        << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "SaveSourceToFile failed.");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("successfully saved"), std::string::npos) << line;
    ExpectIdle();
}

TEST_F(SaveImage, WholeDisksGroupsAndTheAddImageCommandAreRefused) {
    ShowMainWindow();
    TTreeNode* disk = Disk();
    ASSERT_NE(disk, nullptr);
    Save(disk, program / "disk.img");
    Save(Form1->ItemManager->ImagesGroup, program / "group.img");
    Form1->trDrives->Selected = nullptr;
    Form1->x4Click(Form1->ToolButton10);
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text,
              "This version cannot save physical disk images, please choose a partition to save");
    EXPECT_EQ(calls[1].text, "Please select or/and scan target drive...");
    EXPECT_EQ(calls[2].text, "Please select or/and scan target drive...");

    TTreeNode* add = apptest::FindChild(Form1->ItemManager->ImagesGroup,
                                        "< Click here to add a drive image ... >");
    ASSERT_NE(add, nullptr);
    Save(add, program / "command.img");
    EXPECT_EQ(LogLines().back(), "Please select or/and scan target drive...");
    EXPECT_EQ(boxes.Count(), 3u);
    // No dialog was asked for and no file made.
    for (const char* name : {"disk.img", "group.img", "command.img"})
        EXPECT_FALSE(fs::exists(program / name));
    ExpectIdle();
}

TEST_F(SaveImage, TheSourceItselfADeviceOrAFolderIsNoTarget) {
    const fs::path source = program / "source.img";
    fs::copy_file(fixtures::PathOf("fat12.img"), source);
    const std::vector<uint8_t> original = Bytes(source);
    fs::create_symlink(source, program / "link.img");
    fs::create_directory(program / "folder.img");
    fs::create_symlink("/dev/null", program / "device.img");
    ShowMainWindow();
    TTreeNode* image = AddImage(source.string());
    ASSERT_NE(image, nullptr);
    // The save dialog adds ".img" to a name without an extension, so each target has one.
    const std::vector<fs::path> targets = {source, program / "link.img", program / "folder.img",
                                           program / "device.img"};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        const size_t before = boxes.Count();
        Save(image, target);
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_NE(boxes.Calls().back().text.find("cannot be written there"), std::string::npos);
        ExpectIdle();
    }
    EXPECT_EQ(Bytes(source), original);
    // Nothing was left beside the source.
    int entries = 0;
    std::string names;
    for (const auto& entry : fs::directory_iterator(program))
        if (fs::is_regular_file(entry.symlink_status()))
            ++entries, names += entry.path().filename().string() + " ";
    EXPECT_EQ(entries, 2) << names;  // Settings.ini and source.img
}

// Clicks Save again from another thread while the copy runs, as a user does:
// the click reaches the window when the copy lets it process messages.
class CancelledSave : public SaveImage {
protected:
    void SaveAndCancel(TTreeNode* node, const fs::path& target) {
        std::atomic<bool> finished{false}, cancelled{false};
        std::thread clicker([&] {
            while (!finished && !cancelled) {
                vcl::OnMainThread([&] {
                    if (Form1->SavingSlot == nullptr) return;
                    Form1->x4Click(Form1->ToolButton10);
                    cancelled = true;
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Save(node, target);
        finished = true;
        while (!cancelled && clicker.joinable()) {
            Application->ProcessMessages();
            if (finished) break;
        }
        // The clicker's last call may still wait for the main thread.
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            clicker.join();
            joined = true;
        });
        while (!joined) Application->ProcessMessages();
        joiner.join();
        ASSERT_TRUE(cancelled) << "the copy ended before the second click arrived";
    }
};

TEST_F(CancelledSave, LeavesNoFileAndSaysSo) {
    Settings::WriteString("Core.IO.BufferSizeClusters", "1");
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    const size_t lines = LogLines().size();
    const fs::path target = program / "cancelled.img";
    SaveAndCancel(image, target);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(LogLines().size(), lines + 1);
    EXPECT_EQ(LogLines().back(),
              "Saving the drive image was cancelled; the unfinished file was deleted.");
    ExpectIdle();
}

TEST_F(CancelledSave, KeepsAFileThatWasThereBefore) {
    Settings::WriteString("Core.IO.BufferSizeClusters", "1");
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    const fs::path target = program / "kept.img";
    testsupport::WriteText(target, "the user's own file");
    SaveAndCancel(image, target);
    const std::vector<uint8_t> kept = Bytes(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's own file");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(program))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2);  // Settings.ini and kept.img
    ExpectIdle();
}

TEST_F(CancelledSave, KeepsThePartialFileWhenTheSettingSaysSo) {
    Settings::WriteString("Core.IO.BufferSizeClusters", "1");
    Settings::WriteString("Core.DiskImage.DeleteAfterCancel", "false");
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    const fs::path target = program / "partial.img";
    SaveAndCancel(image, target);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_LT(fs::file_size(target), fs::file_size(fixtures::PathOf("fat16.img")));
    EXPECT_EQ(
        LogLines().back(),
        "Saving the drive image was cancelled; the unfinished file was kept: " + target.string());
    ExpectIdle();
}

}  // namespace
