// The format search over a crafted disk: files of several formats placed at
// known sectors are found once each, with the start and the size their
// formats give, grouped by extension, listed again without a second read,
// and recovered byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/tavro/text/lang.h"
#include "platform/win32/devices.h"
#include "tests/scan/scan_setting_cases.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace singlescantest;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kSectors = 512;

using testsupport::Put32;

void PutText(std::vector<uint8_t>& b, size_t at, const std::string& t) {
    std::memcpy(&b[at], t.data(), t.size());
}

struct Placed {
    const char* row;  // the name the find gets
    uint64_t start, size;
};

class FormatScan : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testsupport::FreshFolderForThisTest();
        image = folder + "/disk.img";
        bytes.resize(static_cast<size_t>(kSectors) * kSector);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
        // Alpha: signature at the sector start, size in the u32 at offset 8.
        PlaceAlpha(10, 3000);
        PlaceAlpha(300, 700);
        // Beta: signature 4 bytes into the sector, fixed size 5000.
        PutText(bytes, 100 * kSector + 4,
                "\x89"
                "BBF");
        // Gamma: a check-up wants '!' after the signature; the one at 250 fails it.
        PutText(bytes, 200 * kSector, "GAMMA!");
        Put32(bytes, 200 * kSector + 8, 1234);
        PutText(bytes, 250 * kSector, "GAMMA?");
        Put32(bytes, 250 * kSector + 8, 1234);
        // Inside a sector a signature is no find.
        PutText(bytes, 400 * kSector + 40, "AAFMT!");
        testsupport::WriteBytes(image, bytes);

        testdb::Builder db;
        db.Add({.name = "Alpha file",
                .extension = ".AAF",
                .signature = Sig("AAFMT!"),
                .sizeScript = "[8,D]"});
        db.Add({.name = "Beta file",
                .extension = ".bbf",
                .signature = Sig("\x89"
                                 "BBF"),
                .offset = 4,
                .maxSize = 5000});
        db.Add({.name = "Gamma",
                .extension = ".BBF",
                .signature = Sig("GAMMA"),
                .sizeScript = "[8,D]",
                .checkUps = "[5,B] == 33"});
        db.Add({.name = "Unchosen", .extension = ".zzz", .signature = Sig("AAFMT")});
        db.WriteTo(folder);
        testsupport::MapDevices(folder, {"PHYSICALDRIVE0=" + image});
    }
    void TearDown() override {
        unsetenv("TROVEX_DEVICE_MAP");
        win32::ReloadDeviceMap();
    }
    void PlaceAlpha(uint32_t sector, uint32_t size) {
        PutText(bytes, static_cast<size_t>(sector) * kSector, "AAFMT!");
        Put32(bytes, static_cast<size_t>(sector) * kSector + 8, size);
    }
    static std::vector<uint8_t> Sig(const std::string& s) { return {s.begin(), s.end()}; }

    std::string folder, image;
    std::vector<uint8_t> bytes;
};

int g_chooserCalls = 0;
// Chooses every format but the last.
bool ChooseAllButLast(void*, TFormatStore* formats) {
    ++g_chooserCalls;
    for (uint32_t i = 0; i < formats->Count; ++i)
        formats->Records[i].Selected = i + 1 < formats->Count;
    return true;
}

TEST_F(FormatScan, FindsEachFileOnceAndRecoversItByteForByte) {
    Window w(folder);
    w.chooser = ChooseAllButLast;
    g_chooserCalls = 0;
    TTreeNode* disk = w.AddPhysicalSource(0);
    TTreeNode* command = w.AddCommand(disk, CMD_GENERIC_SCAN);
    ASSERT_TRUE(w.Scan(command, SCAN_FORMATS));
    EXPECT_EQ(w.workState.load(), 2u);
    EXPECT_EQ(g_chooserCalls, 1);
    EXPECT_EQ(w.ChildTexts(command),
              (std::vector<std::string>{"< Rescan >", ".aaf (2)", ".bbf (2)"}));

    const Placed placed[] = {{"Alpha file 0.AAF", 10 * kSector, 3000},
                             {"Beta file 1.bbf", 100 * kSector, 5000},
                             {"Gamma 2.BBF", 200 * kSector, 1234},
                             {"Alpha file 3.AAF", 300 * kSector, 700}};
    TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_FORMATS);
    EXPECT_EQ(store.Done, 1);
    const std::string dir = folder + "/out";
    for (TTreeNode* hive : {command->Item[1], command->Item[2]}) {
        w.files->Items->Clear();
        ASSERT_TRUE(w.Click(hive));
        for (const Placed& p : placed) {
            TListItem* row = w.RowNamed(p.row);
            if (!row) continue;
            const TFoundFile* find =
                store.Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row->Data)));
            ASSERT_NE(find, nullptr) << p.row;
            EXPECT_EQ(find->Start, p.start) << p.row;
            EXPECT_EQ(find->Size, p.size) << p.row;
            TFileExtractor extractor;
            extractor.Cache = &w.cache;
            extractor.DestinationFolder = dir.c_str();
            VZ_RecoverRequest request;
            request.SourceNode = hive;
            request.FileRow = row;
            EXPECT_NE(w.cache.RecoverFile(&extractor, &request), 0u) << p.row;
            const std::vector<uint8_t> want(bytes.begin() + static_cast<long>(p.start),
                                            bytes.begin() + static_cast<long>(p.start + p.size));
            EXPECT_EQ(testsupport::ReadBytes(dir + "/" + p.row), want) << p.row;
        }
    }
    // Every placed file is a row of exactly one folder, and nothing else was found.
    size_t finds = 0;
    for (uint32_t i = 1; i <= store.Tree.Count; ++i)
        finds += store.Tree.Node(i)->FirstChild == 0 && store.Find(i)->Size;
    EXPECT_EQ(finds, std::size(placed));
    for (const Placed& p : placed) EXPECT_TRUE(fs::exists(dir + "/" + p.row)) << p.row;
    EXPECT_EQ(w.Failures(), std::vector<std::string>{});
    EXPECT_TRUE(w.boxes.empty());
}

TEST_F(FormatScan, ASecondListingShowsTheStoredFoldersAndARescanReadsAgain) {
    Window w(folder);
    w.chooser = ChooseAllButLast;
    g_chooserCalls = 0;
    TTreeNode* disk = w.AddPhysicalSource(0);
    TTreeNode* command = w.AddCommand(disk, CMD_GENERIC_SCAN);
    ASSERT_TRUE(w.Scan(command, SCAN_FORMATS));
    TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_FORMATS);
    const uint32_t nodes = store.Tree.Count;

    // The dispatch empties the command node before each run.
    command->DeleteChildren();
    w.folderRows.clear();
    ASSERT_TRUE(w.Scan(command, SCAN_FORMATS));
    EXPECT_EQ(g_chooserCalls, 1) << "a listing of stored results shows no chooser";
    // The groups as the scan left them: the rescan node first, each group
    // with the count of its finds; the rows name the folders, as the scan's did.
    EXPECT_EQ(w.ChildTexts(command),
              (std::vector<std::string>{"< Rescan >", ".aaf (2)", ".bbf (2)"}));
    EXPECT_EQ(w.folderRows, (std::vector<std::string>{".aaf", ".bbf"}));
    EXPECT_EQ(w.status.ReListing, 1);
    EXPECT_EQ(store.Tree.Count, nodes);

    command->DeleteChildren();
    ASSERT_TRUE(w.Scan(command, SCAN_FORMATS, 1));
    EXPECT_EQ(g_chooserCalls, 2);
    EXPECT_EQ(store.Tree.Count, nodes) << "a rescan starts from an empty store";
    EXPECT_EQ(w.ChildTexts(command),
              (std::vector<std::string>{"< Rescan >", ".aaf (2)", ".bbf (2)"}));
}

TEST_F(FormatScan, ACancelledChooserLeavesTheCommandEmptyAndAsksAgainNextTime) {
    Window w(folder);
    w.chooser = [](void*, TFormatStore*) {
        ++g_chooserCalls;
        return false;
    };
    g_chooserCalls = 0;
    TTreeNode* disk = w.AddPhysicalSource(0);
    TTreeNode* command = w.AddCommand(disk, CMD_GENERIC_SCAN);
    EXPECT_TRUE(w.Scan(command, SCAN_FORMATS));
    EXPECT_TRUE(w.Scan(command, SCAN_FORMATS));
    EXPECT_EQ(g_chooserCalls, 2);
    EXPECT_EQ(command->Count, 0);
    EXPECT_EQ(w.workState.load(), 2u);
    EXPECT_EQ(w.SlotOf(command)->Store(SCAN_FORMATS)->Done, 0);
}

// A missing database ends the scan with the message that asks for a new
// installation; one whose files are there but cannot be used says so
// instead, and the line after it names the file and its fault, in the words
// the multithreaded scan uses. Nothing is read and nothing is added.
TEST_F(FormatScan, AnUnusableDatabaseIsRefused) {
    const std::string notFound =
        "TScanner::InitFormats => Formats not found. Please reinstall application.";
    const std::string notLoaded = "TScanner::InitFormats => The formats cannot be loaded.";
    struct Case {
        const char* what;
        void (*spoil)(const std::string& folder);
        const std::string& first;
        const char* cause;  // %1: the program folder
    };
    const Case cases[] = {
        {"table file cut short",
         [](const std::string& f) { fs::resize_file(f + "/vzfmt.dat", 1000); }, notLoaded,
         "The format database is damaged: vzfmt.dat has 1000 bytes instead of 72004."},
        {"reference outside the pool",
         [](const std::string& f) { fs::resize_file(f + "/vzstr.dat", 3); }, notLoaded,
         "The format database is damaged: record 0 of vzfmt.dat: its Name lies outside "
         "vzstr.dat."},
        {"count above the table",
         [](const std::string& f) {
             auto t = testsupport::ReadBytes(f + "/vzfmt.dat");
             testsupport::Put32(t, 0, 5000);
             testsupport::WriteBytes(f + "/vzfmt.dat", t);
         },
         notLoaded,
         "The format database is damaged: vzfmt.dat counts 5000 formats, more than 1000."},
        {"pool file missing", [](const std::string& f) { fs::remove(f + "/vzstr.dat"); }, notFound,
         "The format database is incomplete: %1/vzstr.dat is missing."},
    };
    for (const Case& c : cases) {
        SetUp();
        c.spoil(folder);
        Window w(folder);
        w.chooser = ChooseAllButLast;
        g_chooserCalls = 0;
        TTreeNode* disk = w.AddPhysicalSource(0);
        TTreeNode* command = w.AddCommand(disk, CMD_GENERIC_SCAN);
        EXPECT_TRUE(w.Scan(command, SCAN_FORMATS)) << c.what;
        EXPECT_EQ(w.Failures(), (std::vector<std::string>{c.first, LangFill(c.cause, {folder})}))
            << c.what;
        EXPECT_EQ(g_chooserCalls, 0) << c.what;
        EXPECT_EQ(command->Count, 0) << c.what;
        EXPECT_EQ(w.workState.load(), 2u) << c.what;
        EXPECT_EQ(w.SlotOf(command)->Store(SCAN_FORMATS)->Done, 0) << c.what;
    }
}

// Each scan setting, one row each (the multithreaded engine's test runs the
// same rows): the single-threaded scan says which setting it did not take as
// written and what it used, and finds what that value gives. A start past
// the end once found nothing without a word; a start outside the disk, or
// outside its clusters, is refused as the multithreaded scan refuses it. A
// percentage was once read as 0, and a start sector inside a buffer passed
// over the rest of that buffer.
TEST(SingleThreadedSettings, AValueOutOfRangeIsNamedAndReplacedByItsRule) {
    using namespace scansettingcases;
    const std::string folder = testsupport::FreshFolderForThisTest();
    const std::string image = folder + "/disk.img";
    std::vector<uint8_t> disk(kDiskSectors * kSector, 0);
    for (uint64_t sector : kFindSectors) PutText(disk, sector * kSector, kSignature);
    testsupport::WriteBytes(image, disk);
    testdb::Builder db;
    db.Add({.name = "Set",
            .extension = ".set",
            .signature = {kSignature, kSignature + sizeof kSignature - 1},
            .selected = 1});
    db.WriteTo(folder);
    testsupport::WriteText(folder + "/devices.ini", "[devices]\nPHYSICALDRIVE0=" + image + "\n");
    testsupport::ScopedDeviceMap map(folder + "/devices.ini");
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.settings);
        Window w(folder);
        w.WriteSettings(c.settings);
        w.chooser = [](void*, TFormatStore*) { return true; };
        TTreeNode* command = w.AddCommand(w.AddPhysicalSource(0), CMD_GENERIC_SCAN);
        ASSERT_TRUE(w.Scan(command, SCAN_FORMATS));
        std::vector<std::string> named;
        for (const std::string& line : w.infos)
            if (line.starts_with("Settings.ini:")) named.push_back(line);
        EXPECT_EQ(named, c.singleWarning.empty() ? std::vector<std::string>{}
                                                 : std::vector{c.singleWarning});
        std::vector<std::string> start;
        for (const std::string& line : w.infos)
            if (line.starts_with("The scan ")) start.push_back(line);
        EXPECT_EQ(start,
                  c.startLine.empty() ? std::vector<std::string>{} : std::vector{c.startLine});
        TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_FORMATS);
        if (!c.singleRefusal.empty()) {
            // The report, the setting, then the end of a scan that did not start.
            EXPECT_EQ(w.Failures(),
                      (std::vector<std::string>{c.singleRefusal,
                                                "Scan ended after an error before it read the "
                                                "source; nothing found so far. The results are "
                                                "incomplete."}));
            EXPECT_EQ(store.Tree.Root.FirstChild, 0u);
            continue;
        }
        std::vector<std::pair<uint64_t, uint64_t>> finds;
        for (uint32_t h = store.Tree.Root.FirstChild; h; h = store.Tree.Node(h)->NextSibling)
            for (uint32_t f = store.Tree.Node(h)->FirstChild; f;
                 f = store.Tree.Node(f)->NextSibling)
                finds.push_back({store.Tree.Node(f)->Start / kSector, store.Tree.Node(f)->Size});
        ASSERT_EQ(finds.size(), c.finds.size());
        for (size_t i = 0; i < finds.size(); ++i) EXPECT_EQ(finds[i].first, c.finds[i]);
        if (!finds.empty() && finds[0].first == 17) EXPECT_EQ(finds[0].second, c.sizeAt17);
    }
}

}  // namespace
