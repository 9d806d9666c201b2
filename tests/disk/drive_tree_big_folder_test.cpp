// The walk and the recovery over a FAT32 folder of 20,000 files, and over a
// folder whose sub-folder entry points back at itself. The image is made by
// mkfs.fat and then written entry by entry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/bytes.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/scratch.h"

using namespace drivetreetest;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 20000;
const char kContent[] = "twenty thousand\n";

using testsupport::Get16;
using testsupport::Get32;
using testsupport::Put16;
using testsupport::Put32;

// The image in memory, with the geometry read from its boot sector; all offsets are computed in
// bytes.
struct Fat32 {
    std::vector<uint8_t> bytes;
    uint32_t bps, spc, reserved, fats, fatSectors, root;
    // The data area follows the reserved sectors and every FAT, and clusters are numbered from 2.
    // With 32 reserved, 2 FATs of 100 sectors, 8 sectors a cluster and 512 bytes, cluster 10 is at
    // (32 + 200 + 64) × 512.
    size_t ClusterAt(uint32_t c) const {
        return (static_cast<size_t>(reserved) + fats * fatSectors + (c - 2) * spc) * bps;
    }
    // Each FAT copy gets the same entry, 4 bytes per cluster.
    void SetFat(uint32_t c, uint32_t v) {
        for (uint32_t f = 0; f < fats; ++f)
            Put32(bytes, (reserved + f * fatSectors) * bps + c * 4, v);
    }
    // A short entry: 11-byte name, attributes, first cluster, size.
    void Entry(size_t at, const std::string& name, uint8_t attr, uint32_t cluster, uint32_t size) {
        std::memcpy(&bytes[at], name.data(), 11);
        bytes[at + 11] = attr;
        Put16(bytes, at + 20, cluster >> 16);
        Put16(bytes, at + 26, cluster & 0xFFFF);
        Put32(bytes, at + 28, size);
    }
    // A folder of `entries` 32-byte entries from cluster `first` on, chained; returns the next free
    // cluster.
    uint32_t Folder(uint32_t first, size_t entries) {
        const uint32_t clusterBytes = bps * spc;
        const uint32_t count =
            static_cast<uint32_t>((entries * 32 + clusterBytes - 1) / clusterBytes);
        for (uint32_t i = 0; i < count; ++i)
            SetFat(first + i, i + 1 < count ? first + i + 1 : 0x0FFFFFFF);
        return first + count;
    }
};

// "F", seven digits and "DAT" fill the 11 name bytes exactly. The 12th byte is the NUL, which also
// keeps i up to 19999 in range.
std::string ShortName(int i) {
    char name[12];
    std::snprintf(name, sizeof name, "F%07dDAT", i);
    return name;
}

TEST(BigFolder, TwentyThousandFilesAndASelfContainingFolder) {
    const std::string base = testsupport::FreshFolder("big_folder");
    ASSERT_FALSE(base.empty());
    const std::string image = base + "/big.img";
    // -C creates the file, and the count is in KiB, giving a 64 MiB FAT32 image with 8 sectors a
    // cluster.
    ASSERT_EQ(std::system(("mkfs.fat -C -F 32 -s 8 '" + image + "' 65536 >/dev/null").c_str()), 0)
        << "mkfs.fat (dosfstools) is needed";
    Fat32 fat;
    fat.bytes.resize(fs::file_size(image));
    std::ifstream(image, std::ios::binary)
        .read(reinterpret_cast<char*>(fat.bytes.data()),
              static_cast<std::streamsize>(fat.bytes.size()));
    fat.bps = Get16(fat.bytes, 11);
    fat.spc = fat.bytes[13];
    fat.reserved = Get16(fat.bytes, 14);
    fat.fats = fat.bytes[16];
    fat.fatSectors = Get32(fat.bytes, 36);
    fat.root = Get32(fat.bytes, 44);

    const uint32_t big = 10;
    // The folder holds kFiles entries plus "." and "..". The returned free cluster becomes the
    // one-cluster file holding kContent.
    const uint32_t data = fat.Folder(big, kFiles + 2);
    fat.SetFat(data, 0x0FFFFFFF);
    std::memcpy(&fat.bytes[fat.ClusterAt(data)], kContent, sizeof kContent - 1);
    const uint32_t loop = data + 1;
    fat.Folder(loop, 4);
    const size_t rootAt = fat.ClusterAt(fat.root);
    fat.Entry(rootAt, "BIG        ", 0x10, big, 0);
    fat.Entry(rootAt + 32, "LOOP       ", 0x10, loop, 0);
    size_t at = fat.ClusterAt(big);
    fat.Entry(at, ".          ", 0x10, big, 0);
    fat.Entry(at + 32, "..         ", 0x10, 0, 0);
    // Every file shares the one data cluster; the listing and the copy do not mind.
    for (int i = 0; i < kFiles; ++i)
        fat.Entry(at + 64 + 32 * static_cast<size_t>(i), ShortName(i), 0x20, data,
                  sizeof kContent - 1);
    at = fat.ClusterAt(loop);
    fat.Entry(at, ".          ", 0x10, loop, 0);
    fat.Entry(at + 32, "..         ", 0x10, 0, 0);
    // SELF points at LOOP's own cluster, so the folder contains itself.
    fat.Entry(at + 64, "SELF       ", 0x10, loop, 0);
    fat.Entry(at + 96, "IN      TXT", 0x20, data, sizeof kContent - 1);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(fat.bytes.data()),
               static_cast<std::streamsize>(fat.bytes.size()));

    // The source must open with a click before the walk can list it.
    Window w;
    TTreeNode* source = w.AddImageSource(image);
    ASSERT_TRUE(w.Click(source));
    TFileExtractor extractor;
    extractor.Cache = &w.cache;
    TFileEnum walker;
    walker.Status = &w.status;
    walker.Cache = &w.cache;
    int files = 0, loopFiles = 0, deepest = 0, failed = 0;
    // Folders are created on disk as the walk meets them. Each file is recovered into the folder
    // of its target, and `depth` records how deep the walk went.
    walker.OnFile = [&](TListItem* row, AnsiString target, bool isFile, int depth) {
        deepest = std::max(deepest, depth);
        if (!isFile) {
            CreateDirectoryA(target.c_str(), nullptr);
            return true;
        }
        if (std::string(row->Caption.c_str()) == "IN.TXT") ++loopFiles;
        ++files;
        extractor.DestinationFolder = target;
        VZ_RecoverRequest request;
        request.SourceNode = w.status.CurrentNode;
        request.FileRow = row;
        if (!w.cache.RecoverFile(&extractor, &request)) ++failed;
        return true;
    };
    walker.OnOpen = [&] {
        if (TListItem* row = w.files->Selected) w.Click(static_cast<TTreeNode*>(row->Data));
    };
    walker.OnRunNode = [&](TTreeNode* node) { w.Click(node); };
    // Selecting every root row makes the walk enter both BIG and LOOP.
    w.files->SelectAll();
    const std::string target = base + "/out";
    fs::create_directories(target);
    walker.Target = target.c_str();
    walker.Walk();

    EXPECT_EQ(failed, 0);
    // The 20,000 and IN.TXT of LOOP; SELF is LOOP met again, so the walk does not go round.
    EXPECT_EQ(files, kFiles + 1);
    EXPECT_EQ(loopFiles, 1);
    // Depth 1 is only reached inside BIG and LOOP; SELF is never entered, so the walk stops there.
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(fs::exists(target + "/LOOP/IN.TXT"));
    int written = 0;
    for (const auto& e : fs::directory_iterator(target + "/BIG")) written += e.is_regular_file();
    EXPECT_EQ(written, kFiles);
    std::ifstream in(target + "/BIG/F0019999.DAT");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, kContent);
    // Each progress start must be matched by a stop, even over 20,000 recoveries.
    EXPECT_EQ(w.progressStarts, w.progressStops);
}

}  // namespace
