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

// A save stops at the first sector that cannot be read. The sectors before
// it are kept as a partial image, and the log names that sector and the
// partial file with its length. A file that was there before is never
// replaced by a partial copy: the copy stays beside it under its own name.
TEST_F(SaveImage, AnUnreadableSectorStopsTheSaveAndThePartialImageStays) {
    uint64_t start = 0, length = 0;
    for (const auto& line : fixtures::Mmls("disk_mbr"))
        if (line.type == 0x06) start = line.start, length = line.length;
    ASSERT_GT(length, 1000u);
    const std::vector<uint8_t> disk = Bytes(fixtures::PathOf("disk_mbr.img"));
    ASSERT_GE(disk.size(), (start + length) * 512);
    const uint64_t bad = 1000;  // sector of the partition
    const fs::path map = program / "devices.ini";
    testsupport::WriteText(map, "[devices]\nPHYSICALDRIVE0=" + fixtures::PathOf("disk_mbr.img") +
                                    "\nPHYSICALDRIVE0.BadSectors=" + std::to_string(start + bad) +
                                    "\n");
    const testsupport::ScopedDeviceMap devices(map.string());
    ShowMainWindow();
    TTreeNode* disk_ = Disk();
    ASSERT_NE(disk_, nullptr);
    Click(disk_);
    TTreeNode* partition = nullptr;
    for (int i = 0; i < disk_->Count; ++i)
        if (const TreeNodeData* r = NodeRecord(disk_->Item[i]); r && r->Source.StartSector == start)
            partition = disk_->Item[i];
    ASSERT_NE(partition, nullptr);

    const struct {
        int buffer;
        bool replacing;
    } cases[] = {
        {512, false},  // the bad sector in the middle of a block, which reads up to it
        {7, true},     // the seventh sector of a block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("buffer " + std::to_string(c.buffer));
        Settings::WriteString("Core.IO.BufferSizeClusters", std::to_string(c.buffer));
        const fs::path target = program / ("bad" + std::to_string(c.buffer) + ".img");
        if (c.replacing) testsupport::WriteText(target, "the user's own file");
        Save(partition, target);
        const std::vector<std::string> lines = LogLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "Sector " + std::to_string(bad) +
                                               " of the source cannot be read: Data error "
                                               "(cyclic redundancy check).");
        const std::string stays = "The partial image stays in ";
        const std::string first = ": the source's first " + std::to_string(bad) + " sectors.";
        const std::string& line = lines[lines.size() - 2];
        ASSERT_EQ(line.rfind(stays, 0), 0u) << line;
        ASSERT_GT(line.size(), stays.size() + first.size()) << line;
        ASSERT_EQ(line.substr(line.size() - first.size()), first) << line;
        const fs::path partial =
            line.substr(stays.size(), line.size() - stays.size() - first.size());
        EXPECT_EQ(lines.back(), "SaveSourceToFile failed.");
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("successfully saved"), std::string::npos) << l;

        // The partial image is the partition's sectors before the bad one.
        const std::vector<uint8_t> expected(disk.begin() + static_cast<long>(start * 512),
                                            disk.begin() + static_cast<long>((start + bad) * 512));
        const std::vector<uint8_t> kept = Bytes(partial);
        EXPECT_EQ(kept.size(), expected.size());
        EXPECT_TRUE(kept == expected);
        if (c.replacing) {
            EXPECT_NE(partial, target);
            EXPECT_EQ(partial.parent_path(), target.parent_path());
            const std::vector<uint8_t> own = Bytes(target);
            EXPECT_EQ(std::string(own.begin(), own.end()), "the user's own file");
        } else {
            EXPECT_EQ(partial, target);
        }
        ExpectIdle();
    }
}

// A source that ends before its volume or partition does gives an image of
// exactly its own bytes, no zeros for the rest, and the log says so: an image
// cut inside a FAT volume (also in the middle of a sector), and a partition
// that runs past the end of a cut disk.
TEST_F(SaveImage, ASourceThatEndsBeforeItsVolumeIsSavedAsFarAsItGoes) {
    const std::vector<uint8_t> whole = Bytes(fixtures::PathOf("fat16.img"));
    ASSERT_GT(whole.size(), 4096u);
    const uint64_t bps = whole[0x0B] | whole[0x0C] << 8;
    uint64_t volumeSectors = whole[0x13] | whole[0x14] << 8;
    if (volumeSectors == 0)
        volumeSectors =
            whole[0x20] | whole[0x21] << 8 | whole[0x22] << 16 | uint64_t(whole[0x23]) << 24;
    const std::string claimsVolume = "The volume or partition claims " +
                                     std::to_string(volumeSectors * bps) +
                                     " bytes, but the source ends after ";
    const std::string noZeros =
        " bytes: the image holds the source's bytes only, without zeros for the rest.";
    for (const uint64_t cut : {whole.size() / 2 / 512 * 512, whole.size() / 2 / 512 * 512 + 100}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const fs::path source = program / ("cut" + std::to_string(cut) + ".img");
        testsupport::WriteBytes(source.string(),
                                std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        ShowMainWindow();
        TTreeNode* image = AddImage(source.string());
        ASSERT_NE(image, nullptr);
        const fs::path target = program / ("saved" + std::to_string(cut) + ".img");
        Save(image, target);
        EXPECT_TRUE(Bytes(target) == Bytes(source));
        const std::vector<std::string> lines = LogLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], claimsVolume + std::to_string(cut) + noZeros);
        EXPECT_EQ(lines.back(), "Drive image was successfully saved to file " + target.string());
        ExpectIdle();
    }

    uint64_t start = 0, length = 0;
    for (const auto& line : fixtures::Mmls("disk_mbr"))
        if (line.type == 0x06) start = line.start, length = line.length;
    ASSERT_GT(length, 64u);
    const std::vector<uint8_t> disk = Bytes(fixtures::PathOf("disk_mbr.img"));
    const uint64_t end = start + length / 2;  // the disk ends halfway into the partition
    ASSERT_GE(disk.size(), end * 512);
    const fs::path cutDisk = program / "cut_disk.img";
    testsupport::WriteBytes(cutDisk.string(),
                            std::vector<uint8_t>(disk.begin(), disk.begin() + long(end * 512)));
    const fs::path map = program / "devices.ini";
    testsupport::WriteText(map, "[devices]\nPHYSICALDRIVE0=" + cutDisk.string() + "\n");
    const testsupport::ScopedDeviceMap devices(map.string());
    ShowMainWindow();
    TTreeNode* disk_ = Disk();
    ASSERT_NE(disk_, nullptr);
    Click(disk_);
    TTreeNode* partition = nullptr;
    for (int i = 0; i < disk_->Count; ++i)
        if (const TreeNodeData* r = NodeRecord(disk_->Item[i]); r && r->Source.StartSector == start)
            partition = disk_->Item[i];
    ASSERT_NE(partition, nullptr);
    const fs::path target = program / "half.img";
    Save(partition, target);
    const std::vector<uint8_t> saved = Bytes(target);
    EXPECT_EQ(saved.size(), (end - start) * 512);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), disk.begin() + long(start * 512)));
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "The volume or partition claims " +
                                           std::to_string(length * 512) +
                                           " bytes, but the source ends after " +
                                           std::to_string((end - start) * 512) + noZeros);
    EXPECT_EQ(lines.back(), "Drive image was successfully saved to file " + target.string());
    ExpectIdle();
}

// Partitions that the partition table does not list, found by Partition
// Scan on a disk cut inside them: the image holds what the disk holds, and
// the log states what the volume claims, as its boot sector gives it, not
// what the disk holds of it. Opening the find and saving it state the same
// claim; the sector after an NTFS volume, where it keeps its boot sector's
// copy, is named apart, also where the disk ends just before that sector.
struct FoundCut {
    const char* what;
    const char* volume;
    bool halfway;  // else the disk ends where the volume does
};

class FoundPartitionOfACutDisk : public SaveImage, public ::testing::WithParamInterface<FoundCut> {
protected:
    void TearDown() override {
        if (Form1) Form1->StopMultithreadedScan();
        SaveImage::TearDown();
    }
};

TEST_P(FoundPartitionOfACutDisk, StatesWhatItsVolumeClaims) {
    const std::vector<uint8_t> disk = Bytes(fixtures::PathOf("disk_mbr.img"));
    const auto v = fixtures::FindVolume(GetParam().volume);
    ASSERT_TRUE(v);
    ASSERT_GT(disk.size(), v->offset + 512);
    const uint8_t* boot = disk.data() + v->offset;
    auto le = [&](size_t at, int bytes) {
        uint64_t n = 0;
        for (int i = bytes - 1; i >= 0; --i) n = n << 8 | boot[at + size_t(i)];
        return n;
    };
    // NTFS's count leaves out the sector after it, which holds the copy.
    uint64_t volume = 0, copy = 0;
    if (v->fs == "ntfs") {
        volume = le(0x28, 8);
        copy = 1;
    } else {
        ASSERT_EQ(v->fs, "fat32");
        volume = le(0x13, 2) != 0 ? le(0x13, 2) : le(0x20, 4);
    }
    ASSERT_GT(volume, 64u);
    const uint64_t held = GetParam().halfway ? (volume + copy) / 2 : volume;
    const uint64_t end = v->startSector + held;
    ASSERT_GE(disk.size(), end * 512);
    std::vector<uint8_t> cut(disk.begin(), disk.begin() + long(end * 512));
    std::fill(cut.begin() + 446, cut.begin() + 510, 0);  // the table lists nothing
    const fs::path cutDisk = program / "cut_found.img";
    testsupport::WriteBytes(cutDisk.string(), cut);
    const fs::path map = program / "devices.ini";
    testsupport::WriteText(map, "[devices]\nPHYSICALDRIVE0=" + cutDisk.string() + "\n");
    const testsupport::ScopedDeviceMap devices(map.string());
    ShowMainWindow();
    TTreeNode* disk_ = Disk();
    ASSERT_NE(disk_, nullptr);
    Click(disk_);
    TTreeNode* scan = apptest::FindChild(disk_, "< Partition Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    WaitForScanThread();
    TTreeNode* found = nullptr;
    for (int i = 0; i < scan->Count; ++i)
        if (const TreeNodeData* r = NodeRecord(scan->Item[i]);
            r && r->ItemType == ITEM_TYPE_SOURCE && r->Source.StartSector == v->startSector)
            found = scan->Item[i];
    ASSERT_NE(found, nullptr) << "no find at sector " << v->startSector;
    const std::string claim = std::to_string(volume * 512);
    const std::string ends = std::to_string(held * 512);
    Click(found);
    const std::string opening = "The volume reaches " + claim + " bytes (" +
                                std::to_string(volume) + " sectors of 512 bytes), but the source " +
                                "ends after " + ends +
                                " bytes: files past its end cannot be recovered whole.";
    const std::vector<std::string> listed = LogLines();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), opening), GetParam().halfway ? 1 : 0)
        << ::testing::PrintToString(listed);
    const fs::path target = program / "found.img";
    Save(found, target);
    const std::vector<uint8_t> saved = Bytes(target);
    EXPECT_EQ(saved.size(), held * 512);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), cut.begin() + long(v->offset)));
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    const std::string rest =
        " bytes: the image holds the source's bytes only, without zeros for the rest.";
    EXPECT_EQ(lines[lines.size() - 2],
              copy ? "The volume claims " + claim +
                         " bytes, and the copy of its boot sector the 512 bytes after them, but "
                         "the source ends after " +
                         ends + rest
                   : "The volume or partition claims " + claim +
                         " bytes, but the source ends after " + ends + rest);
    EXPECT_EQ(lines.back(), "Drive image was successfully saved to file " + target.string());
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Volumes, FoundPartitionOfACutDisk,
                         ::testing::Values(FoundCut{"NtfsHalfway", "disk_mbr/p2", true},
                                           FoundCut{"NtfsBeforeItsBootSectorsCopy", "disk_mbr/p2",
                                                    false},
                                           FoundCut{"Fat32Halfway", "disk_mbr/p5", true}),
                         [](const auto& info) { return std::string(info.param.what); });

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
