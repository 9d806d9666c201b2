// The two scan engines on one source tell the same story: the same finds
// with the same sizes (a find that would run past the end of the source
// ends with it) and the same lines in the message list on a disk with
// unreadable sectors, skipped or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "scan/ui/scan_window.h"
#include "tests/support/files.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scan/task_pipeline.h"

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

    Outcome SingleThreaded() {
        Outcome out;
        singlescantest::Window w(program);
        TTreeNode* command = w.AddCommand(w.AddPhysicalSource(kDrive), CMD_GENERIC_SCAN);
        EXPECT_TRUE(w.Scan(command, SCAN_FORMATS));
        TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_FORMATS);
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

    Outcome Multithreaded() {
        Outcome out;
        g_outcome = &out;
        g_finished = false;
        win32::SetProgramFolderOverride(program);
        {
            ZEMTA::TForm10 window(nullptr);
            ZEMTA::GenericScanContext& c = window.ScanContext;
            c.ScanType = SCAN_FORMATS;
            c.OnFinished = Finished;
            c.OnError = Error;
            c.OnInfo = Line;
            c.OnWarning = Line;
            c.OnFound = Found;
            c.ChooseFormats = ChooseAll;
            xdrivetest::PhysicalSource(window.ScanSource, kDrive);
            testsupport::HangGuard guard("a multithreaded scan", std::chrono::seconds(120));
            EXPECT_TRUE(ZEMTA::X_GenericScan(&window));
            EXPECT_TRUE(scantaskstest::ServeUntil([] { return g_finished; }));
            Application->ProcessMessages();
        }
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

}  // namespace
