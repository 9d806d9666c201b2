// The multithreaded scan window driven as the main window drives it: its
// context filled with recording callbacks, X_GenericScan started over a
// crafted whole disk and over a fixture's free clusters, and the messages of
// the real pipeline served until the window reports the end of the scan.
#include "scan/ui/scan_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/tavro/text/lang.h"
#include "platform/vcl/mainthread.h"
#include "platform/win32/hooks.h"
#include "scan/tasks/finder_tasks.h"
#include "scan/tasks/format_search.h"
#include "scan/ui/format_chooser.h"
#include "tests/scan/scan_setting_cases.h"
#include "tests/support/bytes.h"
#include "tests/support/core/zemta_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scan/task_pipeline.h"

using namespace ZEMTA;
using testsupport::Bytes;

namespace {

namespace fs = std::filesystem;

// Bytes per sector of the crafted disk; sector indices become byte offsets through it, so the find
// at sector 17 is expected at byte 17 * 512 = 8704.
constexpr uint32_t kSector = 512;
// The drive number that Disk maps the image to (the map line "PHYSICALDRIVE7=...") and that
// GraphOfEachScanType expects on the reader's source.
constexpr uint8_t kDrive = 7;

// One find as the main window got it. key is compared with the format's index in the database (0
// for Alpha, 1 for Beta), and position is a byte offset on the source.
struct Seen {
    uintptr_t key;
    std::string name;
    uint64_t size, position;
};

// What the main window would receive. Callbacks without a context reach it
// through this one instance.
struct MainSide {
    // The pointer lives in a function-local static and is returned by reference, so SetUp can
    // point it at the fixture's side and TearDown can clear it. It must be set before a scan
    // starts, because the callbacks without an owner dereference it.
    static MainSide*& Current() {
        static MainSide* m = nullptr;
        return m;
    }
    // Finds in the order they were handed on; the tests compare this order with disk order.
    std::vector<Seen> finds;
    // The caption of sLabel3 at the moment each find arrived, before OnFound records it.
    std::vector<std::string> labelsBefore;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    std::vector<std::string> warnings;
    // The names of finished, error, info and warning callbacks in the order they came, so tests
    // can check the sequence as well as the texts.
    std::vector<std::string> events;
    // Counts OnIncomplete calls; each ending checked here gives 0 or 1.
    int incomplete = 0;
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    // The store handed to SetFormatTable; it stays null when set-up is refused before the formats
    // are loaded.
    X_FormatStore* table = nullptr;
    int chooserCalls = 0;
    // OnFound reads sLabel3 through this pointer, so it must be set again after side is replaced
    // by MainSide{}.
    TForm10* window = nullptr;
};

// Only records the event; ServeUntilFinished ends when "finished" is the last entry.
void OnFinished() { MainSide::Current()->events.push_back("finished"); }
// Each message callback stores its text and also logs the event name, which keeps the order of
// errors relative to infos and warnings.
void OnError(const char* text) {
    MainSide::Current()->errors.push_back(text);
    MainSide::Current()->events.push_back("error");
}
void OnInfo(const char* text) {
    MainSide::Current()->infos.push_back(text);
    MainSide::Current()->events.push_back("info");
}
void OnWarning(const char* text) {
    MainSide::Current()->warnings.push_back(text);
    MainSide::Current()->events.push_back("warning");
}
// The owner-taking callbacks cast back to MainSide; SetUp passes &side as every owner, so the
// pointer stays valid as long as the fixture lives.
void OnIncomplete(void* owner) { ++static_cast<MainSide*>(owner)->incomplete; }
// The label is read before the find is stored, so entry i shows the count displayed before find i.
// A null Name is stored as an empty string.
void OnFound(void* owner, GenericScanContext*, const FoundItemMsg* item) {
    auto* m = static_cast<MainSide*>(owner);
    m->labelsBefore.push_back(m->window->sLabel3->Caption.c_str());
    m->finds.push_back({item->Key, item->Name ? item->Name : "", item->Size, item->Position});
}
void SetFormatTable(void* owner, X_FormatStore* store) {
    static_cast<MainSide*>(owner)->table = store;
}
void OnProgress(void* owner, uint32_t position, uint32_t total) {
    static_cast<MainSide*>(owner)->progress.push_back({position, total});
}
// Stands in for the format chooser: it marks every record Selected and accepts. The
// cancelled-chooser test shows that a refusal makes X_GenericScan return false.
bool ChooseAll(void* owner, TFormatStore* store) {
    ++static_cast<MainSide*>(owner)->chooserCalls;
    for (uint32_t i = 0; i < store->Count; ++i) store->Records[i].Selected = 1;
    return true;
}

// Each test gets its own program folder with a Settings.ini, a fresh scan window and a context
// wired to one MainSide. folder and the device-map helpers come from TaskTest.
class ScanWindowTest : public scantaskstest::TaskTest {
protected:
    // The base SetUp runs first because program is built from its folder. Settings("") leaves only
    // an empty [MAIN] section, so a test starts from defaults unless it writes its own settings.
    void SetUp() override {
        scantaskstest::TaskTest::SetUp();
        program = folder + "/program";
        fs::create_directories(program);
        win32::SetProgramFolderOverride(program);
        Settings("");
        window = std::make_unique<TForm10>(nullptr);
        side.window = window.get();
        MainSide::Current() = &side;
        // Every callback slot of the context is filled here. The scan reports only through these
        // slots, so anything the window tells the main window lands in side.
        GenericScanContext& c = window->ScanContext;
        c.OnFinished = OnFinished;
        c.OnError = OnError;
        c.OnInfo = OnInfo;
        c.OnWarning = OnWarning;
        c.OnIncomplete = OnIncomplete;
        // side is a fixture member, so its address never changes. Tests that reset it with
        // MainSide{} keep these owner pointers valid.
        c.OnIncompleteOwner = &side;
        c.OnFound = OnFound;
        c.OnFoundOwner = &side;
        c.SetFormatTable = SetFormatTable;
        c.SetFormatTableOwner = &side;
        c.ChooseFormats = ChooseAll;
        c.ChooseFormatsOwner = &side;
        c.OnProgress = OnProgress;
        c.OnProgressOwner = &side;
    }
    // The window goes first, while side and the Current pointer still exist, so callbacks raised
    // as its threads end still reach live data. The dialog script and the folder override are
    // cleared after that.
    void TearDown() override {
        window.reset();
        MainSide::Current() = nullptr;
        vcl::DialogScript::Clear();
        win32::SetProgramFolderOverride("");
        scantaskstest::TaskTest::TearDown();
    }
    void Settings(const std::string& lines) {
        // The temporary stream truncates the file on each call, so a call replaces all earlier
        // settings rather than adding to them.
        std::ofstream(program + "/Settings.ini") << "[MAIN]\n" << lines;
    }
    // A whole disk with the given sectors filled, as physical drive 7.
    // `damage`: more lines of the device map (bad and slow sectors).
    void Disk(const std::vector<std::pair<uint64_t, std::string>>& sectors, uint64_t count = 4200,
              const std::vector<std::string>& damage = {}) {
        // The image starts zero-filled and each text is copied to the start of its sector; for
        // example, {64, "BETA?"} writes 5 bytes at offset 32768.
        Bytes disk(count * kSector, 0);
        for (const auto& [s, text] : sectors)
            std::memcpy(disk.data() + s * kSector, text.data(), text.size());
        const std::string path = folder + "/disk.img";
        testsupport::WriteBytes(path, disk);
        // The first map line binds drive 7 to the image. The damage lines, such as
        // "PHYSICALDRIVE7.BadSectors=100-131", follow it.
        std::vector<std::string> map = {"PHYSICALDRIVE7=" + path};
        map.insert(map.end(), damage.begin(), damage.end());
        MapDevices(map);
        // The source is chosen only after the map is written, so it opens the freshly mapped
        // image.
        xdrivetest::PhysicalSource(window->ScanSource, kDrive);
    }
    // Serves messages until `done` holds; a hang fails the test.
    template <class P>
    void ServeUntil(P done) {
        // After two minutes the loop records a failure, stops the task manager and returns, so the
        // test reaches its expectations instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            Application->ProcessMessages();
            // The 1 ms sleep keeps the loop from spinning flat out while the worker threads run.
            Sleep(1);
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the scan did not end";
                window->TaskManager.Stop();
                return;
            }
        }
    }
    void ServeUntilFinished() {
        // The extra ProcessMessages after the end handles messages that were posted alongside the
        // finish.
        ServeUntil([&] { return !side.events.empty() && side.events.back() == "finished"; });
        Application->ProcessMessages();
    }
    int Finished() const {
        // Tests expect exactly 1 after a normal end and 0 while a pause holds it back or after the
        // window is destroyed.
        return int(std::count(side.events.begin(), side.events.end(), "finished"));
    }
    // Two formats at known sectors of the crafted disk.
    void TwoFormats(const std::vector<uint64_t>& alphas = {17, 300, 2049},
                    const std::vector<std::string>& damage = {}) {
        // Alpha is added first and gets key 0 with size 5000; Beta gets key 1 with size 700.
        // ExpectTwoFormatFinds relies on exactly these values.
        testdb::Builder db;
        db.Add({.name = "Alpha",
                .extension = ".alp",
                .signature = {'A', 'L', 'P', 'H', 'A', '!'},
                .maxSize = 5000});
        db.Add({.name = "Beta",
                .extension = ".bet",
                .signature = {'B', 'E', 'T', 'A', '?'},
                .maxSize = 700});
        db.WriteTo(program);
        // Beta is always at sectors 64, 65 and 4100, and Alpha is at the given sectors. All of
        // them lie below the 4200-sector disk end.
        std::vector<std::pair<uint64_t, std::string>> sectors = {
            {64, "BETA?"}, {65, "BETA?"}, {4100, "BETA?"}};
        for (uint64_t a : alphas) sectors.push_back({a, "ALPHA!"});
        Disk(sectors, 4200, damage);
        // Type 4 builds X_FORMAT_SEARCH finders, as GraphOfEachScanType shows.
        window->ScanContext.ScanType = 4;
    }
    void ExpectTwoFormatFinds() {
        // The finds are listed in disk order. Each size equals its format's maxSize, and each name
        // is left unchecked. The default alphas interleave with Beta's sectors, so the order check
        // proves the finds are merged by position.
        const Seen expected[] = {{0, "", 5000, 17 * kSector},   {1, "", 700, 64 * kSector},
                                 {1, "", 700, 65 * kSector},    {0, "", 5000, 300 * kSector},
                                 {0, "", 5000, 2049 * kSector}, {1, "", 700, 4100 * kSector}};
        // ASSERT stops here if the count is wrong, so the loop below never indexes past either
        // array.
        ASSERT_EQ(side.finds.size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(side.finds[i].key, expected[i].key);
            EXPECT_EQ(side.finds[i].size, expected[i].size);
            EXPECT_EQ(side.finds[i].position, expected[i].position);
        }
    }
    // The scan is over and nothing of it is left.
    void ExpectClosed() {
        // Each check here is on window state that a scan sets and its end resets: hidden window,
        // no tasks, nothing started, empty label, Close caption, bar at 0, formats unloaded.
        EXPECT_EQ(Finished(), 1);
        EXPECT_FALSE(window->Visible);
        EXPECT_EQ(window->TaskManager.TaskCount(), 0u);
        EXPECT_EQ(window->TaskManager.Started, 0);
        EXPECT_EQ(window->sLabel3->Caption, "");
        EXPECT_EQ(window->sButton1->Caption, "Close");
        EXPECT_EQ(window->sProgressBar1->Position, 0);
        EXPECT_EQ(window->FormatStore.Count, 0u);
    }
    // Keeps only the reports of statistics kind; the error test expects one per run when
    // ShowThreadStats is on and none when it is off.
    std::vector<std::string> Statistics() {
        std::vector<std::string> out;
        for (const auto& r : zemtatest::Reports())
            if (r.kind == kReportStatistics) out.push_back(r.text);
        return out;
    }

    std::string program;
    MainSide side;
    // The window is held by a unique_ptr so that ClosingOrDestroyingARunningWindowEndsItsThreads
    // can destroy it in the middle of a scan.
    std::unique_ptr<TForm10> window;
};

TEST_F(ScanWindowTest, FormatScanHandsEachFindOnceAndClosesAtTheEnd) {
    TwoFormats();
    // X_GenericScan returns as soon as the tasks are started; the window state is checked here
    // before any message is served.
    ASSERT_TRUE(X_GenericScan(window.get()));
    EXPECT_TRUE(window->Visible);
    EXPECT_EQ(window->sButton1->Caption, "Stop");
    EXPECT_EQ(side.table, &window->FormatStore);
    EXPECT_EQ(side.chooserCalls, 1);
    // The graph test's counting gives one reader plus one finder for these two tasks.
    ASSERT_EQ(window->TaskManager.TaskCount(), 2u);
    ServeUntilFinished();
    ExpectTwoFormatFinds();
    // The count shown before each find is handed on.
    for (size_t i = 0; i < side.labelsBefore.size(); ++i)
        EXPECT_EQ(side.labelsBefore[i], i == 0 ? "" : "Found " + std::to_string(i));
    EXPECT_EQ(window->ItemsFound, 6u);
    // The streamed message is evaluated only when the expectation fails, that is, when errors is
    // non-empty, so front() is safe here.
    EXPECT_TRUE(side.errors.empty()) << side.errors.front();
    // A scan that read its whole source says so, with its count.
    EXPECT_EQ(side.infos, std::vector<std::string>{"Scan complete: 6 found."});
    EXPECT_EQ(side.incomplete, 0);
    ExpectClosed();
}

TEST_F(ScanWindowTest, FindsHeldBackDuringAPauseArriveAfterResume) {
    TwoFormats();
    ASSERT_TRUE(X_GenericScan(window.get()));
    // The pause is set before any message is served. Finds posted by the tasks are held by the
    // window instead of reaching OnFound.
    window->Pause();
    // The whole scan runs while paused: nothing reaches the main window and
    // the end waits for the held finds.
    ServeUntil(
        [&] { return window->TaskManager.FinishedCount == window->TaskManager.TaskCount(); });
    Application->ProcessMessages();
    EXPECT_TRUE(side.finds.empty());
    EXPECT_EQ(window->HeldFinds(), 6u);
    EXPECT_EQ(window->ContinueByte.load(), 1);
    EXPECT_EQ(Finished(), 0);
    EXPECT_TRUE(side.errors.empty()) << side.errors.front();
    // The static resume entry takes the window as its argument; after it, the six held finds
    // arrive in disk order and the scan finishes once.
    TForm10::ResumeCallback(window.get());
    ServeUntilFinished();
    ExpectTwoFormatFinds();
    ExpectClosed();
}

TEST_F(ScanWindowTest, StopDuringAPauseEndsTheTasksAndKeepsTheHeldFinds) {
    TwoFormats();
    ASSERT_TRUE(X_GenericScan(window.get()));
    window->Pause();
    // Waiting for one held find makes sure the stop comes mid-scan with something already held.
    ServeUntil([&] { return window->HeldFinds() >= 1; });
    // While a scan runs, sButton1 is the Stop button; its caption was checked as "Stop" in the
    // first test.
    window->sButton1->Click();
    ServeUntil(
        [&] { return window->TaskManager.FinishedCount == window->TaskManager.TaskCount(); });
    Application->ProcessMessages();
    EXPECT_EQ(Finished(), 0);
    const size_t held = window->HeldFinds();
    EXPECT_GE(held, 1u);
    // Resuming after the stop delivers exactly the held finds, no more and no fewer, and only then
    // finishes.
    window->Resume();
    ServeUntilFinished();
    EXPECT_EQ(side.finds.size(), held);
    ExpectClosed();
}

TEST_F(ScanWindowTest, TaskErrorStopsTheScanLogsItAndWhereItEndedThenFinishes) {
    // A text search has no finder: the reader gives up on its readers.
    for (uint8_t stats : {0, 1}) {
        SCOPED_TRACE(int(stats));
        side = MainSide{};
        side.window = window.get();
        zemtatest::ClearReports();
        Disk({});
        // Type 5 builds a reader with no finder, as the graph test's {5, 1, nullptr} row shows, so
        // only one task exists.
        window->ScanContext.ScanType = 5;
        window->ShowThreadStats = stats;
        ASSERT_TRUE(X_GenericScan(window.get()));
        EXPECT_EQ(window->TaskManager.TaskCount(), 1u);
        ServeUntilFinished();
        EXPECT_EQ(side.errors,
                  (std::vector<std::string>{
                      "\"Free_Clusters_Reader\" task is waiting for readers ...",
                      "Scan ended after an error at sector 0 of 4200; nothing found so far. The "
                      "results are incomplete."}));
        EXPECT_TRUE(side.infos.empty()) << side.infos.front();
        // The task's own error comes first, then the ending line, then the finish.
        EXPECT_EQ(side.events, (std::vector<std::string>{"error", "error", "finished"}));
        EXPECT_EQ(side.incomplete, 1);
        // The ShowThreadStats value is passed to the task manager's first flag, and the statistics
        // reports follow it: one when set, none when not.
        EXPECT_EQ(window->TaskManager.StatsFlags[0], stats);
        EXPECT_EQ(Statistics().size(), size_t(stats));
        ExpectClosed();
    }
}

TEST_F(ScanWindowTest, StopEndsEveryTaskAndFinishesOnce) {
    // The sector holds a minimal FAT boot sector: the 0xEB jump byte, "FAT16" at offset 54 and the
    // 0x55 0xAA signature at bytes 510 and 511. It is placed at sectors 5, 8, ..., 4199, which is
    // 1399 copies.
    std::vector<std::pair<uint64_t, std::string>> boots;
    Bytes boot(kSector, 0);
    boot[0] = 0xEB;
    std::memcpy(boot.data() + 54, "FAT16", 5);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    for (uint64_t s = 5; s < 4200; s += 3)
        boots.push_back({s, std::string(boot.begin(), boot.end())});
    Disk(boots);
    // Type 6 builds eight X_PARTITION_SEARCH finders.
    window->ScanContext.ScanType = 6;
    ASSERT_TRUE(X_GenericScan(window.get()));
    // The stop should come after a few finds, but the second condition releases the wait if the
    // scan ended or reported first.
    ServeUntil([&] { return side.finds.size() >= 5 || !side.events.empty(); });
    window->sButton1->Click();
    ServeUntilFinished();
    // Fewer finds than boot sectors shows the stop cut the scan short, and the set shows that no
    // position was handed on twice.
    EXPECT_LT(side.finds.size(), boots.size());
    std::set<uint64_t> positions;
    for (const Seen& f : side.finds) EXPECT_TRUE(positions.insert(f.position).second) << f.position;
    EXPECT_TRUE(side.errors.empty()) << side.errors.front();
    ASSERT_EQ(side.infos.size(), 1u);
    // rfind with position 0 is a prefix test; the sector number in the middle varies from run to
    // run.
    EXPECT_EQ(side.infos[0].rfind("Scan stopped by the user at sector ", 0), 0u) << side.infos[0];
    EXPECT_TRUE(side.infos[0].ends_with(" so far. The results are incomplete.")) << side.infos[0];
    EXPECT_EQ(side.incomplete, 1);
    ExpectClosed();
}

TEST_F(ScanWindowTest, ClosingOrDestroyingARunningWindowEndsItsThreads) {
    std::vector<std::pair<uint64_t, std::string>> boots;
    Bytes boot(kSector, 0);
    boot[0] = 0xEB;
    std::memcpy(boot.data() + 54, "FAT16", 5);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    for (uint64_t s = 5; s < 4200; s += 3)
        boots.push_back({s, std::string(boot.begin(), boot.end())});
    Disk(boots);
    window->ScanContext.ScanType = 6;
    ASSERT_TRUE(X_GenericScan(window.get()));
    ServeUntil([&] { return !side.finds.empty(); });
    // Close on a running window stops the scan and still yields exactly one finish.
    window->Close();
    ServeUntilFinished();
    ExpectClosed();
    // A second scan, then the window goes while it runs.
    side = MainSide{};
    side.window = window.get();
    ASSERT_TRUE(X_GenericScan(window.get()));
    ServeUntil([&] { return !side.finds.empty(); });
    // Destroying the window mid-scan ends its threads without any OnFinished call, so Finished
    // stays 0.
    window.reset();
    EXPECT_EQ(Finished(), 0);
}

TEST_F(ScanWindowTest, ProgressMovesTheBarAndReachesTheMainWindowWhenAsked) {
    // The scan's own messages wait in the queue while these are handled.
    TwoFormats();
    ASSERT_TRUE(X_GenericScan(window.get()));
    for (uint8_t estimated : {0, 1}) {
        SCOPED_TRACE(int(estimated));
        side.progress.clear();
        window->ScanContext.ShowEstimated = estimated;
        // wParam 7 and lParam 20 set the bar to position 7 of 20. They are passed on to OnProgress
        // only when ShowEstimated is 1, so the count is 0 and then 1.
        TMessage m{WM_TASK_PROGRESS, 7, 20, 0};
        ASSERT_TRUE(window->Dispatch(m));
        EXPECT_EQ(window->sProgressBar1->Max, 20);
        EXPECT_EQ(window->sProgressBar1->Position, 7);
        EXPECT_EQ(side.progress.size(), size_t(estimated));
    }
    ServeUntilFinished();
    // A tick posted just before the end does not bring the time estimate
    // back once the main window has cleared it.
    side.progress.clear();
    // After the end the handler neither moves the bar nor forwards the tick.
    TMessage late{WM_TASK_PROGRESS, 5, 10, 0};
    window->Dispatch(late);
    EXPECT_TRUE(side.progress.empty());
    EXPECT_EQ(window->sProgressBar1->Position, 0);
    // WM_USER + 1 has no handler of its own.
    const size_t events = side.events.size();
    TMessage unused{WM_USER + 1, 1, 2, 0};
    // Dispatch returns false for a message with no handler, and no callback runs.
    EXPECT_FALSE(window->Dispatch(unused));
    EXPECT_EQ(side.events.size(), events);
}

TEST_F(ScanWindowTest, StatusMessageShowsTheSharedText) {
    // The text is shared through StatusText; the message carries no payload, and its handler reads
    // the shared text.
    X_Task::StoreStatusText(&window->StatusText, UnicodeString(u"Reading ..."));
    TMessage m{WM_TASK_STATUS, 0, 0, 0};
    ASSERT_TRUE(window->Dispatch(m));
    EXPECT_EQ(window->sLabel1->Caption, "Reading ...");
}

// The deleted files of a FAT fixture lie in free clusters: a format search
// finds each at the first sector The Sleuth Kit gives for it.
TEST_F(ScanWindowTest, FreeClustersOfAFixture) {
    ASSERT_FALSE(fixtures::Dir().empty())
        << "TROVEX_FIXTURES is not set: the disk images are missing";
    auto volume = fixtures::FindVolume("fat16");
    ASSERT_TRUE(volume);
    const auto manifest = fixtures::Manifest("fat16");
    struct Deleted {
        std::string path, signature;
    };
    // Each deleted file's database record is named after its path and gets index i as its key,
    // with the file's size from the manifest as its maximum.
    const Deleted files[] = {{"_one.txt", "gone:0000000001:"},
                             {"docs/_emoved.txt", "removed:0000000001:"}};
    testdb::Builder db;
    std::vector<Seen> expected;
    for (size_t i = 0; i < std::size(files); ++i) {
        auto entry = fixtures::Find(manifest, files[i].path);
        ASSERT_TRUE(entry && entry->deleted) << files[i].path;
        db.Add({.name = files[i].path,
                .signature =
                    std::vector<uint8_t>(files[i].signature.begin(), files[i].signature.end()),
                .maxSize = int32_t(entry->size)});
        // istat from The Sleuth Kit prints the inode's details. The loop takes the first number on
        // the line after the "Sectors:" header.
        const std::string cmd = "istat '" + fixtures::PathOf(volume->image) + "' " + entry->inode;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[512];
        bool sectors = false;
        uint64_t first = 0;
        while (std::fgets(line, sizeof line, p)) {
            // This check comes before the header test, so the header line itself is never parsed,
            // and first stays fixed once set. A first sector of 0 counts as not found.
            if (sectors && first == 0) first = std::strtoull(line, nullptr, 10);
            if (std::strncmp(line, "Sectors:", 8) == 0) sectors = true;
        }
        // A non-zero exit of the pipe, such as when istat is missing, fails here with the command
        // shown.
        ASSERT_EQ(pclose(p), 0) << cmd << " failed (is sleuthkit installed?)";
        ASSERT_NE(first, 0u);
        // The expected offset is the first sector times the volume's sector size; for example,
        // sector 600 on a 512-byte volume gives 307200.
        expected.push_back({i, "", entry->size, first * volume->sectorSize});
    }
    db.WriteTo(program);
    xdrivetest::ImageSource(window->ScanSource, fixtures::PathOf(volume->image),
                            volume->startSector);
    window->ScanContext.ScanType = 4;
    ASSERT_TRUE(X_GenericScan(window.get()));
    ServeUntilFinished();
    // The finds arrive in disk order, so the expected list is sorted by position before the
    // comparison, while each key still names its file.
    std::sort(expected.begin(), expected.end(),
              [](auto& a, auto& b) { return a.position < b.position; });
    ASSERT_EQ(side.finds.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(side.finds[i].key, expected[i].key);
        EXPECT_EQ(side.finds[i].position, expected[i].position);
        EXPECT_EQ(side.finds[i].size, expected[i].size);
    }
    EXPECT_TRUE(side.errors.empty()) << side.errors.front();
    ExpectClosed();
}

// The set-up: a damaged or incomplete format database is refused before any
// task or chooser, with the one line the main window shows.
TEST_F(ScanWindowTest, DamagedFormatDatabaseIsRefused) {
    // writePool is false only for the case whose vzstr.dat must not exist at all.
    struct Case {
        const char* what;
        std::function<void(testdb::Builder&)> damage;
        const char* cause;
        bool writePool = true;
    };
    // The cause is the line the single-threaded scan gives for the same
    // damage (%1: the program folder).
    const Case cases[] = {
        {"no pool file", [](testdb::Builder&) {},
         "The format database is incomplete: %1/vzstr.dat is missing.", false},
        {"empty pool", [](testdb::Builder& b) { b.SetCount(0).Pool().clear(); },
         "The format database is damaged: %1/vzstr.dat is empty."},
        {"count past the slots", [](testdb::Builder& b) { b.SetCount(1001); },
         "The format database is damaged: vzfmt.dat counts 1001 formats, more than 1000."},
        {"name outside the pool", [](testdb::Builder& b) { b.SetRef(0, testdb::kName, 5000, 4); },
         "The format database is damaged: record 0 of vzfmt.dat: its Name lies outside "
         "vzstr.dat."},
        {"short table", [](testdb::Builder& b) { b.Table().resize(testdb::kTableSize - 1); },
         "The format database is damaged: vzfmt.dat has 72003 bytes instead of 72004."},
    };
    Disk({});
    window->ScanContext.ScanType = 4;
    // Both files are removed first so that no file from an earlier case is left behind, then
    // rebuilt from one record and damaged as the case says.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        side = MainSide{};
        side.window = window.get();
        fs::remove(program + "/vzfmt.dat");
        fs::remove(program + "/vzstr.dat");
        testdb::Builder db;
        db.Add({.name = "Alpha", .signature = {'A'}});
        c.damage(db);
        testsupport::WriteBytes(program + "/vzfmt.dat", db.Table());
        if (c.writePool) testsupport::WriteBytes(program + "/vzstr.dat", db.Pool());
        // Set-up is refused before the chooser, the format table or any task, and the window stays
        // hidden.
        EXPECT_FALSE(X_GenericScan(window.get()));
        EXPECT_EQ(side.errors, (std::vector<std::string>{"X_GenericScan => Can't load formats",
                                                         LangFill(c.cause, {program})}));
        EXPECT_EQ(side.chooserCalls, 0);
        EXPECT_EQ(side.table, nullptr);
        EXPECT_EQ(window->TaskManager.TaskCount(), 0u);
        EXPECT_FALSE(window->Visible);
    }
}

// The set-up makes the program folder the current one and opens the database
// as the engine opens its files: a file that cannot be opened is reported by
// the file itself, with its dump, before the one line of the main window.
TEST_F(ScanWindowTest, AMissingPoolIsReportedByTheEngineFileFirst) {
    // Only vzstr.dat is missing; vzfmt.dat is valid, so the failure comes from opening the pool.
    Disk({});
    window->ScanContext.ScanType = 4;
    testdb::Builder db;
    db.Add({.name = "Alpha", .signature = {'A'}});
    testsupport::WriteBytes(program + "/vzfmt.dat", db.Table());
    fs::remove(program + "/vzstr.dat");
    zemtatest::ClearReports();
    EXPECT_FALSE(X_GenericScan(window.get()));
    const std::vector<zemtatest::Report> reports = zemtatest::Reports();
    // There are exactly two reports: the file's own open failure, then its dump with the access
    // mode it asked for.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, 0);
    EXPECT_EQ(reports[0].text.rfind("X_File::OpenGeneric=> " + program + "/vzstr.dat: ", 0), 0u)
        << reports[0].text;
    EXPECT_NE(reports[1].text.find("vzstr.dat"), std::string::npos) << reports[1].text;
    EXPECT_NE(reports[1].text.find("AccessMode = 3221225472 (GENERIC_READ|GENERIC_WRITE)"),
              std::string::npos)
        << reports[1].text;
    EXPECT_EQ(side.errors, (std::vector<std::string>{"X_GenericScan => Can't load formats",
                                                     "The format database is incomplete: " +
                                                         program + "/vzstr.dat is missing."}));
    // After the refused scan the current folder is still the program folder, which the set-up made
    // current.
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(program));
}

TEST_F(ScanWindowTest, CancelledChooserLeavesNothingBehind) {
    TwoFormats();
    TForm9 chooser(nullptr);
    // The real chooser dialog is used here. The scripted modal handler runs when the dialog is
    // shown.
    window->ScanContext.ChooseFormats = TForm9::Choose;
    window->ScanContext.ChooseFormatsOwner = &chooser;
    vcl::DialogScript::PushModal([](TCustomForm* f) {
        // sButton2 cancels; the handler returns mrNone and leaves the result to the click.
        static_cast<TForm9*>(f)->sButton2->Click();
        return mrNone;
    });
    EXPECT_FALSE(X_GenericScan(window.get()));
    EXPECT_EQ(window->TaskManager.TaskCount(), 0u);
    // No task and no lock is left, and the button shows "Scan" again rather than "Close", because
    // no scan started.
    EXPECT_EQ(window->TaskManager.Locks.size(), 0u);
    EXPECT_FALSE(window->Visible);
    EXPECT_EQ(window->sButton1->Caption, "Scan");
    EXPECT_TRUE(side.errors.empty());
}

TEST_F(ScanWindowTest, ChooserThroughTheDialogScansTheCheckedFormats) {
    TwoFormats();
    TForm9 chooser(nullptr);
    window->ScanContext.ChooseFormats = TForm9::Choose;
    window->ScanContext.ChooseFormatsOwner = &chooser;
    vcl::DialogScript::PushModal([](TCustomForm* f) {
        auto* c = static_cast<TForm9*>(f);
        // Item 1 is Beta, so after accepting with sButton1 only key 1 is found, at sectors 64, 65
        // and 4100.
        c->sListView1->Items->Item[1]->Checked = true;
        c->sButton1->Click();
        return mrNone;
    });
    ASSERT_TRUE(X_GenericScan(window.get()));
    ServeUntilFinished();
    std::vector<uint64_t> positions;
    for (const Seen& f : side.finds) {
        EXPECT_EQ(f.key, 1u);
        positions.push_back(f.position / kSector);
    }
    EXPECT_EQ(positions, (std::vector<uint64_t>{64, 65, 4100}));
}

TEST_F(ScanWindowTest, GraphOfEachScanType) {
    Disk({});
    // C100 gives index 100 with StartIsPercent 0, 3 MB gives MaxFileSize 3 << 20 = 3145728, and
    // the skip setting gives 1, all checked on the graph below.
    Settings(
        "Core.GenericScan.StartFrom=C100\nCore.GenericScan.MaxFileSizeMb=3\n"
        "Core.GenericScan.SkipOverBadSectors=true\n");
    struct Case {
        uint32_t type;
        int finders;
        std::function<bool(X_Task*)> isFinder;
    };
    // Each row gives a scan type, the finder count asked for and the finder class expected. Type 5
    // has none, so only the reader is built.
    const Case cases[] = {
        {1, 1, [](X_Task* t) { return dynamic_cast<X_NTFS_FILE0_SEARCH*>(t) != nullptr; }},
        {2, 2, [](X_Task* t) { return dynamic_cast<X_FAT_FOLDER_SEARCH*>(t) != nullptr; }},
        {4, 3, [](X_Task* t) { return dynamic_cast<X_FORMAT_SEARCH*>(t) != nullptr; }},
        {5, 1, nullptr},
        {6, 8, [](X_Task* t) { return dynamic_cast<X_PARTITION_SEARCH*>(t) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        window->ScanContext.ScanType = c.type;
        ASSERT_TRUE(window->BuildTaskGraph(c.finders));
        X_TaskManager& m = window->TaskManager;
        // A graph with finders has the reader plus one task per finder, so type 6 with 8 finders
        // gives 9 tasks.
        const uint32_t expected = c.isFinder ? uint32_t(c.finders) + 1 : 1;
        ASSERT_EQ(m.TaskCount(), expected);
        // In every row the reader is task 0, and it carries the settings and the window's
        // ContinueByte as its continue flag.
        auto* reader = dynamic_cast<X_Drive_FreeClustersEnumerator*>(m.Tasks[0].get());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->TaskName, UnicodeString(u"Free_Clusters_Reader"));
        EXPECT_EQ(reader->StartIsPercent, 0);
        EXPECT_EQ(reader->StartValue, 100);
        EXPECT_EQ(reader->SkipOverBadSectors, 1);
        EXPECT_EQ(reader->OwnContinueFlag, &window->ContinueByte);
        EXPECT_EQ(reader->Source.PhysicalNumber, kDrive);
        for (uint32_t k = 1; k < expected; ++k) {
            X_Task* t = m.Tasks[k].get();
            EXPECT_TRUE(c.isFinder(t));
            // Finders are named "Finder #1" to "Finder #n", each fed by the reader and sharing the
            // reader's Drive.
            EXPECT_EQ(t->TaskName,
                      UnicodeString::FromAnsi(("Finder #" + std::to_string(k)).c_str()));
            EXPECT_EQ(t->SourceTask, reader);
            EXPECT_EQ(static_cast<X_FinderTask*>(t)->Drive, &reader->Drive);
            if (auto* f = dynamic_cast<X_FORMAT_SEARCH*>(t)) {
                EXPECT_EQ(f->Store, &window->FormatStore);
                EXPECT_EQ(f->MaxFileSize, 3 << 20);
            }
        }
        // The graph is cleared between rows so that the next count starts from zero tasks.
        m.Clear();
    }
}

TEST_F(ScanWindowTest, GraphRefusedForFinderCountsOutsideTheRangeOrNoSource) {
    Disk({});
    window->ScanContext.ScanType = 6;
    // Counts of -1, 0 and 9 are refused without leaving tasks; the graph test accepts 1 and 8.
    for (int n : {-1, 0, 9}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(window->BuildTaskGraph(n));
        EXPECT_EQ(window->TaskManager.TaskCount(), 0u);
    }
    // Drive 9 has no map entry, so both the graph and the whole scan are refused.
    xdrivetest::PhysicalSource(window->ScanSource, 9);
    EXPECT_FALSE(window->BuildTaskGraph(1));
    EXPECT_FALSE(X_GenericScan(window.get()));
    EXPECT_EQ(window->TaskManager.TaskCount(), 0u);
    EXPECT_FALSE(window->Visible);
}

// A disk with bad or slow sectors (the device map's damage), scanned for
// formats: skipping or not, the scan ends or goes on as it must, with its
// finds, never hanging, and says so in the single-threaded scan's words: the
// first sector that cannot be read, one warning per run read as zeros, the
// summary of those runs, and the setting that skips them. A stall far longer
// than the tasks' waits changes nothing.
TEST_F(ScanWindowTest, BadAndSlowSectors) {
    const std::string crc = "(Data error (cyclic redundancy check))";
    struct Case {
        const char* what;
        std::vector<std::string> damage;
        bool skip;
        // The sectors are compared after sorting, so they are listed in ascending order.
        std::vector<uint64_t> found;  // sectors of the finds
        std::vector<std::string> errors, warnings, infos;
    } cases[] = {
        {"bad, not skipped",
         {"PHYSICALDRIVE7.BadSectors=100-131"},
         false,
         {17, 64, 65},
         {"Scan ended at sector 100 of 4200: the sector cannot be read " + crc +
          "; 3 found so far. The results are incomplete."},
         {},
         {"To scan past unreadable sectors, turn on \"Skip over bad sectors\" on the Generic "
          "Scan page of Options."}},
        // The find at 120 lies in the unreadable run, which reads as zeros.
        {"bad, skipped",
         {"PHYSICALDRIVE7.BadSectors=100-131,1000,1001,3000"},
         true,
         {17, 64, 65, 300, 2049, 4100},
         {},
         {"Sectors 100 to 131 cannot be read " + crc + "; the scan read them as zeros and went on.",
          "Sectors 1000 to 1001 cannot be read " + crc +
              "; the scan read them as zeros and went on.",
          "Sector 3000 cannot be read " + crc + "; the scan read it as zeros and went on."},
         {"Scan complete: 6 found. Unreadable sectors were read as zeros (3 runs)."}},
        {"slow",
         {"PHYSICALDRIVE7.SlowSectors=2048-2055:300"},
         false,
         {17, 64, 65, 120, 300, 2049, 4100},
         {},
         {},
         {"Scan complete: 7 found."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        side = MainSide{};
        side.window = window.get();
        zemtatest::ClearReports();
        Settings(c.skip ? "Core.GenericScan.SkipOverBadSectors=true\n" : "");
        // An extra Alpha at sector 120 lies inside the bad run 100-131. When skipping, that run
        // reads as zeros and the find is lost, so six are found; the slow case keeps it, for
        // seven.
        TwoFormats({17, 120, 300, 2049}, c.damage);
        // The guard fails the case if it runs longer than 120 seconds, apart from ServeUntil's own
        // two-minute limit.
        testsupport::HangGuard guard(c.what, std::chrono::seconds(120));
        ASSERT_TRUE(X_GenericScan(window.get()));
        ServeUntilFinished();
        std::vector<uint64_t> found;
        for (const Seen& f : side.finds) found.push_back(f.position / kSector);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(side.errors, c.errors);
        EXPECT_EQ(side.warnings, c.warnings);
        EXPECT_EQ(side.infos, c.infos);
        // The incomplete callback fires exactly when the case expects an error line.
        EXPECT_EQ(side.incomplete, c.errors.empty() ? 0 : 1);
        // The drive reports nothing itself: the scan's lines say it all.
        EXPECT_EQ(zemtatest::Errors(), std::vector<std::string>{});
        ExpectClosed();
    }
}

// A report of the reader that waits for the main thread, as a message box
// would (here the drive's, of a FAT it cannot read), and the user presses
// Stop from inside that box's own loop. The stop must not wait for the
// reader, which waits for the box: the scan ends at once.
TEST_F(ScanWindowTest, StopWhileAReaderReportIsPending) {
    // A static is used because the hook lambda captures nothing, so it can still reach the window.
    static TForm10* target = nullptr;
    target = window.get();
    // An error report raised off the main thread runs a block on the main thread that presses Stop
    // and pumps 20 rounds of messages, as a message box's loop would. The hook returns 0.
    ZEMTAErrorHook = [](UnicodeString, int kind) {
        if (kind == kReportError && !vcl::IsMainThread())
            vcl::RunOnMainThread([] {
                target->sButton1->Click();
                for (int i = 0; i < 20; ++i) Application->ProcessMessages();
            });
        return 0;
    };
    ASSERT_FALSE(fixtures::Dir().empty())
        << "TROVEX_FIXTURES is not set: the disk images are missing";
    const std::string image = folder + "/fat16.img";
    // The fixture is copied into the test folder, and the read faults are set on the copy.
    testsupport::WriteBytes(image, testsupport::ReadBytes(fixtures::PathOf("fat16.img")));
    // Everything between the boot sector and the data area.
    SetReadFaults({{image, kSector, 64 * 1024, ERROR_CRC}});
    testdb::Builder db;
    db.Add({.name = "Alpha", .signature = {'A', 'L', 'P', 'H', 'A', '!'}});
    db.WriteTo(program);
    xdrivetest::ImageSource(window->ScanSource, image, 0);
    window->ScanContext.ScanType = 4;
    testsupport::HangGuard guard("a stop while the reader's report waits for the main thread",
                                 std::chrono::seconds(120));
    ASSERT_TRUE(X_GenericScan(window.get()));
    ServeUntilFinished();
    // The faults are cleared before the checks so that nothing afterwards reads through them.
    SetReadFaults({});
    // The stop came before the reader read anything: nothing was found.
    EXPECT_TRUE(side.finds.empty());
    EXPECT_EQ(side.infos, std::vector<std::string>{
                              "Scan stopped by the user before it read the source; nothing "
                              "found so far. The results are incomplete."});
    EXPECT_EQ(side.incomplete, 1);
    ExpectClosed();
}

// What the message list says at the end of a scan, complete or where and
// why it ended early, in the words the single-threaded scan uses.
TEST_F(ScanWindowTest, EndLines) {
    using K = ReadOutcome;
    // Each case calls DescribeScanEnd directly with an outcome, sector total, find count and the
    // stopped and failed flags, then compares the text, the error and incomplete flags and the
    // advice line.
    const std::string incomplete = " so far. The results are incomplete.";
    const std::string advice =
        "To scan past unreadable sectors, turn on \"Skip over bad sectors\" on the Generic Scan "
        "page of Options.";
    struct Case {
        ReadOutcome outcome;
        uint64_t total, found;
        bool stopped, failed;
        std::string text;
        bool error, incomplete;
        std::string advice = {};
    } cases[] = {
        {{K::ReachedEnd}, 10, 0, false, false, "Scan complete: nothing found.", false, false},
        {{K::Listed, 50, 800},
         3200,
         2,
         true,
         false,
         "Scan stopped by the user at sector 800 of 3200; 2 found" + incomplete,
         false,
         true},
        // Stopped after everything was scanned: nothing is missing.
        {{K::ReachedEnd}, 200, 7, true, false, "Scan complete: 7 found.", false, false},
        {{K::Open},
         0,
         0,
         true,
         false,
         "Scan stopped by the user before it read the source; nothing found" + incomplete,
         false,
         true},
        // Where skipping would have gone on, a line of its own names the
        // setting that does.
        {{K::Unreadable, 6, 96, ERROR_CRC},
         4200,
         1,
         false,
         false,
         "Scan ended at sector 96 of 4200: the sector cannot be read (Data error (cyclic "
         "redundancy check)); 1 found" +
             incomplete,
         true,
         true,
         advice},
        {{K::Unreadable, 6, 96, ERROR_NOT_READY, false},
         4200,
         1,
         false,
         false,
         "Scan ended at sector 96 of 4200: the sector cannot be read (The device is not "
         "ready); 1 found" +
             incomplete,
         true,
         true},
        {{K::ReachedEnd, 0, 0, 0, true, 2},
         4200,
         5,
         false,
         false,
         "Scan complete: 5 found. Unreadable sectors were read as zeros (2 runs).",
         false,
         false},
        {{K::Open},
         0,
         0,
         false,
         true,
         "Scan ended after an error before it read the source; nothing found" + incomplete,
         true,
         true},
        {{K::ReachedEnd},
         10,
         3,
         false,
         true,
         "Scan ended after an error; 3 found" + incomplete,
         true,
         true},
        // Lists past 2^31 clusters: 64-bit counts all the way.
        {{K::Listed, 3000000000, 24000000000},
         32000000000,
         0,
         true,
         false,
         "Scan stopped by the user at sector 24000000000 of 32000000000; nothing found" +
             incomplete,
         false,
         true},
    };
    for (const Case& c : cases) {
        // The function uses no window or thread, so every ending can be checked without running a
        // scan.
        const ScanEnd end = DescribeScanEnd(c.outcome, c.total, c.found, c.stopped, c.failed);
        EXPECT_EQ(end.Text, c.text);
        EXPECT_EQ(end.IsError, c.error) << end.Text;
        EXPECT_EQ(end.Incomplete, c.incomplete) << end.Text;
        EXPECT_EQ(end.Advice, c.advice) << end.Text;
    }
}

// Each scan setting, one row each (the single-threaded engine's test runs
// the same rows): the multithreaded scan says which setting it did not take
// as written and what it used, and finds what that value gives. A start
// outside the source or the list of clusters is refused: the report ends the
// scan before it reads anything, and the line after it names the setting. A
// start sector inside a cluster once passed over the rest of that cluster.
TEST_F(ScanWindowTest, AValueOutOfRangeIsNamedAndReplacedByItsRule) {
    using namespace scansettingcases;
    // The signature is built from the iterator range, which leaves out the array's last byte.
    testdb::Builder db;
    db.Add({.name = "Set",
            .extension = ".set",
            .signature = {kSignature, kSignature + sizeof kSignature - 1}});
    db.WriteTo(program);
    std::vector<std::pair<uint64_t, std::string>> sectors;
    for (uint64_t sector : kFindSectors) sectors.push_back({sector, kSignature});
    Disk(sectors, kDiskSectors);
    window->ScanContext.ScanType = 4;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.settings);
        Settings(c.settings);
        side = MainSide{};
        side.window = window.get();
        ASSERT_TRUE(X_GenericScan(window.get()));
        ServeUntilFinished();
        std::vector<std::string> named;
        // Warnings are split by prefix: "Settings.ini:" lines name a setting, and "The scan "
        // lines tell where the scan started.
        for (const std::string& line : side.warnings)
            if (line.starts_with("Settings.ini:")) named.push_back(line);
        EXPECT_EQ(named, c.multiWarning.empty() ? std::vector<std::string>{}
                                                : std::vector{c.multiWarning});
        std::vector<std::string> start;
        for (const std::string& line : side.warnings)
            if (line.starts_with("The scan ")) start.push_back(line);
        EXPECT_EQ(start,
                  c.startLine.empty() ? std::vector<std::string>{} : std::vector{c.startLine});
        // A refused start ends the scan before any read: the report, the warning naming the
        // setting, the ending line, then the finish.
        if (!c.multiRefusal.empty()) {
            EXPECT_EQ(side.errors,
                      (std::vector<std::string>{c.multiRefusal,
                                                "Scan ended after an error before it read the "
                                                "source; nothing found so far. The results are "
                                                "incomplete."}));
            // The report, then the line that names the setting.
            EXPECT_EQ(side.events,
                      (std::vector<std::string>{"error", "warning", "error", "finished"}));
            EXPECT_TRUE(side.finds.empty());
            ExpectClosed();
            continue;
        }
        EXPECT_TRUE(side.errors.empty()) << side.errors.front();
        ASSERT_EQ(side.finds.size(), c.finds.size());
        for (size_t i = 0; i < side.finds.size(); ++i)
            EXPECT_EQ(side.finds[i].position, c.finds[i] * kSector);
        // The size is checked only when the first find is at sector 17, the one sector whose size
        // the cases give.
        if (!side.finds.empty() && side.finds[0].position == 17 * kSector)
            EXPECT_EQ(side.finds[0].size, c.sizeAt17);
    }
}

// Only an upper-case C makes the value an index; "c100" is a percentage of 0, because parsing
// stops at the first non-digit.
TEST(StartFrom, CapitalCIsAnIndexAnythingElseAPercentage) {
    struct Case {
        const char* text;
        uint8_t percent;
        int32_t value;
    };
    // Leading spaces and a sign are read (" -7x" gives -7), digits stop at the first other
    // character ("C+12ab" gives 12), and overflow is clamped to 2147483647.
    const Case cases[] = {
        {"C100", 0, 100}, {"50", 1, 50},   {"", 1, 0},        {"c100", 1, 0},
        {"C", 0, 0},      {" -7x", 1, -7}, {"C+12ab", 0, 12}, {"99999999999", 1, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StartPoint p = ParseStartFrom(UnicodeString::FromAnsi(c.text));
        EXPECT_EQ(p.IsPercent, c.percent);
        EXPECT_EQ(p.Value, c.value);
    }
}

}  // namespace
