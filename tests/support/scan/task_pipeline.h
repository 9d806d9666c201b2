// Scaffolding of the scan-task tests: a stand-in for the scan window (a form
// with handlers for the task messages that records what arrives) and a run
// of one reader-and-finder graph through the task manager.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"
#include "platform/win32/testing/message_box_recorder.h"
#include "scan/tasks/finder_tasks.h"
#include "scan/tasks/free_clusters_reader.h"
#include "scan/tasks/x_task_manager.h"
#include "tests/support/disk/xdrive_fixture.h"

namespace scantaskstest {

// Serves the main thread until done() holds; false (at once, not at the
// ctest limit) when it does not within two minutes.
template <class P>
bool ServeUntil(P done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Application->ProcessMessages();
        Sleep(1);
    }
    return true;
}

// A copy of one find, taken while the finder waits in its send.
struct Find {
    uintptr_t key;
    std::string keyText;
    std::string name;
    uint64_t size;
    uint64_t position;
};

class ScanWindow {
public:
    ScanWindow();
    ScanWindow(const ScanWindow&) = delete;
    ScanWindow& operator=(const ScanWindow&) = delete;

    // Starts the graph and serves messages until every task has finished.
    void Run();
    void Serve();

    TForm form;
    ZEMTA::X_TaskManager manager;
    ZEMTA::UnicodeString status;
    std::atomic<uint8_t> continueByte{0};
    bool keyIsText = false;
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::vector<int32_t> finished;
    std::vector<Find> finds;
    std::vector<std::string> errors;
};

// The allocator, the engine's sink, a scratch folder and the main thread.
class TaskTest : public xdrivetest::DriveTest {
protected:
    void SetUp() override;
    void TearDown() override;
    win32::testing::MessageBoxRecorder boxes;
};

// Adds the reader for a source and n finders of type F, as the scan set-up
// builds them; returns the reader.
template <class F>
ZEMTA::X_Drive_FreeClustersEnumerator* BuildGraph(ScanWindow& w, const ZEMTA::X_SOURCE& source,
                                                  uint32_t bytesPerCluster, int finders,
                                                  const char* start = "0") {
    using namespace ZEMTA;
    X_TaskManager& m = w.manager;
    int32_t r = m.AddTask<X_Drive_FreeClustersEnumerator>(UnicodeString(u"Free_Clusters_Reader"),
                                                          -1, -2, int32_t(bytesPerCluster));
    auto* reader = m.GetTask<X_Drive_FreeClustersEnumerator>(uint32_t(r));
    reader->Source.SetImageFileName(source.ImageFileName);
    reader->Source.DriveLetter = source.DriveLetter;
    reader->Source.PhysicalNumber = source.PhysicalNumber;
    reader->Source.StartSector = source.StartSector;
    reader->Source.Flags = source.Flags;
    reader->OwnContinueFlag = &w.continueByte;
    if (start[0] == 'C') {
        reader->StartIsPercent = 0;
        reader->StartValue = std::atoi(start + 1);
    } else {
        reader->StartIsPercent = 1;
        reader->StartValue = std::atoi(start);
    }
    if (finders > 0) {
        int32_t lock = m.AddLock();
        for (int k = 1; k <= finders; ++k) {
            std::string name = "Finder #" + std::to_string(k);
            int32_t f = m.AddTask<F>(UnicodeString::FromAnsi(name.c_str()), lock,
                                     int32_t(bytesPerCluster), -1);
            m.GetTask<F>(uint32_t(f))->Drive = &reader->Drive;
            m.ConnectTasks(uint32_t(r), uint32_t(f));
        }
    }
    return reader;
}

}  // namespace scantaskstest
