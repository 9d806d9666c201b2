// The two scan engines on one source tell the same story: the same finds
// with the same sizes (a find that would run past the end of the source
// ends with it, an image's partial last sector included) and the same lines
// in the message list on a disk with unreadable sectors, skipped or not, and
// on an image that ends before its volume does, however far the volume
// claims to reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "layout/le.h"
#include "platform/win32/win32.h"
#include "scan/ui/scan_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scan/task_pipeline.h"
#include "tests/support/tools.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr uint64_t kDiskSectors = 4200;
constexpr uint8_t kDrive = 7;

// What one engine's scan left: its finds (start and size in bytes from the
// start of the source, in start order) and its lines.
struct Outcome {
    std::vector<std::pair<uint64_t, uint64_t>> finds;
    std::vector<std::string> lines;   // infos and warnings, in order
    std::vector<std::string> errors;  // error lines
};

// Both engines found the same at the same places, said the same, and
// reported no error.
void ExpectSameFindsAndLines(const Outcome& single, const Outcome& multi) {
    EXPECT_EQ(multi.finds, single.finds);
    EXPECT_EQ(multi.lines, single.lines);
    EXPECT_TRUE(single.errors.empty()) << single.errors.front();
    EXPECT_TRUE(multi.errors.empty()) << multi.errors.front();
}

// The multithreaded scan window's callbacks have no context of their own.
Outcome* g_outcome = nullptr;
bool g_finished = false;

void Line(const char* text) { g_outcome->lines.push_back(text); }
void Error(const char* text) { g_outcome->errors.push_back(text); }
void Finished() { g_finished = true; }
void Found(void*, ZEMTA::GenericScanContext*, const ZEMTA::FoundItemMsg* item) {
    g_outcome->finds.push_back({item->Position, item->Size});
}
bool ChooseAll(void*, TFormatStore* formats) {
    for (uint32_t i = 0; i < formats->Count; ++i) formats->Records[i].Selected = 1;
    return true;
}

class Engines : public scantaskstest::TaskTest {
protected:
    void SetUp() override {
        scantaskstest::TaskTest::SetUp();
        program = folder + "/program";
        std::filesystem::create_directories(program);
    }

    // A whole disk, physical drive 7, holding four formats: one far from
    // its end and one of each kind of size near it, and one more in its last
    // sectors, which do not fill a cluster of the multithreaded scan.
    void Disk(const std::vector<std::string>& damage, bool skip) {
        testsupport::Bytes disk(kDiskSectors * kSector, 0);
        const auto put = [&](uint64_t sector, const std::string& text) {
            std::memcpy(disk.data() + sector * kSector, text.data(), text.size());
        };
        put(17, "ALPHA!");
        put(4100, "ALPHA!");
        put(4150, "BETA?");
        // The size script reads its size, 1 MiB, at byte 8.
        put(4160, std::string("GAMMA#\0\0\0\0\x10\0", 12));
        put(4170, "DELTA%");
        put(4196, "DELTA%");
        const std::string path = folder + "/disk.img";
        testsupport::WriteBytes(path, disk);
        std::vector<std::string> map = {"PHYSICALDRIVE7=" + path};
        map.insert(map.end(), damage.begin(), damage.end());
        MapDevices(map);
        testdb::Builder db;
        db.Add({.name = "Alpha", .extension = ".alp", .signature = Text("ALPHA!"), .selected = 1});
        db.Add({.name = "Beta",
                .extension = ".bet",
                .signature = Text("BETA?"),
                .maxSize = 40000,
                .selected = 1});
        db.Add({.name = "Gamma",
                .extension = ".gam",
                .signature = Text("GAMMA#"),
                .sizeScript = "[8,D]",
                .selected = 1});
        db.Add({.name = "Delta",
                .extension = ".dlt",
                .signature = Text("DELTA%"),
                .maxSize = 1000,
                .selected = 1});
        db.WriteTo(program);
        std::ofstream(program + "/Settings.ini")
            << "[MAIN]\nCore.GenericScan.SkipOverBadSectors=" << (skip ? "true" : "false") << "\n";
    }

    static std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

    // The source of both engines' scans: physical drive 7, or this image.
    std::string image;
    uint32_t scanType = SCAN_FORMATS;

    Outcome SingleThreaded() {
        Outcome out;
        singlescantest::Window w(program);
        TTreeNode* source = image.empty() ? w.AddPhysicalSource(kDrive) : w.AddImageSource(image);
        TTreeNode* command =
            w.AddCommand(source, scanType == SCAN_FORMATS ? CMD_GENERIC_SCAN : scanType);
        // What the listing said when it loaded the source is not the scan's.
        EXPECT_NE(w.SlotOf(command), nullptr);
        if (refuseListing && w.SlotOf(command)) w.SlotOf(command)->Analysed = 0;
        w.infos.clear();
        w.reported.clear();
        {
            testsupport::HangGuard guard("a single-threaded scan", std::chrono::seconds(120));
            EXPECT_TRUE(w.Scan(command, scanType));
        }
        TGenericScanResult& store = *w.SlotOf(command)->Store(scanType);
        for (uint32_t hive = store.Tree.Root.FirstChild; hive;
             hive = store.Tree.Node(hive)->NextSibling)
            for (uint32_t f = store.Tree.Node(hive)->FirstChild; f;
                 f = store.Tree.Node(f)->NextSibling)
                out.finds.push_back({store.Tree.Node(f)->Start, store.Tree.Node(f)->Size});
        std::sort(out.finds.begin(), out.finds.end());
        out.lines = w.infos;
        out.errors = w.Failures();
        return out;
    }

    // What the main window tells the multithreaded scan of the source: that
    // the listing could not read its file system.
    bool ListingRefuses() {
        if (refuseListing) return true;
        singlescantest::Window w(program);
        TTreeNode* source = image.empty() ? w.AddPhysicalSource(kDrive) : w.AddImageSource(image);
        const VZPluginSlot* slot = w.SlotOf(source);
        return slot != nullptr && !slot->Analysed;
    }
    // The listing is taken to have refused the source's file system, as it
    // refuses a FAT it cannot read.
    bool refuseListing = false;

    Outcome Multithreaded() {
        const bool refused = ListingRefuses();
        Outcome out;
        g_outcome = &out;
        g_finished = false;
        win32::SetProgramFolderOverride(program);
        {
            ZEMTA::TForm10 window(nullptr);
            ZEMTA::GenericScanContext& c = window.ScanContext;
            c.ScanType = scanType;
            c.FileSystemUnreadable = refused ? 1 : 0;
            c.OnFinished = Finished;
            c.OnError = Error;
            c.OnInfo = Line;
            c.OnWarning = Line;
            c.OnFound = Found;
            c.ChooseFormats = ChooseAll;
            if (image.empty())
                xdrivetest::PhysicalSource(window.ScanSource, kDrive);
            else
                xdrivetest::ImageSource(window.ScanSource, image);
            zemtatest::ClearReports();
            testsupport::HangGuard guard("a multithreaded scan", std::chrono::seconds(120));
            EXPECT_TRUE(ZEMTA::X_GenericScan(&window));
            EXPECT_TRUE(scantaskstest::ServeUntil([] { return g_finished; }));
            Application->ProcessMessages();
        }
        // What the engine's objects report themselves is a red line of the
        // message list too.
        for (const std::string& error : zemtatest::Errors()) out.errors.push_back(error);
        win32::SetProgramFolderOverride("");
        g_outcome = nullptr;
        std::sort(out.finds.begin(), out.finds.end());
        return out;
    }

    std::string program;
};

TEST_F(Engines, TellTheSameStoryOfADamagedDisk) {
    const std::string crc = "(Data error (cyclic redundancy check))";
    struct Case {
        const char* what;
        std::vector<std::string> damage;
        bool skip;
        std::vector<std::string> lines, errors;
    } cases[] = {
        {"sound", {}, false, {"Scan complete: 6 found."}, {}},
        // The end and the setting that would have gone on, each on a line
        // that fits the message list.
        {"bad sectors, not skipped",
         {"PHYSICALDRIVE7.BadSectors=100-131"},
         false,
         {"To scan past unreadable sectors, turn on \"Skip over bad sectors\" on the Generic "
          "Scan page of Options."},
         {"Scan ended at sector 100 of 4200: the sector cannot be read " + crc +
          "; 1 found so far. The results are incomplete."}},
        {"bad sectors, skipped",
         {"PHYSICALDRIVE7.BadSectors=100-131,1000-1001,3000"},
         true,
         {"Sectors 100 to 131 cannot be read " + crc + "; the scan read them as zeros and went on.",
          "Sectors 1000 to 1001 cannot be read " + crc +
              "; the scan read them as zeros and went on.",
          "Sector 3000 cannot be read " + crc + "; the scan read it as zeros and went on.",
          "Scan complete: 6 found. Unreadable sectors were read as zeros (3 runs)."},
         {}},
    };
    // Far from the end a find keeps its size; near it, the default size, a
    // maximum and a size script are cut where the disk ends, and a smaller
    // maximum stays.
    const uint64_t end = kDiskSectors * kSector;
    const std::vector<std::pair<uint64_t, uint64_t>> all = {{17 * kSector, 2u << 20},
                                                            {4100 * kSector, end - 4100 * kSector},
                                                            {4150 * kSector, end - 4150 * kSector},
                                                            {4160 * kSector, end - 4160 * kSector},
                                                            {4170 * kSector, 1000},
                                                            {4196 * kSector, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk(c.damage, c.skip);
        const Outcome single = SingleThreaded();
        const Outcome multi = Multithreaded();
        EXPECT_EQ(single.finds, multi.finds);
        EXPECT_EQ(single.lines, multi.lines);
        EXPECT_EQ(single.errors, multi.errors);
        EXPECT_EQ(multi.lines, c.lines);
        EXPECT_EQ(multi.errors, c.errors);
        if (c.errors.empty())
            EXPECT_EQ(multi.finds, all);
        else
            EXPECT_EQ(multi.finds, decltype(all){all.front()});
    }
}

// A FAT volume of 4 MiB as mkfs.fat makes it, empty, with a format's
// signature at sector 8000 and the "." and ".." entries of a lost folder at
// sector 7000, both in free clusters; its format database and settings.
class ShortImage : public Engines {
protected:
    testsupport::Bytes MakeFat(const std::string& fat, int sectorsPerCluster) {
        image = folder + "/fat" + fat + ".img";
        std::filesystem::remove(image);
        EXPECT_EQ(testsupport::RunShell("mkfs.fat -C -F " + fat + " -s " +
                                        std::to_string(sectorsPerCluster) + " '" + image +
                                        "' 4096 >/dev/null"),
                  0);
        testsupport::Bytes bytes = testsupport::ReadBytes(image);
        EXPECT_EQ(bytes.size(), 4u << 20);
        if (bytes.size() != 4u << 20) return {};
        std::memcpy(bytes.data() + 8000 * kSector, "ALPHA!", 6);
        uint8_t* folderStart = bytes.data() + 7000 * kSector;
        folderStart[0] = folderStart[32] = folderStart[33] = '.';
        testdb::Builder db;
        db.Add({.name = "Alpha", .extension = ".alp", .signature = Text("ALPHA!"), .selected = 1});
        db.WriteTo(program);
        std::ofstream(program + "/Settings.ini") << "[MAIN]\n";
        return bytes;
    }
    static std::string ShortSourceLine(uint64_t volumeSectors, uint64_t sourceBytes) {
        return "The volume reaches " + std::to_string(volumeSectors * kSector) + " bytes (" +
               std::to_string(volumeSectors) +
               " sectors of 512 bytes), but the source ends after " + std::to_string(sourceBytes) +
               " bytes: files past its end cannot be recovered whole.";
    }
};

// A boot sector that claims a volume of 2^31 - 1 sectors on an image of 4
// MiB: neither engine reads past the image's end, however many free
// clusters the claim would give, and both end the advanced FAT, NTFS and
// generic scans with the same lines: the short source once, as a warning,
// and the end of a complete scan. The scan ends: a hang fails the test.
TEST_F(ShortImage, AHugeClaimIsReadOnlyAsFarAsTheImageGoes) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    constexpr uint32_t kClaim = 0x7FFFFFFF;
    const std::string shortSource = ShortSourceLine(kClaim, 4u << 20);
    const uint64_t alpha = 8000 * kSector, folderAt = 7000 * kSector;
    const struct {
        uint32_t type;
        std::vector<std::pair<uint64_t, uint64_t>> finds;
        const char* end;
    } scans[] = {
        {SCAN_FAT_FOLDERS, {{folderAt, 0}}, "Scan complete: 1 found."},
        {SCAN_NTFS_RECORDS, {}, "Scan complete: nothing found."},
        // The find ends where the image does.
        {SCAN_FORMATS, {{alpha, (4u << 20) - alpha}}, "Scan complete: 1 found."},
    };
    for (const auto& [fat, spc] : {std::pair<std::string, int>{"12", 4}, {"16", 1}}) {
        testsupport::Bytes bytes = MakeFat(fat, spc);
        ASSERT_FALSE(bytes.empty());
        // The 16-bit count gives way to the 32-bit one.
        testsupport::Put16(bytes, 19, 0);
        testsupport::Put32(bytes, 32, kClaim);
        testsupport::WriteBytes(image, bytes);
        for (const auto& scan : scans) {
            SCOPED_TRACE("FAT" + fat + ", scan type " + std::to_string(scan.type));
            scanType = scan.type;
            const Outcome single = SingleThreaded();
            const Outcome multi = Multithreaded();
            EXPECT_EQ(single.lines, (std::vector<std::string>{shortSource, scan.end}));
            EXPECT_EQ(multi.lines, single.lines);
            EXPECT_TRUE(single.errors.empty()) << single.errors.front();
            EXPECT_TRUE(multi.errors.empty()) << multi.errors.front();
            EXPECT_EQ(single.finds, scan.finds);
            EXPECT_EQ(multi.finds, scan.finds);
        }
    }
}

// An image cut 64 bytes into a sector: a find that runs to its end keeps
// those 64 bytes in both engines, as a listed file's recovery keeps them.
TEST_F(ShortImage, AFindKeepsThePartialLastSector) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    testsupport::Bytes bytes = MakeFat("16", 1);
    ASSERT_FALSE(bytes.empty());
    const uint64_t length = 8100 * kSector + 64;
    bytes.resize(length);
    testsupport::WriteBytes(image, bytes);
    const Outcome single = SingleThreaded();
    const Outcome multi = Multithreaded();
    const std::vector<std::pair<uint64_t, uint64_t>> finds = {
        {8000 * kSector, length - 8000 * kSector}};
    EXPECT_EQ(single.finds, finds);
    EXPECT_EQ(multi.finds, finds);
    EXPECT_EQ(single.lines,
              (std::vector<std::string>{ShortSourceLine(8192, length), "Scan complete: 1 found."}));
    EXPECT_EQ(multi.lines, single.lines);
    EXPECT_TRUE(single.errors.empty()) << single.errors.front();
    EXPECT_TRUE(multi.errors.empty()) << multi.errors.front();
}

// A start sector inside a free cluster of a FAT volume: both engines read
// that cluster from the start sector on, so a signature at that sector, or
// after it in the same cluster, is found, and one before it is not. Once the
// scans began with the next cluster and passed over such a find.
TEST_F(ShortImage, AStartInsideAClusterFindsWhatLiesFromIt) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    testsupport::Bytes bytes = MakeFat("12", 4);
    ASSERT_FALSE(bytes.empty());
    const uint64_t dataStart = testsupport::Get16(bytes, 14) +
                               bytes[16] * uint64_t(testsupport::Get16(bytes, 22)) +
                               testsupport::Get16(bytes, 17) * 32 / kSector;
    // The third sector of a free cluster, well before the one at 8000.
    const uint64_t mid = dataStart + (7000 - dataStart) / 4 * 4 + 2;
    std::memcpy(bytes.data() + mid * kSector, "ALPHA!", 6);
    testsupport::WriteBytes(image, bytes);
    const struct {
        uint64_t start;
        std::vector<uint64_t> sectors;  // of the finds
    } cases[] = {{mid - 1, {mid, 8000}}, {mid, {mid, 8000}}, {mid + 1, {8000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::ofstream(program + "/Settings.ini")
            << "[MAIN]\nCore.GenericScan.StartFrom=C" << c.start << "\n";
        const Outcome single = SingleThreaded();
        const Outcome multi = Multithreaded();
        ExpectSameFindsAndLines(single, multi);
        std::vector<uint64_t> sectors;
        for (const auto& find : multi.finds) sectors.push_back(find.first / kSector);
        EXPECT_EQ(sectors, c.sectors);
        ASSERT_FALSE(multi.lines.empty());
        EXPECT_TRUE(multi.lines.front().starts_with("The scan starts at sector " +
                                                    std::to_string(c.start) + " of 8192, "))
            << multi.lines.front();
    }
}

// A cut NTFS image: both engines' record scans say once, as a warning, that
// the source ends before its volume; neither writes an error of its own.
TEST_F(Engines, ACutNtfsVolumeIsToldOnceAsAWarning) {
    const auto volume = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(volume.has_value()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(volume->image));
    ASSERT_GT(bytes.size(), 2u << 20);
    const uint64_t volumeSectors = layout::Le64(bytes.data() + 40);
    const uint64_t cut = bytes.size() / 2;
    bytes.resize(cut);
    image = folder + "/cut.img";
    testsupport::WriteBytes(image, bytes);
    std::ofstream(program + "/Settings.ini") << "[MAIN]\n";
    scanType = SCAN_NTFS_RECORDS;
    const Outcome single = SingleThreaded();
    const Outcome multi = Multithreaded();
    ASSERT_EQ(single.lines.size(), 2u) << ::testing::PrintToString(single.lines);
    EXPECT_EQ(single.lines[0], "The volume reaches " + std::to_string(volumeSectors * kSector) +
                                   " bytes (" + std::to_string(volumeSectors) +
                                   " sectors of 512 bytes), but the source ends after " +
                                   std::to_string(cut) +
                                   " bytes: files past its end cannot be recovered whole.");
    EXPECT_TRUE(single.lines[1].starts_with("Scan complete: ")) << single.lines[1];
    EXPECT_EQ(multi.lines, single.lines);
    EXPECT_TRUE(single.errors.empty()) << single.errors.front();
    EXPECT_TRUE(multi.errors.empty()) << multi.errors.front();
    EXPECT_EQ(multi.finds, single.finds);
}

// A FAT volume the listing refused is read whole, from its boot sector on,
// by both engines: their folder searches find the live folders too, each at
// the sector The Sleuth Kit gives for it.
TEST_F(Engines, ARefusedFatVolumeIsReadWholeByBothEngines) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const auto volume = fixtures::FindVolume("fat16");
    ASSERT_TRUE(volume.has_value()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    image = fixtures::PathOf(volume->image);
    std::ofstream(program + "/Settings.ini") << "[MAIN]\n";
    refuseListing = true;
    scanType = SCAN_FAT_FOLDERS;
    const Outcome single = SingleThreaded();
    const Outcome multi = Multithreaded();
    ExpectSameFindsAndLines(single, multi);
    EXPECT_EQ(multi.lines,
              (std::vector<std::string>{
                  "The file system of this volume cannot be read, so the "
                  "scan reads the whole volume, not only its free space.",
                  "Scan complete: " + std::to_string(multi.finds.size()) + " found."}));
    const auto docs = fixtures::Find(fixtures::Manifest("fat16"), "docs");
    ASSERT_TRUE(docs);
    uint64_t sector = 0;
    bool next = false;
    for (const std::string& line :
         testsupport::CommandLines("istat -f fat16 '" + image + "' " + docs->inode)) {
        if (next) {
            sector = std::stoull(line);
            break;
        }
        next = line.rfind("Sectors:", 0) == 0;
    }
    ASSERT_GT(sector, 0u);
    const std::pair<uint64_t, uint64_t> find{sector * kSector, 0};
    EXPECT_TRUE(std::binary_search(multi.finds.begin(), multi.finds.end(), find)) << sector;
}

// "Start scan from" on a FAT volume, in either form: both engines read from
// the sector it names (a share: the first sector of the free cluster at that
// place of the list of free clusters, which the test counts from the volume's
// table), say so in the same line as the scan starts, find the lost folders
// that start at or after it, and refuse a start outside the volume or the
// list in the same words. A lost folder whose cluster starts before the
// start sector is not found; once the scan found nothing without a word.
TEST_F(Engines, AStartInsideAFatVolume) {
    const auto volume = fixtures::FindVolume("fat16");
    ASSERT_TRUE(volume.has_value()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    image = fixtures::PathOf(volume->image);
    scanType = SCAN_FAT_FOLDERS;
    const auto startAt = [&](const std::string& start) {
        std::ofstream(program + "/Settings.ini")
            << "[MAIN]\nCore.GenericScan.StartFrom=" << start << "\n";
    };
    startAt("C0");
    const Outcome all = SingleThreaded();
    // The deleted folders gonedir and gonedir/sub, in clusters of 2 sectors.
    ASSERT_EQ(all.finds.size(), 2u);
    const uint64_t first = all.finds[0].first / kSector, second = all.finds[1].first / kSector;
    ASSERT_GT(second, first + 1);

    // The free clusters by the volume's first table, as The Sleuth Kit
    // reads its layout: each one's first sector.
    const testsupport::Bytes bytes = testsupport::ReadBytes(image);
    ASSERT_GT(bytes.size(), 512u);
    ASSERT_EQ(testsupport::Get16(bytes, 11), kSector);
    const uint64_t spc = bytes[13], reserved = testsupport::Get16(bytes, 14);
    const uint64_t fats = bytes[16], rootSectors = testsupport::Get16(bytes, 17) * 32 / kSector;
    const uint64_t perFat = testsupport::Get16(bytes, 22);
    const uint64_t sectors = testsupport::Get16(bytes, 19) ? testsupport::Get16(bytes, 19)
                                                           : testsupport::Get32(bytes, 32);
    ASSERT_EQ(spc, 2u);
    ASSERT_EQ(bytes.size(), sectors * kSector);
    const uint64_t dataStart = reserved + fats * perFat + rootSectors;
    std::vector<uint64_t> free;
    for (uint64_t c = 2; c < 2 + (sectors - dataStart) / spc; ++c)
        if (testsupport::Get16(bytes, reserved * kSector + 2 * c) == 0)
            free.push_back(dataStart + (c - 2) * spc);
    ASSERT_GT(free.size(), 100u);
    const uint64_t n = free.size();

    const std::string key = "Core.GenericScan.StartFrom=";
    const std::string says =
        ", as \"Start scan from\" on the Generic Scan page of Options says "
        "(Settings.ini: ";
    const std::string notBefore = "); nothing before that sector is searched.";
    const auto fromSector = [&](uint64_t sector) {
        return "The scan starts at sector " + std::to_string(sector) + " of " +
               std::to_string(sectors) + says + key + "C" + std::to_string(sector) + notBefore;
    };
    const auto fromShare = [&](int percent) {
        const uint64_t index = n * uint64_t(percent) / 100;
        return "The scan starts at sector " + std::to_string(free[index]) + " of " +
               std::to_string(sectors) + ", after " + std::to_string(index) + " of the " +
               std::to_string(n) + " clusters it reads (" + std::to_string(percent) + " %)" + says +
               key + std::to_string(percent) + notBefore;
    };
    const std::string outside = "Settings.ini: " + key + "C" + std::to_string(sectors) +
                                " is outside C0 to C" + std::to_string(sectors - 1) +
                                "; the scan does not start.";
    const std::string notRead =
        "Scan ended after an error before it read the source; nothing found so far. The results "
        "are incomplete.";
    const struct {
        std::string start;
        uint64_t from;  // the sector from which finds are made
        std::vector<std::string> lines;
        std::vector<std::string> errors = {};
    } cases[] = {
        {"C0", 0, {}},
        {"C" + std::to_string(first), first, {fromSector(first)}},
        {"C" + std::to_string(first + 1), first + 1, {fromSector(first + 1)}},
        {"C" + std::to_string(second), second, {fromSector(second)}},
        {"C" + std::to_string(second + 1), second + 1, {fromSector(second + 1)}},
        {"1", free[n / 100], {fromShare(1)}},
        {"50", free[n / 2], {fromShare(50)}},
        {"100",
         sectors,
         {"The scan reads nothing: \"Start scan from\" on the Generic Scan page of Options "
          "starts it after the last of the " +
          std::to_string(n) + " clusters it reads (Settings.ini: " + key + "100)."}},
        {"C" + std::to_string(sectors),
         sectors,
         {outside},
         {"Start sector " + std::to_string(sectors) +
              " lies outside the source: the last sector a scan may start at is " +
              std::to_string(sectors - 1) + ".",
          notRead}},
        {"101",
         sectors,
         {"Settings.ini: " + key + "101 is outside 0 to 100; the scan does not start."},
         {"Cluster index is out of bounds. Current = " + std::to_string(n * 101 / 100) +
              ". Max = " + std::to_string(n) + " .",
          notRead}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        startAt(c.start);
        const Outcome single = SingleThreaded();
        const Outcome multi = Multithreaded();
        decltype(all.finds) expected;
        for (const auto& find : all.finds)
            if (find.first >= c.from * kSector) expected.push_back(find);
        EXPECT_EQ(single.finds, expected);
        EXPECT_EQ(multi.finds, expected);
        std::vector<std::string> lines = c.lines;
        if (c.errors.empty())
            lines.push_back(expected.empty()
                                ? "Scan complete: nothing found."
                                : "Scan complete: " + std::to_string(expected.size()) + " found.");
        EXPECT_EQ(single.lines, lines);
        EXPECT_EQ(multi.lines, lines);
        EXPECT_EQ(single.errors, c.errors);
        EXPECT_EQ(multi.errors, c.errors);
    }
}

// The clusters of $MFT, in order, as The Sleuth Kit's istat lists them.
std::vector<uint64_t> MftClusters(const std::string& image) {
    std::vector<uint64_t> clusters;
    bool in = false;
    for (const std::string& line : testsupport::CommandLines("istat -f ntfs '" + image + "' 0")) {
        if (line.rfind("Type:", 0) == 0) {
            in = line.rfind("Type: $DATA", 0) == 0;
            continue;
        }
        if (!in) continue;
        std::istringstream numbers(line);
        for (uint64_t n = 0; numbers >> n;) clusters.push_back(n);
    }
    return clusters;
}

// A damaged $MFT: the listing refuses the volume (or cannot tell its free
// space), and both engines' record searches and generic scans read the whole
// volume, say why in the same line, and find the same: the records of its
// files where The Sleuth Kit places them in the intact volume, with their
// sizes, and a signature in space that a file uses.
TEST_F(Engines, ADamagedMftIsReadWholeByBothEngines) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const auto volume = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(volume.has_value()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    const std::string intact = fixtures::PathOf(volume->image);
    const testsupport::Bytes original = testsupport::ReadBytes(intact);
    ASSERT_GT(original.size(), 1u << 20);
    const uint64_t bpc = uint64_t(testsupport::Get16(original, 11)) * original[13];
    const uint64_t mft = layout::Le64(original.data() + 0x30) * bpc;
    constexpr uint64_t kRecord = 1024;
    ASSERT_EQ(bpc, 4096u);
    const std::vector<uint64_t> mftClusters = MftClusters(intact);
    ASSERT_FALSE(mftClusters.empty());
    ASSERT_EQ(mftClusters.front() * bpc, mft);
    const auto recordAt = [&](uint64_t record) {
        const uint64_t byte = record * kRecord;
        return mftClusters.at(byte / bpc) * bpc + byte % bpc;
    };
    // Sector 2 belongs to $Boot: only a read of the whole volume sees it.
    constexpr uint64_t kSignatureAt = 2 * kSector;
    const auto mappingPairs = [&](const testsupport::Bytes& b) {
        uint64_t at = mft + testsupport::Get16(b, mft + 20);
        while (testsupport::Get32(b, at) != 0x80) at += testsupport::Get32(b, at + 4);
        return at + testsupport::Get16(b, at + 32);
    };
    const std::string fileSystem =
        "The file system of this volume cannot be read, so the scan reads the whole volume, not "
        "only its free space.";
    const std::string freeSpace =
        "Which clusters of this volume are free cannot be read, so the scan reads the whole "
        "volume.";
    const struct {
        const char* what;
        std::function<void(testsupport::Bytes&)> damage;
        uint32_t type;
        const std::string& line;
    } cases[] = {
        // A write of the record that stopped before its first sector.
        {"record 0 torn", [&](testsupport::Bytes& b) { std::memset(b.data() + mft, 0, kSector); },
         SCAN_NTFS_RECORDS, fileSystem},
        {"record 0 overwritten",
         [&](testsupport::Bytes& b) { std::memset(b.data() + mft, 0xE5, kRecord); },
         SCAN_NTFS_RECORDS, fileSystem},
        {"the runlist of $MFT damaged", [&](testsupport::Bytes& b) { b[mappingPairs(b)] = 0x0F; },
         SCAN_NTFS_RECORDS, fileSystem},
        {"the update sequence of record 0 past it",
         [&](testsupport::Bytes& b) { testsupport::Put16(b, mft + 4, 0xFFF0); }, SCAN_NTFS_RECORDS,
         fileSystem},
        {"$MFT past the volume",
         [&](testsupport::Bytes& b) {
             testsupport::Put64(b, 0x30, layout::Le64(b.data() + 40) / 8 + 1000);
         },
         SCAN_NTFS_RECORDS, fileSystem},
        // The listing reads the volume, but its $Bitmap (record 6) is torn.
        {"$Bitmap torn",
         [&](testsupport::Bytes& b) { std::memset(b.data() + recordAt(6), 0, kSector); },
         SCAN_NTFS_RECORDS, freeSpace},
        {"record 0 torn, Generic Scan",
         [&](testsupport::Bytes& b) { std::memset(b.data() + mft, 0, kSector); }, SCAN_FORMATS,
         fileSystem},
    };
    testdb::Builder db;
    db.Add({.name = "Alpha", .extension = ".alp", .signature = Text("ALPHA!"), .selected = 1});
    db.WriteTo(program);
    std::ofstream(program + "/Settings.ini") << "[MAIN]\n";
    const auto manifest = fixtures::Manifest("ntfs512");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Bytes bytes = original;
        std::memcpy(bytes.data() + kSignatureAt, "ALPHA!", 6);
        c.damage(bytes);
        image = folder + "/damaged.img";
        testsupport::WriteBytes(image, bytes);
        scanType = c.type;
        const Outcome single = SingleThreaded();
        const Outcome multi = Multithreaded();
        ExpectSameFindsAndLines(single, multi);
        const std::string found =
            "Scan complete: " + std::to_string(multi.finds.size()) + " found.";
        EXPECT_EQ(multi.lines, (std::vector<std::string>{c.line, found}));
        if (c.type == SCAN_FORMATS) {
            EXPECT_EQ(multi.finds, (decltype(multi.finds){{kSignatureAt, 2u << 20}}));
            continue;
        }
        // Live and deleted files alike, in $MFT's own clusters.
        for (const char* path : {"tiny.txt", "medium.bin", "gone.bin", "old.txt", "many/f0001.txt",
                                 "many/f3000.txt"}) {
            const auto entry = fixtures::Find(manifest, path);
            ASSERT_TRUE(entry) << path;
            const uint64_t record = std::stoull(entry->inode);
            const std::pair<uint64_t, uint64_t> find{recordAt(record), entry->size};
            EXPECT_TRUE(std::binary_search(multi.finds.begin(), multi.finds.end(), find))
                << path << " at " << find.first;
        }
    }
}

// "Start scan from" on a listed NTFS volume, whose bitmap tells its free
// clusters: both engines' record searches read the free clusters from the
// sector it names (a share: the first sector of the free cluster at that
// place of the list of free clusters, which the test counts from the
// volume's $Bitmap as The Sleuth Kit reads it), say so in the same line as
// the scan starts, and find the copy of a file record that lies there, not
// the one in a free cluster before it.
TEST_F(Engines, AStartInsideAnNtfsVolumesFreeSpace) {
    REQUIRE_TOOL("icat", "sleuthkit");
    const auto volume = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(volume.has_value()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    const std::string intact = fixtures::PathOf(volume->image);
    const std::string bitmapFile = folder + "/bitmap.bin";
    ASSERT_EQ(testsupport::RunShell("icat -f ntfs '" + intact + "' 6 > '" + bitmapFile + "'"), 0);
    const testsupport::Bytes bitmap = testsupport::ReadBytes(bitmapFile);
    testsupport::Bytes bytes = testsupport::ReadBytes(intact);
    ASSERT_EQ(testsupport::Get16(bytes, 11), kSector);
    const uint64_t spc = bytes[13], sectors = bytes.size() / kSector;
    const uint64_t clusters = layout::Le64(bytes.data() + 0x28) / spc;
    std::vector<uint64_t> free;
    for (uint64_t c = 0; c < clusters && c / 8 < bitmap.size(); ++c)
        if (!((bitmap[c / 8] >> (c % 8)) & 1)) free.push_back(c * spc);
    ASSERT_GT(free.size(), 100u);
    const uint64_t n = free.size();
    // A copy of tiny.txt's record in a free cluster a quarter into the list,
    // and one three quarters into it.
    const auto entry = fixtures::Find(fixtures::Manifest("ntfs512"), "tiny.txt");
    ASSERT_TRUE(entry && entry->Content());
    const std::vector<uint64_t> mftClusters = MftClusters(intact);
    ASSERT_FALSE(mftClusters.empty());
    const uint64_t record = std::stoull(entry->inode) * 1024;
    const uint64_t at = mftClusters.at(record / 4096) * 4096 + record % 4096;
    const uint64_t early = free[n / 4], late = free[3 * n / 4];
    for (uint64_t sector : {early, late})
        std::copy_n(bytes.begin() + long(at), 1024, bytes.begin() + long(sector * kSector));
    image = folder + "/copies.img";
    testsupport::WriteBytes(image, bytes);
    scanType = SCAN_NTFS_RECORDS;

    const std::string says =
        ", as \"Start scan from\" on the Generic Scan page of Options says (Settings.ini: "
        "Core.GenericScan.StartFrom=";
    const std::string notBefore = "); nothing before that sector is searched.";
    const struct {
        std::string start;
        std::string line;
    } cases[] = {
        {"C" + std::to_string(late), "The scan starts at sector " + std::to_string(late) + " of " +
                                         std::to_string(sectors) + says + "C" +
                                         std::to_string(late) + notBefore},
        {"50", "The scan starts at sector " + std::to_string(free[n / 2]) + " of " +
                   std::to_string(sectors) + ", after " + std::to_string(n / 2) + " of the " +
                   std::to_string(n) + " clusters it reads (50 %)" + says + "50" + notBefore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::ofstream(program + "/Settings.ini")
            << "[MAIN]\nCore.GenericScan.StartFrom=" << c.start << "\n";
        const Outcome single = SingleThreaded();
        const Outcome multi = Multithreaded();
        ExpectSameFindsAndLines(single, multi);
        EXPECT_EQ(single.finds, (std::vector<std::pair<uint64_t, uint64_t>>{
                                    {late * kSector, entry->Content()->size()}}));
        EXPECT_EQ(single.lines, (std::vector<std::string>{c.line, "Scan complete: 1 found."}));
    }
}

// A start sector inside a cluster of an NTFS volume read whole: both
// engines' record searches look at that cluster from the start sector on,
// so the record that begins there is found, with its size, and the one just
// before it in the same cluster is not.
TEST_F(Engines, ARecordSearchFromInsideACluster) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const auto volume = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(volume.has_value()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    const std::string intact = fixtures::PathOf(volume->image);
    testsupport::Bytes bytes = testsupport::ReadBytes(intact);
    ASSERT_GT(bytes.size(), 1u << 20);
    constexpr uint64_t kCluster = 4096, kRecord = 1024;
    ASSERT_EQ(uint64_t(testsupport::Get16(bytes, 11)) * bytes[13], kCluster);
    const std::vector<uint64_t> mftClusters = MftClusters(intact);
    ASSERT_FALSE(mftClusters.empty());
    const auto recordAt = [&](uint64_t record) {
        const uint64_t byte = record * kRecord;
        return mftClusters.at(byte / kCluster) * kCluster + byte % kCluster;
    };
    // A file whose record is the third of its cluster, after another file's.
    const auto manifest = fixtures::Manifest("ntfs512");
    std::optional<fixtures::Entry> file, before;
    for (int n = 1; n < 100 && !file; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "many/f%04d.txt", n);
        const auto entry = fixtures::Find(manifest, path);
        ASSERT_TRUE(entry) << path;
        if (std::stoull(entry->inode) % 4 == 2 && before &&
            std::stoull(before->inode) + 1 == std::stoull(entry->inode))
            file = entry;
        before = entry;
    }
    ASSERT_TRUE(file);
    const uint64_t record = std::stoull(file->inode);
    // The listing refuses the volume: a write of record 0 stopped before its
    // first sector. Both engines read it whole.
    std::memset(bytes.data() + mftClusters.front() * kCluster, 0, kSector);
    image = folder + "/damaged.img";
    testsupport::WriteBytes(image, bytes);
    const uint64_t start = recordAt(record) / kSector;
    std::ofstream(program + "/Settings.ini")
        << "[MAIN]\nCore.GenericScan.StartFrom=C" << start << "\n";
    scanType = SCAN_NTFS_RECORDS;
    const Outcome single = SingleThreaded();
    const Outcome multi = Multithreaded();
    ExpectSameFindsAndLines(single, multi);
    ASSERT_FALSE(multi.finds.empty());
    EXPECT_EQ(multi.finds.front(), (std::pair<uint64_t, uint64_t>{recordAt(record), file->size}));
    ASSERT_GE(multi.lines.size(), 2u);
    EXPECT_EQ(multi.lines[1], "The scan starts at sector " + std::to_string(start) + " of " +
                                  std::to_string(bytes.size() / kSector) +
                                  ", as \"Start scan from\" on the Generic Scan page of Options "
                                  "says (Settings.ini: Core.GenericScan.StartFrom=C" +
                                  std::to_string(start) +
                                  "); nothing before that sector is searched.");
}

// A record torn in the writing (its first sector, which holds its bytes in
// use and its file's 50 bytes, no longer ends with the update sequence
// number, and holds an older write) is found by both engines alike, where
// it lies and with the size it gives, as an intact one is: the tear is told
// when its find is recovered, and the listing keeps its file too.
TEST_F(Engines, ATornRecordIsFoundAlikeByBothEngines) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const auto volume = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(volume.has_value()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    const std::string intact = fixtures::PathOf(volume->image);
    testsupport::Bytes bytes = testsupport::ReadBytes(intact);
    const std::vector<uint64_t> mftClusters = MftClusters(intact);
    ASSERT_FALSE(mftClusters.empty());
    constexpr uint64_t kRecord = 1024, kCluster = 4096;
    const auto entry = fixtures::Find(fixtures::Manifest("ntfs512"), "tiny.txt");
    ASSERT_TRUE(entry && entry->Content());
    const uint64_t byte = std::stoull(entry->inode) * kRecord;
    const uint64_t at = mftClusters.at(byte / kCluster) * kCluster + byte % kCluster;
    const auto content = *entry->Content();
    const auto value = std::search(bytes.begin() + long(at), bytes.begin() + long(at + 510),
                                   content.begin(), content.end());
    ASSERT_NE(value, bytes.begin() + long(at + 510)) << "the value lies in the first sector";
    std::fill(value, value + long(content.size()), 'o');
    const uint16_t usn = testsupport::Get16(bytes, at + (testsupport::Get16(bytes, at + 4) & ~1u));
    testsupport::Put16(bytes, at + 510, uint16_t(usn ^ 0x5A));
    std::ofstream(program + "/Settings.ini") << "[MAIN]\n";
    scanType = SCAN_NTFS_RECORDS;
    refuseListing = true;  // both read every record of $MFT
    image = intact;
    const Outcome whole = SingleThreaded();
    image = folder + "/torn.img";
    testsupport::WriteBytes(image, bytes);
    const Outcome single = SingleThreaded();
    const Outcome multi = Multithreaded();
    ExpectSameFindsAndLines(single, multi);
    EXPECT_EQ(single.finds, whole.finds);
    const std::pair<uint64_t, uint64_t> find{at, content.size()};
    EXPECT_TRUE(std::binary_search(multi.finds.begin(), multi.finds.end(), find));
}

}  // namespace
