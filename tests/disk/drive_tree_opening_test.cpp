// What opening a damaged source says: a boot sector that claims more than the
// source holds (in both engines), a partition table of random bytes, and FAT
// fields that leave a volume nothing to list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "disk/xdrive/x_drive.h"
#include "layout/le.h"
#include "layout/mbr.h"
#include "tests/support/core/zemta_fixture.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace drivetreetest;
using testsupport::Bytes;

namespace {

struct Patch {
    size_t at;
    Bytes bytes;
};

Bytes Le16(uint16_t v) {
    Bytes b(2);
    layout::PutLe16(b.data(), v);
    return b;
}
Bytes Le32(uint32_t v) {
    Bytes b(4);
    layout::PutLe32(b.data(), v);
    return b;
}

// A copy of a fixture image in the test's folder, patched and cut to `size`
// bytes (0: kept whole).
std::string DamagedCopy(const std::string& folder, const std::string& name,
                        const std::string& image, const std::vector<Patch>& patches,
                        uint64_t size = 0) {
    const std::string path = folder + "/" + name + ".img";
    std::filesystem::copy_file(fixtures::PathOf(image), path,
                               std::filesystem::copy_options::overwrite_existing);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const Patch& p : patches) {
        out.seekp(static_cast<std::streamoff>(p.at));
        out.write(reinterpret_cast<const char*>(p.bytes.data()),
                  static_cast<std::streamsize>(p.bytes.size()));
    }
    out.close();
    EXPECT_TRUE(out) << path;
    if (size) std::filesystem::resize_file(path, size);
    return path;
}

// The lines of the log that start with `start`.
std::vector<std::string> LinesStarting(const std::vector<std::string>& lines,
                                       const std::string& start) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) out.push_back(l);
    return out;
}

std::string ReachLine(uint64_t sectors, uint64_t sectorSize, uint64_t sourceBytes) {
    return "The volume reaches " + std::to_string(sectors * sectorSize) + " bytes (" +
           std::to_string(sectors) + " sectors of " + std::to_string(sectorSize) +
           " bytes), but the source ends after " + std::to_string(sourceBytes) +
           " bytes: files past its end cannot be recovered whole.";
}

// What the multithreaded engine's reader reports when it opens the image.
std::vector<std::string> EngineReports(const std::string& path) {
    zemtatest::ClearReports();
    ZEMTAErrorHook = zemtatest::RecordingSink;
    std::string name = path;
    VZ_Source source{name.data(), 0, 0, VZ_FILE, 0};
    ZEMTA::X_Drive drive;
    EXPECT_TRUE(drive.LoadDisk(&source, 0)) << path;
    drive.Close();
    ZEMTAErrorHook = nullptr;
    return zemtatest::Errors();
}

// A boot sector whose fields reach past the end of its image: both engines
// open it with one line that gives the volume's reach and the source's end
// in bytes, so that a damaged sector size shows beside a damaged total.
TEST(Opening, AVolumeThatReachesPastItsSourceSaysHowFar) {
    Bytes ntfsBoot(512);
    std::ifstream(fixtures::PathOf("ntfs512.img"), std::ios::binary)
        .read(reinterpret_cast<char*>(ntfsBoot.data()), 512);
    const uint64_t ntfsTotal = layout::Le64(ntfsBoot.data() + 0x28);
    const uint64_t ntfsBytes = std::filesystem::file_size(fixtures::PathOf("ntfs512.img"));
    const uint64_t fat16Bytes = std::filesystem::file_size(fixtures::PathOf("fat16.img"));
    ASSERT_EQ(fat16Bytes, 16384u * 512);
    struct Case {
        const char* what;
        const char* image;
        std::vector<Patch> patches;
        uint64_t cut;
        std::string line;  // "" when the volume fits its source
    } cases[] = {
        {"a sector size of 4096 where the volume has 512",
         "fat16.img",
         {{0x0B, Le16(4096)}},
         0,
         ReachLine(16384, 4096, fat16Bytes)},
        {"a total past the image",
         "fat16.img",
         {{0x13, Le16(0xFFFF)}},
         0,
         ReachLine(0xFFFF, 512, fat16Bytes)},
        {"an image cut inside a sector", "fat16.img", {}, 5000100, ReachLine(16384, 512, 5000100)},
        {"an NTFS sector size of 1024 where the volume has 512",
         "ntfs512.img",
         {{0x0B, Le16(1024)}},
         0,
         ReachLine(ntfsTotal, 1024, ntfsBytes)},
        {"an intact volume", "fat16.img", {}, 0, ""},
        {"a smaller total than the image holds", "fat16.img", {{0x13, Le16(8000)}}, 0, ""},
    };
    const std::string folder = testsupport::FreshFolderForThisTest();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = DamagedCopy(folder, "reach", c.image, c.patches, c.cut);
        Window w;
        ASSERT_TRUE(w.Click(w.AddImageSource(path)));
        const std::vector<std::string> lines = LinesStarting(w.warnings, "The volume reaches");
        const std::vector<std::string> engine = EngineReports(path);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(engine.empty());
            continue;
        }
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        EXPECT_EQ(engine, std::vector<std::string>{"X_Drive::GetDriveSize=> " + c.line});
    }
}

// Fields of a FAT boot sector that place no root folder, or place it where
// no folder entries are: the volume opens, its scans are offered, and its
// empty listing says which field holds what, or which sector holds no
// entries, naming the volume. An empty root where the fields place it says
// nothing. A field whose place the volume shows elsewhere is taken from
// there: 65,535 reserved sectors where the table begins at sector 32.
TEST(Opening, AFatVolumeThatCannotBeListedNamesTheField) {
    uint64_t fat32MaxCluster = 0;
    {
        Window w;
        ASSERT_TRUE(w.Click(w.AddImageSource(fixtures::PathOf("fat32.img"))));
        fat32MaxCluster = w.cache.Slot(0)->Drive.FatMaxCluster();
        ASSERT_GT(fat32MaxCluster, 2u);
    }
    const std::string prefix = "This volume cannot be listed: its boot sector gives ";
    const std::string outside = " for the root folder, outside the volume's clusters 2 to " +
                                std::to_string(fat32MaxCluster) + ".";
    const std::string folder = testsupport::FreshFolderForThisTest();
    const std::string place = folder + "/fields.img/";
    auto noEntries = [&place](uint64_t sector) {
        return "The volume " + place + " cannot be listed: sector " + std::to_string(sector) +
               ", where its boot sector places the root folder, holds no folder entries.";
    };
    const Bytes fat12 = testsupport::ReadBytes(fixtures::PathOf("fat12.img"));
    const Bytes fat32 = testsupport::ReadBytes(fixtures::PathOf("fat32.img"));
    ASSERT_TRUE(fat12.size() > 512 && fat32.size() > 512);
    const uint64_t fat12Reserved = layout::Le16(&fat12[0x0E]);
    const uint64_t fat12Root = fat12Reserved + fat12[0x10] * uint64_t(layout::Le16(&fat12[0x16]));
    struct Case {
        const char* what;
        const char* image;
        std::vector<Patch> patches;
        std::string line;  // "" when nothing is said
        // The root is listed, and the line is a warning.
        bool listed = false;
    } cases[] = {
        {"reserved sectors 0",
         "fat16.img",
         {{0x0E, Le16(0)}},
         prefix + "0 reserved sectors, but the boot sector itself is one of them."},
        {"nine FATs",
         "fat12.img",
         {{0x10, {9}}},
         prefix + "9 copies of the file allocation table (at most 8), so where its root folder "
                  "lies is unknown."},
        {"no root entries",
         "fat16.img",
         {{0x11, Le16(0)}},
         prefix + "0 entries for the root folder."},
        {"root cluster 0", "fat32.img", {{0x2C, Le32(0)}}, prefix + "cluster 0" + outside},
        {"root cluster 1", "fat32.img", {{0x2C, Le32(1)}}, prefix + "cluster 1" + outside},
        {"root cluster past the volume",
         "fat32.img",
         {{0x2C, Le32(static_cast<uint32_t>(fat32MaxCluster + 1))}},
         prefix + "cluster " + std::to_string(fat32MaxCluster + 1) + outside},
        // Two fields changed: no one of them places the copies where they lie.
        {"eight FATs of one sector",
         "fat12.img",
         {{0x10, {8}}, {0x16, Le16(1)}},
         "The volume " + place +
             " cannot be listed: its boot sector gives its sectors per copy of the file "
             "allocation table as 1, but sector " +
             std::to_string(fat12Reserved + 1) +
             ", where copy 2 would begin, does not begin as the first copy does. < Advanced FAT "
             "Scan > searches it for its folders."},
        // The fields place the root in free space, which no copy of the table
        // comes before; the table begins at sector 32.
        {"65,535 reserved sectors",
         "fat32.img",
         {{0x0E, Le16(65535)}},
         "The boot sector of the volume " + place +
             " gives its reserved sectors as 65535, but the file allocation table begins at "
             "sector 32: 32 was taken instead.",
         true},
        // Bytes no entry holds, too few to tell the fields wrong.
        {"a root of three damaged entries",
         "fat12.img",
         {{fat12Root * 512, Bytes(layout::Le16(&fat12[0x11]) * 32u, 0)},
          {fat12Root * 512, Bytes(3 * 32, 0x01)}},
         noEntries(fat12Root)},
        {"an empty root",
         "fat12.img",
         {{fat12Root * 512, Bytes(layout::Le16(&fat12[0x11]) * 32u, 0)}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        TTreeNode* source = w.AddImageSource(DamagedCopy(folder, "fields", c.image, c.patches));
        ASSERT_TRUE(w.Click(source));
        const std::vector<std::string> said =
            c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line};
        EXPECT_EQ(w.errors, c.listed ? std::vector<std::string>{} : said);
        EXPECT_EQ(w.warnings, c.listed ? said : std::vector<std::string>{});
        EXPECT_TRUE(w.Failures().empty());
        if (c.listed) {
            EXPECT_GT(w.files->Items->Count, 10);
            continue;
        }
        // Nothing but the caption rows of the scans, whose commands stay.
        for (TListItem* row : w.files->Items->Rows())
            EXPECT_EQ(row->Caption.c_str()[0], '(') << row->Caption.c_str();
        EXPECT_GE(source->Count, 3);
        // The root cluster alone is damaged: the table loads, and the search
        // for lost folders is offered.
        if (std::string(c.what).starts_with("root cluster")) {
            EXPECT_EQ(source->Count, 4);
        }
    }
}

// An 8 MiB disk whose sector 0 holds random bytes (a fixed seed), with the
// types of its four entries set: 0x16 and 0x07 keep their random starts,
// far past the disk's end, and entry 2 is a FAT12 volume at sector 2048
// unless `inside` is false. Mapped as PHYSICALDRIVE9.
struct RandomTableDisk {
    static constexpr uint64_t kSectors = 16384;
    static constexpr uint64_t kVolumeStart = 2048;
    Bytes image = Bytes(kSectors * 512, 0);
    uint32_t start1 = 0, start3 = 0;

    explicit RandomTableDisk(bool inside, bool random = true) {
        if (random) {
            std::mt19937 bits(29);
            for (size_t i = 0; i < 512; i += 4) layout::PutLe32(&image[i], bits());
        }
        const Bytes volume = testsupport::ReadBytes(fixtures::PathOf("fat12.img"));
        EXPECT_LE(volume.size(), (kSectors - kVolumeStart) * 512);
        std::copy(volume.begin(), volume.end(), image.begin() + long(kVolumeStart * 512));
        if (!random) return;
        const size_t table = layout::kMbrEntriesOffset;
        image[table + 4] = 0x16;
        image[table + 16 + 4] = inside ? 0x01 : 0x83;
        if (inside) {
            layout::PutLe32(&image[table + 16 + 8], kVolumeStart);
            layout::PutLe32(&image[table + 16 + 12], uint32_t(volume.size() / 512));
        }
        image[table + 32 + 4] = 0x07;
        image[table + 48 + 4] = 0x83;
        start1 = layout::Le32(&image[table + 8]);
        start3 = layout::Le32(&image[table + 32 + 8]);
    }
};

// A table read without its signature offers only the entries that start
// inside the disk; each one past its end is named in one line, and a disk
// that offers none says so and points at the search for partitions.
TEST(Opening, APartitionTableOfRandomBytesOffersOnlyWhatTheDiskHolds) {
    const std::string none =
        "No partition in this disk's table is a FAT or NTFS volume that can be opened: < "
        "Partition Scan > searches the whole disk for them.";
    auto pastEnd = [](const std::string& caption, uint32_t start) {
        return caption + " starts at sector " + std::to_string(start) +
               ", past the end of the disk (16384 sectors): it is not shown.";
    };
    struct Case {
        const char* what;
        bool inside, random;
    } cases[] = {
        {"one entry inside the disk", true, true},
        {"no entry inside the disk", false, true},
        {"a blank sector 0", false, false},
    };
    const std::string folder = testsupport::FreshFolderForThisTest();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RandomTableDisk disk(c.inside, c.random);
        if (c.random) {
            ASSERT_GE(disk.start1, RandomTableDisk::kSectors);
            ASSERT_GE(disk.start3, RandomTableDisk::kSectors);
        }
        ASSERT_FALSE(layout::HasBootSignature(disk.image.data(), 512));
        const std::string path = folder + "/disk.img";
        ASSERT_TRUE(testsupport::WriteBytes(path, disk.image));
        ASSERT_TRUE(
            testsupport::WriteText(folder + "/devices.ini", "[devices]\nPHYSICALDRIVE9=" + path));
        testsupport::ScopedDeviceMap map(folder + "/devices.ini");
        Window w;
        TTreeNode* source = w.AddPhysicalSource(9);
        ASSERT_TRUE(w.Click(source));
        ASSERT_EQ(w.errors.size(), 1u);
        EXPECT_NE(w.errors[0].find("Not valid MBR signature!"), std::string::npos);

        std::vector<std::string> want;
        if (c.random) {
            want.push_back(pastEnd("Partition1 - Hidden FAT16, 32Mb-2Gb (CHS)", disk.start1));
            want.push_back(pastEnd("Partition3 - NTFS", disk.start3));
        }
        if (!c.inside) want.push_back(none);
        EXPECT_EQ(w.warnings, want);

        std::vector<TTreeNode*> partitions;
        for (int i = 0; i < source->Count; ++i)
            if (std::string(source->Item[i]->Text.c_str()).rfind("Partition", 0) == 0)
                partitions.push_back(source->Item[i]);
        ASSERT_EQ(partitions.size(), c.inside ? 1u : 0u);
        if (!c.inside) continue;
        EXPECT_EQ(std::string(partitions[0]->Text.c_str()).rfind("Partition2 - FAT12 (CHS) (", 0),
                  0u)
            << partitions[0]->Text.c_str();
        // The entry inside the disk opens as the volume it holds.
        ASSERT_TRUE(w.Click(partitions[0]));
        bool listed = false;
        for (TListItem* row : w.files->Items->Rows())
            listed |= std::string(row->Caption.c_str()) == "big.bin";
        EXPECT_TRUE(listed);
    }
}

}  // namespace
