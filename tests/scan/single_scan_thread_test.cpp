// The scan thread: it asks for the formats on the main thread, tidies the
// drive tree at its end (sorted unless the settings say otherwise), hands the
// main window back its idle state, and stops early when the progress
// dialog's Cancel sets the source's abort byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/vcl/mainthread.h"
#include "platform/win32/devices.h"
#include "scan/single/gen_scan.h"
#include "scan/single/scan_readers.h"
#include "tests/support/files.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace singlescantest;
namespace fs = std::filesystem;

namespace {

struct MainWindowState {
    std::atomic<uint8_t> loading{1};
    std::atomic<uint8_t> scanRunning{1};
    int chooserCalls = 0;
    bool chooserOnMainThread = false;
};

bool ChooseAll(void* owner, TFormatStore* formats) {
    auto* m = static_cast<MainWindowState*>(owner);
    ++m->chooserCalls;
    m->chooserOnMainThread = vcl::IsMainThread();
    for (uint32_t i = 0; i < formats->Count; ++i) formats->Records[i].Selected = 1;
    return true;
}

TGenScan* StartScan(Window& w, MainWindowState& m, TTreeNode* command, uint32_t type) {
    w.Point(command);
    auto* thread = new TGenScan(true);
    thread->Source = w.SlotOf(command);
    thread->ScanType = type;
    w.workState = 0;
    thread->WorkState = &w.workState;
    thread->Status = &w.status;
    thread->Loading = &m.loading;
    thread->ScanRunning = &m.scanRunning;
    thread->ShowChooser = ChooseAll;
    thread->ChooserOwner = &m;
    thread->Resume();
    return thread;
}

// Serves the scan thread's calls until it has handed back the idle state;
// `during` runs on every pass. A scan that never gets there ends the program.
template <class F>
void ServeUntilIdle(MainWindowState& m, F during) {
    testsupport::HangGuard guard("the scan thread's run", std::chrono::seconds(120));
    while (m.scanRunning.load() != 0) {
        during();
        vcl::ServeMainThreadCalls();
        vcl::WaitForMainThreadWork(10);
    }
}

class ScanThread : public ::testing::Test {
protected:
    void SetUp() override {
        // As the application does at start: without it every thread counts
        // as the main one, and no hand-over to it could be told apart.
        vcl::MarkMainThread();
        folder = testsupport::FreshFolderForThisTest();
        image = folder + "/disk.img";
    }
    void TearDown() override {
        unsetenv("TROVEX_DEVICE_MAP");
        win32::ReloadDeviceMap();
    }
    std::string folder, image;
};

TEST_F(ScanThread, EndsSortedOrInOrderAndHandsBackTheIdleState) {
    std::vector<uint8_t> bytes(64 * 512, 0);
    for (uint32_t sector : {5u, 9u, 20u})
        std::memcpy(&bytes[sector * 512], sector == 9 ? "ZZFMT" : "YYFMT", 5);
    testsupport::WriteBytes(image, bytes);
    testdb::Builder db;
    db.Add({.name = "Zed",
            .extension = ".zed",
            .signature = {'Z', 'Z', 'F', 'M', 'T'},
            .maxSize = 512});
    db.Add({.name = "Why",
            .extension = ".why",
            .signature = {'Y', 'Y', 'F', 'M', 'T'},
            .maxSize = 512});
    db.WriteTo(folder);
    testsupport::MapDevices(folder, {"PHYSICALDRIVE0=" + image});

    struct Case {
        const char* settings;
        std::vector<std::string> children;
    };
    const Case cases[] = {{"", {".why (2)", ".zed (1)", "< Rescan >"}},
                          {"UI.DisableSort=true\n", {"< Rescan >", ".why (2)", ".zed (1)"}}};
    for (const Case& c : cases) {
        Window w(folder);
        w.WriteSettings(c.settings);
        MainWindowState m;
        TTreeNode* command = w.AddCommand(w.AddPhysicalSource(0), CMD_GENERIC_SCAN);
        StartScan(w, m, command, SCAN_FORMATS);
        ServeUntilIdle(m, [] {});
        EXPECT_EQ(m.chooserCalls, 1);
        EXPECT_TRUE(m.chooserOnMainThread);
        EXPECT_EQ(w.ChildTexts(command), c.children) << c.settings;
        EXPECT_TRUE(command->Expanded);
        EXPECT_EQ(m.loading.load(), 0);
        EXPECT_EQ(w.workState.load(), 2u);
        EXPECT_EQ(w.treeClickState, 0u);
        EXPECT_EQ(w.progressStops, 1);
        EXPECT_EQ(w.status.ProgressPosition, nullptr)
            << "no pointer into the ended scan stays published";
        EXPECT_EQ(w.Failures(), std::vector<std::string>{});
    }
}

TEST_F(ScanThread, CancelStopsTheReaderAndKeepsWhatWasFound) {
    // A large sparse disk read one sector per buffer: far more work than the
    // test lets it do.
    {
        std::ofstream out(image, std::ios::binary);
        out.write("FILE0", 5);
    }
    fs::resize_file(image, 256ull << 20);
    testsupport::MapDevices(folder, {"PHYSICALDRIVE0=" + image});
    Window w(folder);
    w.WriteSettings("Core.GenericScan.BufferSizeSectors=1\n");
    MainWindowState m;
    TTreeNode* command = w.AddCommand(w.AddPhysicalSource(0), CMD_TEXT_SEARCH);
    StartScan(w, m, command, SCAN_TEXT);
    bool cancelled = false;
    ServeUntilIdle(m, [&] {
        if (cancelled || w.status.ProgressPublished == 0 || w.status.ProgressPosition == nullptr)
            return;
        if (*w.status.ProgressPosition < 100) return;
        if (CancelFlag* abort = w.status.AbortByte) abort->Raise();
        cancelled = true;
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(w.progressStops, 1);
    EXPECT_EQ(w.lastTotal, (256u << 20) / 512 + 1);
    EXPECT_LT(w.lastPosition, w.lastTotal);
    EXPECT_EQ(w.workState.load(), 2u);
    EXPECT_EQ(w.ChildTexts(command), (std::vector<std::string>{"< Rescan >"}));
    EXPECT_EQ(w.SlotOf(command)->Store(SCAN_TEXT)->Done, 1) << "a cancelled scan is listed again";
    EXPECT_EQ(w.SlotOf(command)->Store(SCAN_TEXT)->Incomplete, 1);
    const std::string stopped = "Scan stopped by the user at sector ";
    EXPECT_TRUE(std::any_of(w.infos.begin(), w.infos.end(), [&](const std::string& line) {
        return line.rfind(stopped, 0) == 0 &&
               line.ends_with("; nothing found so far. The results are incomplete.");
    }));
}

}  // namespace
