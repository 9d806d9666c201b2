// Damaged FAT volumes: flipped boot-sector fields, looping chains and folders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "disk/fat/fat_crossings.h"
#include "disk/fat/x_array.h"
#include "disk/source/recover_outcome.h"
#include "tests/support/disk/fat_listing.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

using namespace fattest;

namespace {

const char* kText15 = "Cannot detect partition size. Unknown or damaged partition.";

// A private copy of a fixture image with some bytes overwritten.
std::string DamagedCopy(const std::string& image, const std::string& name,
                        const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& patches) {
    std::string path = testsupport::ScratchFolder("damaged") + "/" + name + ".img";
    std::error_code error;
    std::filesystem::copy_file(fixtures::PathOf(image), path,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return "";
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [at, data] : patches) {
        out.seekp(static_cast<std::streamoff>(at));
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    return out ? path : "";
}

std::vector<uint8_t> Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
std::vector<uint8_t> Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

TEST(FatDamage, FlippedBootSectorFieldsGiveText15) {
    InstallErrorHook();
    struct Case {
        const char* name;
        const char* image;
        uint64_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bps0", "fat16.img", 0x0B, Le16(0)},
        {"bps1000", "fat16.img", 0x0B, Le16(1000)},
        {"bps64k", "fat16.img", 0x0B, Le16(0x8001)},
        {"spc0", "fat16.img", 0x0D, {0}},
        {"fat_beyond_volume", "fat16.img", 0x16, Le16(0xFFFF)},
        {"no_fats", "fat12.img", 0x10, {0}},
        {"fat32_no_fat", "fat32.img", 0x24, Le32(0)},
        {"no_signature", "fat16.img", 0x36, {'X', 'X', 'X'}},
    };
    for (const auto& c : cases) {
        Rec().Clear();
        std::string path = DamagedCopy(c.image, c.name, {{c.at, c.bytes}});
        ASSERT_FALSE(path.empty());
        VZ_Drive drive;
        EXPECT_FALSE(OpenImage(drive, path)) << c.name;
        EXPECT_TRUE(Reported(kText15)) << c.name;
        EXPECT_FALSE(drive.IsOpen()) << c.name;
        EXPECT_EQ(drive.FileSystem, FS_NOT_LOADED) << c.name;
    }
}

// A volume larger than its image (a dump cut short) opens: its size is what
// the image holds, the volume's own stays known, and the FAT is read as far
// as the image goes.
TEST(FatDamage, AVolumeLargerThanItsImageOpens) {
    InstallErrorHook();
    Rec().Clear();
    std::string path = DamagedCopy("fat16.img", "total_beyond_image", {{0x13, Le16(0xFFFF)}});
    ASSERT_FALSE(path.empty());
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, path));
    EXPECT_EQ(drive.TotalSectors, std::filesystem::file_size(path) / 512);
    EXPECT_EQ(drive.VolumeSectors, 0xFFFFu);
    EXPECT_TRUE(drive.EndsBeforeVolume());
    std::unique_ptr<uint8_t, decltype(&std::free)> table(drive.FatLoadTable(), &std::free);
    EXPECT_TRUE(table);
    EXPECT_FALSE(Reported(kText15));
}

// A FAT size beyond what the volume's clusters need loads no more than they need.
TEST(FatDamage, AHugeFatSizeLoadsWhatTheClustersNeed) {
    InstallErrorHook();
    std::string path =
        DamagedCopy("fat32.img", "huge_fat", {{0x24, Le32(0x00FFFFFF)}, {0x20, Le32(0x7FFFFFFF)}});
    ASSERT_FALSE(path.empty());
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, path));
    // Bounded by the image as well: nothing past its end is read.
    EXPECT_LE(drive.FatTableBytes(), std::filesystem::file_size(path));
    EXPECT_LE(drive.FatTableBytes(), (drive.FatMaxCluster() + 1) * 4 + 512);
}

TEST(FatDamage, WholeDiskImageIsNotAVolume) {
    InstallErrorHook();
    Rec().Clear();
    VZ_Drive drive;
    EXPECT_FALSE(OpenImage(drive, fixtures::PathOf("disk_mbr.img")));
    EXPECT_TRUE(Reported(kText15));
}

// fat16.img: 512-byte sectors; the FAT begins at the reserved-sector count.
struct Fat16 {
    VZ_Drive drive;
    std::unique_ptr<uint8_t, decltype(&std::free)> table{nullptr, &std::free};
    uint64_t fatOffset = 0;
};

const Row* FindRow(const std::vector<Listed>& listing, const std::string& path) {
    for (const auto& l : listing)
        if (l.path == path) return &l.row;
    return nullptr;
}

TEST(FatDamage, LoopingChainsEnd) {
    InstallErrorHook();
    VZ_Drive original;
    ASSERT_TRUE(OpenImage(original, fixtures::PathOf("fat16.img")));
    std::unique_ptr<uint8_t, decltype(&std::free)> table(original.FatLoadTable(), &std::free);
    ASSERT_TRUE(table);
    std::vector<Listed> listing;
    ListTree(original, table.get(), 0, "", listing);
    const Row* big = FindRow(listing, "big.bin");
    const Row* docs = FindRow(listing, "docs");
    ASSERT_TRUE(big && docs);
    uint64_t fat = original.FatReservedSectors() * 512ull;
    uint32_t bigFirst = static_cast<uint32_t>(big->data);
    uint32_t docsFirst = static_cast<uint32_t>(docs->folderValue);

    // docs's one cluster is filled to its end with entries, so its listing
    // goes on along the chain; the cluster leads to itself.
    const uint64_t docsAt =
        (original.FatFirstDataSector() + (docsFirst - 2) * uint64_t(original.SectorsPerCluster)) *
        512;
    std::vector<uint8_t> docsCluster(static_cast<size_t>(original.BytesPerCluster));
    std::ifstream(fixtures::PathOf("fat16.img"), std::ios::binary)
        .seekg(static_cast<std::streamoff>(docsAt))
        .read(reinterpret_cast<char*>(docsCluster.data()),
              static_cast<std::streamsize>(docsCluster.size()));
    size_t used = 0;
    while (used < docsCluster.size() && docsCluster[used] != 0) used += 32;
    ASSERT_LT(used, docsCluster.size());
    std::set<std::string> fillers;
    for (size_t at = used; at < docsCluster.size(); at += 32) {
        char name[12];
        std::snprintf(name, sizeof name, "FILL%02zu  TXT", fillers.size());
        std::memcpy(&docsCluster[at], name, 11);
        docsCluster[at + 11] = 0x20;
        docsCluster[at + 26] = static_cast<uint8_t>(bigFirst);
        docsCluster[at + 27] = static_cast<uint8_t>(bigFirst >> 8);
        docsCluster[at + 28] = 1;
        fillers.insert("docs/" + std::string(name, 6) + ".TXT");
    }

    // big.bin's fifth cluster leads back to its second; docs's cluster leads to itself.
    std::string path = DamagedCopy("fat16.img", "loops",
                                   {{fat + 2 * (bigFirst + 4), Le16(bigFirst + 1)},
                                    {fat + 2 * docsFirst, Le16(docsFirst)},
                                    {docsAt, docsCluster}});
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, path));
    std::unique_ptr<uint8_t, decltype(&std::free)> damaged(drive.FatLoadTable(), &std::free);
    ASSERT_TRUE(damaged);

    FatChainSizes sizes =
        MakeFatChainSizes(big->size, static_cast<uint32_t>(drive.BytesPerCluster));
    FatRecoverRequest request{"big.bin",     "", bigFirst, static_cast<uint32_t>(big->size),
                              damaged.get(), 0,  0};
    std::string folder = testsupport::ScratchFolder("loops");
    request.DestFolder = folder.c_str();
    RecoverOutcome outcome;
    request.Outcome = &outcome;
    X_Array<uint32_t> list;
    ASSERT_TRUE(drive.FatBuildClusterChain(&request, &list, &sizes));
    EXPECT_EQ(list.Count, 5) << "the chain ends before its first repeated cluster";
    EXPECT_EQ(drive.FatRecoverFile(&request, &list, &sizes), 1u)
        << "the clusters before the loop are kept";
    const uint64_t kept = 5 * static_cast<uint64_t>(drive.BytesPerCluster);
    EXPECT_EQ(outcome.Cut, RecoverCut::ChainEnds);
    EXPECT_EQ(outcome.Written, kept);
    EXPECT_EQ(std::filesystem::file_size(folder + "/big.bin"), kept);
    request.IntoMemory = 1;
    EXPECT_EQ(drive.FatRecoverFile(&request, &list, &sizes), 0u) << "nor a preview";

    std::vector<Listed> docsListing;
    ListTree(drive, damaged.get(), docsFirst, "docs/", docsListing);
    EXPECT_NE(FindRow(docsListing, "docs/level2"), nullptr);
    EXPECT_LT(docsListing.size(), 50u);
    // Each entry of the looping cluster is listed once, to the last.
    std::map<std::string, int> times;
    for (const auto& l : docsListing)
        if (l.path.find('/', 5) == std::string::npos) ++times[l.path];
    for (const auto& [name, count] : times) EXPECT_EQ(count, 1) << name;
    for (const auto& name : fillers) EXPECT_EQ(times.count(name), 1u) << name;
}

TEST(FatDamage, OutOfRangeAndBadClustersEndAChain) {
    InstallErrorHook();
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat16.img")));
    uint64_t max = drive.FatMaxCluster();
    ASSERT_GT(max, 100u);
    // A table of our own: cluster 10 -> 11 -> bad mark; 20 -> beyond the volume; 30 -> 1.
    std::vector<uint8_t> table(drive.FatTableBytes(), 0);
    auto set = [&](uint32_t c, uint16_t v) {
        table[2 * c] = v & 0xFF;
        table[2 * c + 1] = v >> 8;
    };
    set(10, 11);
    set(11, 0xFFF7);
    set(20, static_cast<uint16_t>(max + 1));
    set(30, 1);
    struct Case {
        uint32_t first;
        int32_t count;
    } cases[] = {{10, 2}, {20, 1}, {30, 1}, {static_cast<uint32_t>(max + 1), 0}, {0, 0}};
    for (const auto& c : cases) {
        FatChainSizes sizes{10, 512, 10 * 1024};
        FatRecoverRequest request{"x", "", c.first, 10 * 1024, table.data(), 1, 0};
        X_Array<uint32_t> list;
        EXPECT_TRUE(drive.FatBuildClusterChain(&request, &list, &sizes));
        EXPECT_EQ(list.Count, c.count) << c.first;
    }
    // A free entry continues with the following cluster, as a deleted file's clusters do.
    FatChainSizes sizes{4, 512, 4 * 1024};
    FatRecoverRequest request{"x", "", 50, 4 * 1024, table.data(), 1, 0};
    X_Array<uint32_t> list;
    drive.FatBuildClusterChain(&request, &list, &sizes);
    ASSERT_EQ(list.Count, 4);
    EXPECT_EQ(list.Items[3], 53u);
}

// Chains that run into one another in a table of our own, and what a
// recovery is told of each: the first cluster where it joins another chain
// and the listed file whose chain that is (the nearest on the way back). A
// live file's first cluster has no link in a sound table; a listed first
// cluster that an entry links to, or a cluster two entries link to, is where
// two chains meet.
TEST(FatDamage, ChainsThatRunIntoAnotherAreFoundAndNamed) {
    InstallErrorHook();
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat16.img")));
    ASSERT_GT(drive.FatMaxCluster(), 100u);
    std::vector<uint8_t> table(drive.FatTableBytes(), 0);
    // The clusters of a chain, the last of them linked to `then`.
    auto link = [&](std::vector<uint16_t> chain, uint16_t then = 0xFFFF) {
        for (size_t i = 0; i < chain.size(); ++i) {
            const uint16_t next = i + 1 < chain.size() ? chain[i + 1] : then;
            table[2 * chain[i]] = next & 0xFF;
            table[2 * chain[i] + 1] = next >> 8;
        }
    };
    link({10, 11, 12});      // a.bin
    link({20, 21}, 11);      // b.bin runs into a.bin's second cluster
    link({30}, 10);          // c.bin runs into a.bin's first
    link({50, 51});          // a chain no entry names
    link({60}, 51);          // e.bin runs into it
    link({70, 71, 72}, 71);  // a chain that loops, which g.bin runs into
    link({80}, 72);
    FatCrossings crossings;
    crossings.Build(drive, table.data());
    EXPECT_TRUE(crossings.IsLiveFolder(0));
    const std::pair<uint32_t, std::string> listed[] = {{10, "a.bin"}, {20, "b.bin"}, {30, "c.bin"},
                                                       {60, "e.bin"}, {80, "g.bin"}, {100, "sub"}};
    for (const auto& [first, name] : listed) crossings.NoteEntry(first, name, name == "sub");
    EXPECT_TRUE(crossings.IsLiveFolder(100));
    EXPECT_FALSE(crossings.IsLiveFolder(101)) << "a folder no live entry names";

    struct Case {
        std::vector<uint32_t> chain;
        std::optional<size_t> at;
        std::string with;
    } cases[] = {
        {{10, 11, 12}, 1, "b.bin"},  // a.bin meets b.bin at 11
        {{20, 21, 11, 12}, 2, "a.bin"},
        {{30, 10, 11, 12}, 1, "a.bin"},  // a.bin's own chain is whole from its first
        {{60, 51}, 1, ""},               // the other chain is no listed file's
        {{80, 72, 71}, 1, ""},           // the other chain loops: it has no first cluster
        {{40, 41, 42}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain.front());
        const auto crossing = crossings.FirstIn(c.chain.data(), c.chain.size());
        ASSERT_EQ(crossing.has_value(), c.at.has_value());
        if (!crossing) continue;
        EXPECT_EQ(crossing->index, *c.at);
        EXPECT_EQ(crossing->with, c.with);
    }

    // A sound table: no chain runs into another, whatever is listed.
    std::vector<uint8_t> sound(drive.FatTableBytes(), 0);
    table.swap(sound);
    link({10, 11, 12});
    link({20, 21});
    crossings.Build(drive, table.data());
    crossings.NoteEntry(10, "a.bin", false);
    crossings.NoteEntry(20, "b.bin", false);
    const uint32_t a[] = {10, 11, 12}, b[] = {20, 21};
    EXPECT_FALSE(crossings.FirstIn(a, 3));
    EXPECT_FALSE(crossings.FirstIn(b, 2));
}

TEST(FatDamage, FullFixedRootEndsAfterItsLastEntry) {
    InstallErrorHook();
    VZ_Drive original;
    ASSERT_TRUE(OpenImage(original, fixtures::PathOf("fat12.img")));
    uint64_t rootAt = original.FatFirstRootSector() * 512;
    size_t entries = original.FatRootEntries();
    std::vector<uint8_t> root(entries * 32);
    {
        std::ifstream in(fixtures::PathOf("fat12.img"), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(rootAt));
        in.read(reinterpret_cast<char*>(root.data()), static_cast<std::streamsize>(root.size()));
    }
    std::unique_ptr<uint8_t, decltype(&std::free)> table(original.FatLoadTable(), &std::free);
    std::vector<Listed> before;
    ListTree(original, table.get(), 0, "", before, 16);  // the root alone
    size_t used = 0;
    while (used < entries && root[used * 32] != 0) ++used;
    size_t shortTxt = entries;
    for (size_t i = 0; i < used; ++i)
        if (std::memcmp(&root[i * 32], "SHORT   TXT", 11) == 0) shortTxt = i;
    ASSERT_LT(shortTxt, entries);
    // Fill every free slot: entries without clusters (never listed), and a real one last.
    for (size_t i = used; i < entries; ++i) {
        uint8_t* e = &root[i * 32];
        std::memset(e, 0, 32);
        std::snprintf(reinterpret_cast<char*>(e), 12, "F%07uTXT",
                      static_cast<unsigned>(i % 10000000));
        e[11] = 0x20;
    }
    std::memcpy(&root[(entries - 1) * 32], &root[shortTxt * 32], 32);
    std::memcpy(&root[(entries - 1) * 32], "LASTONE TXT", 11);
    std::string path = DamagedCopy("fat12.img", "fullroot", {{rootAt, root}});
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, path));
    std::vector<Listed> after;
    ListTree(drive, table.get(), 0, "", after, 16);
    EXPECT_EQ(after.size(), before.size() + 1);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().path, "LASTONE.TXT");
}

TEST(FatDamage, RootFolderSectorCountRoundsUp) {
    InstallErrorHook();
    // 500 root entries fill 31.25 sectors: the data area still starts after 32.
    VZ_Drive original;
    ASSERT_TRUE(OpenImage(original, fixtures::PathOf("fat16.img")));
    ASSERT_EQ(original.FatRootEntries(), 512);
    std::string path = DamagedCopy("fat16.img", "root500", {{0x11, Le16(500)}});
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, path));
    EXPECT_EQ(drive.FatRootDirSectors(), 32u);
    EXPECT_EQ(drive.FatFirstDataSector(), original.FatFirstDataSector());
    std::unique_ptr<uint8_t, decltype(&std::free)> table(drive.FatLoadTable(), &std::free);
    std::vector<Listed> listing;
    ListTree(drive, table.get(), 0, "", listing);
    const Row* readme = FindRow(listing, "readme.txt");
    ASSERT_TRUE(readme);
    auto want = fixtures::Find(fixtures::Manifest("fat16"), "readme.txt");
    ASSERT_TRUE(want);
    FatChainSizes sizes =
        MakeFatChainSizes(readme->size, static_cast<uint32_t>(drive.BytesPerCluster));
    FatRecoverRequest request{"readme.txt",
                              "",
                              static_cast<uint32_t>(readme->data),
                              static_cast<uint32_t>(readme->size),
                              table.get(),
                              1,
                              0};
    X_Array<uint32_t> list;
    drive.FatBuildClusterChain(&request, &list, &sizes);
    uintptr_t block = drive.FatRecoverFile(&request, &list, &sizes);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(block), want->Content()->data(), readme->size),
              0);
    std::free(reinterpret_cast<void*>(block));
}

VZ_Drive* g_cancelDrive = nullptr;

TEST(FatDamage, CancelEndsAListingAtTheNextCluster) {
    InstallErrorHook();
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat32.img")));
    ASSERT_EQ(drive.BytesPerCluster, 512) << "a root of several clusters";
    std::unique_ptr<uint8_t, decltype(&std::free)> table(drive.FatLoadTable(), &std::free);
    std::vector<Listed> whole;
    ListTree(drive, table.get(), 0, "", whole, 16);
    ThreadStatus status = MakeStatus();
    g_cancelDrive = &drive;
    // The first row presses Cancel, as the Cancel button would while messages are served.
    status.AddFileRow = [](const char* name, uint64_t size, const char* type, const char* c,
                           const char* m, const char* a, uintptr_t data, uint8_t deleted) {
        OnAddFileRow(name, size, type, c, m, a, data, deleted);
        g_cancelDrive->Cancel.Raise();
    };
    Rec().rows.clear();
    FatListParams params{0, 0, 0, table.get()};
    EXPECT_TRUE(drive.FatListDirectory(&params, &status));
    EXPECT_GE(Rec().rows.size(), 1u);
    EXPECT_LT(Rec().rows.size(), whole.size());
    EXPECT_LE(Rec().rows.size(), 16u) << "no row past the cluster in hand";
    // The next listing starts afresh.
    std::vector<Listed> again;
    ListTree(drive, table.get(), 0, "", again, 16);
    EXPECT_EQ(again.size(), whole.size());
}

// fat16.img opened with its table loaded, and the row of its "big.bin".
struct BigFile {
    VZ_Drive drive;
    std::unique_ptr<uint8_t, decltype(&std::free)> table{nullptr, &std::free};
    std::vector<Listed> listing;
    const Row* big = nullptr;
    bool Open() {
        if (!OpenImage(drive, fixtures::PathOf("fat16.img"))) return false;
        table.reset(drive.FatLoadTable());
        ListTree(drive, table.get(), 0, "", listing);
        big = FindRow(listing, "big.bin");
        return big != nullptr;
    }
};

TEST(FatDamage, CancelledCopies) {
    InstallErrorHook();
    BigFile f;
    ASSERT_TRUE(f.Open());
    VZ_Drive& drive = f.drive;
    const uint8_t* table = f.table.get();
    const Row* big = f.big;
    std::string folder = testsupport::ScratchFolder("cancel");
    FatChainSizes sizes =
        MakeFatChainSizes(big->size, static_cast<uint32_t>(drive.BytesPerCluster));
    FatRecoverRequest request{"big.bin",
                              folder.c_str(),
                              static_cast<uint32_t>(big->data),
                              static_cast<uint32_t>(big->size),
                              table,
                              0,
                              0};
    X_Array<uint32_t> list;
    drive.FatBuildClusterChain(&request, &list, &sizes);
    ASSERT_EQ(static_cast<uint32_t>(list.Count), sizes.ClusterCount);

    drive.Cancel.Raise();
    EXPECT_EQ(drive.FatRecoverFile(&request, &list, &sizes), 0u) << "a cancelled copy is a failure";
    request.IntoMemory = 1;
    uintptr_t block = drive.FatRecoverFile(&request, &list, &sizes);
    ASSERT_NE(block, 0u) << "a cancelled preview still gets its block";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
    bool zeroed = true;
    for (uint64_t i = 0; i < big->size; ++i) zeroed = zeroed && bytes[i] == 0;
    EXPECT_TRUE(zeroed) << "the unread tail is zeroed";
    std::free(reinterpret_cast<void*>(block));
}

// A size record that disagrees with its file size is refused before any
// cluster is copied: trusted, it would write past the block or read past the
// cluster buffer.
TEST(FatDamage, SizeRecordsThatDisagreeAreRefused) {
    InstallErrorHook();
    BigFile f;
    ASSERT_TRUE(f.Open());
    VZ_Drive& drive = f.drive;
    const Row* big = f.big;
    const uint32_t bpc = static_cast<uint32_t>(drive.BytesPerCluster);
    const std::string folder = testsupport::ScratchFolder("sizes");
    const FatChainSizes good = MakeFatChainSizes(big->size, bpc);
    struct Case {
        const char* what;
        FatChainSizes sizes;
    } cases[] = {
        {"more clusters than the size needs",
         {good.ClusterCount + 3, good.LastClusterBytes, good.FileSize}},
        {"fewer clusters than the size needs",
         {good.ClusterCount - 1, good.LastClusterBytes, good.FileSize}},
        {"a last cluster longer than a cluster", {good.ClusterCount, bpc + 512, good.FileSize}},
        {"a one-byte file over many clusters", {good.ClusterCount, bpc, 1}},
    };
    for (const Case& c : cases) {
        for (uint8_t intoMemory : {1, 0}) {
            FatChainSizes sizes = c.sizes;
            FatChainSizes chainSizes = good;
            FatRecoverRequest request{"sizes.bin",
                                      folder.c_str(),
                                      static_cast<uint32_t>(big->data),
                                      sizes.FileSize,
                                      f.table.get(),
                                      intoMemory,
                                      0};
            X_Array<uint32_t> list;
            drive.FatBuildClusterChain(&request, &list, &chainSizes);
            drive.Cancel.Clear();
            uintptr_t result = drive.FatRecoverFile(&request, &list, &sizes);
            if (intoMemory) std::free(reinterpret_cast<void*>(result));
            EXPECT_EQ(result, 0u) << c.what << (intoMemory ? " (memory)" : " (file)");
        }
    }
}

TEST(FatDamage, NamesFromTheDiskStayInsideTheTarget) {
    InstallErrorHook();
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat16.img")));
    std::unique_ptr<uint8_t, decltype(&std::free)> table(drive.FatLoadTable(), &std::free);
    std::vector<Listed> listing;
    ListTree(drive, table.get(), 0, "", listing);
    const Row* readme = FindRow(listing, "readme.txt");
    ASSERT_TRUE(readme);
    std::string root = testsupport::ScratchFolder("escape");
    std::string inner = root + "/target";
    ASSERT_EQ(std::system(("mkdir -p '" + inner + "'").c_str()), 0);
    const char* names[] = {"../outside.txt", "..", "a/../../b.txt", "..\\win.txt", "/etc/x"};
    for (const char* name : names) {
        FatChainSizes sizes =
            MakeFatChainSizes(readme->size, static_cast<uint32_t>(drive.BytesPerCluster));
        FatRecoverRequest request{name,
                                  inner.c_str(),
                                  static_cast<uint32_t>(readme->data),
                                  static_cast<uint32_t>(readme->size),
                                  table.get(),
                                  0,
                                  0};
        X_Array<uint32_t> list;
        drive.FatBuildClusterChain(&request, &list, &sizes);
        EXPECT_EQ(drive.FatRecoverFile(&request, &list, &sizes), 1u) << name;
    }
    // Only the target folder received files.
    std::string check =
        "test -z \"$(find '" + root + "' -mindepth 1 -not -path '" + inner + "*')\"";
    EXPECT_EQ(std::system(check.c_str()), 0);
    EXPECT_EQ(std::system(("test $(ls -A '" + inner + "' | wc -l) -eq 5").c_str()), 0);
}

// One changed byte in a folder's "." entry must not hide the folder: it is
// listed whole without that entry, and the log says why. The Sleuth Kit
// lists the same entries, and the damaged entry as a folder of its own.
TEST(FatDamage, AFolderWhoseFirstEntryIsDamagedStillLists) {
    REQUIRE_TOOL("fls", "sleuthkit");
    InstallErrorHook();
    for (const char* name : {"fat12", "fat16", "fat32"}) {
        SCOPED_TRACE(name);
        const auto v = fixtures::FindVolume(name);
        ASSERT_TRUE(v);
        VZ_Drive original;
        ASSERT_TRUE(OpenVolume(original, *v));
        std::unique_ptr<uint8_t, decltype(&std::free)> table(original.FatLoadTable(), &std::free);
        ASSERT_TRUE(table);
        std::vector<Listed> whole;
        ListTree(original, table.get(), 0, "", whole);
        const Row* docs = FindRow(whole, "docs");
        ASSERT_TRUE(docs);
        const uint64_t dot =
            (original.FatFirstDataSector() +
             (docs->folderValue - 2) * static_cast<uint64_t>(original.SectorsPerCluster)) *
            static_cast<uint64_t>(original.BytesPerSector);
        std::set<std::string> want;
        for (const auto& l : whole) want.insert(l.path);
        ASSERT_GT(want.size(), 20u);
        // A changed letter, the end mark, the deleted mark.
        for (uint8_t first : {uint8_t{'X'}, uint8_t{0x00}, uint8_t{0xE5}}) {
            SCOPED_TRACE(static_cast<int>(first));
            const std::string path =
                DamagedCopy(v->image, std::string(name) + "_dot", {{dot, {first}}});
            ASSERT_FALSE(path.empty());
            VZ_Drive drive;
            ASSERT_TRUE(OpenImage(drive, path));
            std::unique_ptr<uint8_t, decltype(&std::free)> damagedTable(drive.FatLoadTable(),
                                                                        &std::free);
            Rec().Clear();
            std::vector<Listed> listing;
            ListTree(drive, damagedTable.get(), 0, "", listing);
            std::set<std::string> got;
            for (const auto& l : listing) got.insert(l.path);
            EXPECT_EQ(got, want);
            EXPECT_EQ(Rec().warnings,
                      std::vector<std::string>{"The first entry of the folder docs is damaged; its "
                                               "other entries are listed."});
            if (first != 'X') continue;
            std::set<std::string> fls;
            for (const std::string& line :
                 testsupport::CommandLines("fls -r -p -f " + v->fs + " '" + path + "'"))
                if (auto l = fixtures::ParseFls(line)) fls.insert(l->path);
            for (std::string p : got) {
                for (size_t i = 0; i < p.size(); ++i)
                    if ((i == 0 || p[i - 1] == '/') && p[i] == '?') p[i] = '_';
                EXPECT_TRUE(fls.count(p)) << p << " is not what The Sleuth Kit lists";
            }
            EXPECT_TRUE(fls.count("docs/X")) << "the damage is not where it was meant";
        }
    }
}

// What a folder of a copy of fat16.img lists past damage to its entries:
// bytes no entry holds are passed over and counted, the root's blank first
// sector is passed over, and so is an end mark that whole entries follow in
// its cluster, each told in one line. Where nothing whole follows an end
// mark, the folder ends there without a word. A file from behind the
// damage is recovered whole, and The Sleuth Kit lists what is listed.
TEST(FatDamage, AFolderListsWhatIsWholePastDamage) {
    REQUIRE_TOOL("fls", "sleuthkit");
    InstallErrorHook();
    VZ_Drive fat16, fat32;
    ASSERT_TRUE(OpenImage(fat16, fixtures::PathOf("fat16.img")));
    ASSERT_TRUE(OpenImage(fat32, fixtures::PathOf("fat32.img")));
    std::unique_ptr<uint8_t, decltype(&std::free)> table(fat16.FatLoadTable(), &std::free);
    ASSERT_TRUE(table);
    std::vector<Listed> whole;
    ListTree(fat16, table.get(), 0, "", whole);
    const Row* docs = FindRow(whole, "docs");
    ASSERT_TRUE(docs);
    const uint64_t rootSector = fat16.FatFirstRootSector();
    const uint64_t root = rootSector * 512;
    const uint64_t docsAt = fat16.FatClusterSector(docs->folderValue) * 512;
    // FAT32's root spans clusters of one sector.
    ASSERT_EQ(fat32.SectorsPerCluster, 1);
    const uint64_t root32 = fat32.FatClusterSector(fat32.FatRootCluster()) * 512;
    // Entries of random bytes; with this seed none begins as the end mark.
    std::mt19937 random(43);
    auto junk = [&](size_t entries) {
        std::vector<uint8_t> bytes(entries * 32);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        return bytes;
    };
    const std::vector<std::string> behind = {
        "onecluster.bin", ".hidden", "Привет мир.txt", "Café.txt", "日本語のファイル.txt",
        "OLDDATE.TXT",    "docs",    "big.bin",        "?onedir",  "?one.txt"};
    struct Case {
        const char* what;
        const char* image;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> patches;
        uint64_t folder;     // its first cluster; 0 for the root
        std::string prefix;  // its path
        std::vector<std::string> rows, warnings;
        // A row recovered whole, and its file's path in the manifest.
        std::string recovered, file;
    };
    const Case cases[] = {
        {"random bytes over the root's first seven entries",
         "fat16",
         {{root, junk(7)}},
         0,
         "",
         behind,
         {"Entries of the folder / passed over as damaged: 7. Its other entries are listed."},
         "big.bin",
         "big.bin"},
        // Café.txt's long name lay in the blank sector: its short name stands.
        {"the root's first sector blank",
         "fat16",
         {{root, std::vector<uint8_t>(512, 0)}},
         0,
         "",
         {"CAFÉ.TXT", "日本語のファイル.txt", "OLDDATE.TXT", "docs", "big.bin", "?onedir",
          "?one.txt"},
         {"The first sector of the root folder /, sector " + std::to_string(rootSector) +
          ", is blank: the entries of the sectors after it are listed."},
         "CAFÉ.TXT",
         "Café.txt"},
        {"an end mark in docs with whole entries after it",
         "fat16",
         {{docsAt + 2 * 32, {0}}},
         docs->folderValue,
         "docs/",
         {"Long file name with spaces.txt", "?emoved.txt"},
         {"The end mark at byte 64 of the folder docs is followed by whole entries: it was "
          "passed over, and they are listed."},
         "Long file name with spaces.txt",
         "docs/Long file name with spaces.txt"},
        {"an end mark in docs with random bytes and a deleted file after it",
         "fat16",
         {{docsAt + 3 * 32, {0}}, {docsAt + 4 * 32, junk(3)}},
         docs->folderValue,
         "docs/",
         {"level2"},
         {},
         "",
         ""},
        // The end mark takes Café.txt's long-name part, the last entry of
        // the root's first cluster; the whole entries are in its next one.
        {"an end mark ending the FAT32 root's first cluster",
         "fat32",
         {{root32 + 15 * 32, {0}}},
         0,
         "",
         {"frag.bin", "KEEPA.BIN", "SHORT.TXT", "KEEPB.BIN", "readme.txt", "onecluster.bin",
          ".hidden", "Привет мир.txt", "CAFÉ.TXT", "日本語のファイル.txt", "OLDDATE.TXT", "docs",
          "big.bin", "?onedir", "?one.txt"},
         {"The end mark at byte 480 of the folder / is followed by whole entries: it was passed "
          "over, and they are listed."},
         "日本語のファイル.txt",
         "日本語のファイル.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            DamagedCopy(std::string(c.image) + ".img", "past_damage", c.patches);
        ASSERT_FALSE(path.empty());
        VZ_Drive drive;
        ASSERT_TRUE(OpenImage(drive, path));
        std::unique_ptr<uint8_t, decltype(&std::free)> damagedTable(drive.FatLoadTable(),
                                                                    &std::free);
        ASSERT_TRUE(damagedTable);
        Rec().Clear();
        std::vector<Listed> listing;
        ListTree(drive, damagedTable.get(), c.folder, c.prefix, listing, 16);  // the folder alone
        std::vector<std::string> rows;
        for (const auto& l : listing) rows.push_back(l.row.name);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(Rec().warnings, c.warnings);
        EXPECT_TRUE(Rec().errors.empty());

        // The Sleuth Kit shows a short name's letters above ASCII as '^'.
        std::set<std::string> fls;
        for (const std::string& line :
             testsupport::CommandLines("fls -r -p -f " + std::string(c.image) + " '" + path + "'"))
            if (auto l = fixtures::ParseFls(line)) fls.insert(l->path);
        for (std::string name : rows) {
            if (std::any_of(name.begin(), name.end(), [](char ch) { return ch & 0x80; })) continue;
            if (name[0] == '?') name[0] = '_';
            EXPECT_TRUE(fls.count(c.prefix + name)) << name << " is not what The Sleuth Kit lists";
        }

        if (c.recovered.empty()) continue;
        const auto want = fixtures::Find(fixtures::Manifest(c.image), c.file);
        const Row* row = FindRow(listing, c.prefix + c.recovered);
        ASSERT_TRUE(want && row);
        FatChainSizes sizes =
            MakeFatChainSizes(row->size, static_cast<uint32_t>(drive.BytesPerCluster));
        FatRecoverRequest request{c.recovered.c_str(),
                                  "",
                                  static_cast<uint32_t>(row->data),
                                  static_cast<uint32_t>(row->size),
                                  damagedTable.get(),
                                  1,
                                  0};
        X_Array<uint32_t> list;
        ASSERT_TRUE(drive.FatBuildClusterChain(&request, &list, &sizes));
        const uintptr_t block = drive.FatRecoverFile(&request, &list, &sizes);
        ASSERT_NE(block, 0u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(block);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + row->size), *want->Content());
        std::free(reinterpret_cast<void*>(block));
    }
}

}  // namespace
