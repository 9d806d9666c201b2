// The buffer hand-off between a producer task and its consumers, and the
// task manager's checks of a graph.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/core/zemta_fixture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scan/task_pipeline.h"

using namespace ZEMTA;
using scantaskstest::ScanWindow;
using ::testing::HasSubstr;

namespace {

// 4096 bytes hold 1024 words of 4 bytes, each checked by the Collector.
constexpr uint32_t kBufferBytes = 4096;

// Exports buffers 0, 1, 2 ... each filled with its own number.
class Counter : public X_Task {
public:
    // Spins while hold is set so a test can keep the producer from exporting; StopFlag ends the
    // wait so Stop is not held up.
    bool Prepare() override {
        while (hold.load() && !StopFlag) Sleep(5);
        return true;
    }
    // Ends the export by answering false once next reaches total, so a total of 0 makes no buffer.
    // Every word of the buffer and its tag get the same number, which lets a consumer detect a
    // buffer copied half-filled.
    bool ProcessBuffer() override {
        if (next >= total) return false;
        for (uint32_t i = 0; i < ExportSize / 4; ++i) std::memcpy(ExportBuffer + 4 * i, &next, 4);
        ExportTag = next++;
        return true;
    }
    void Finish() override {}
    uint32_t total = 0;
    // Also read after the run as the count of buffers the producer made.
    uint32_t next = 0;
    std::atomic<bool> hold{false};
};

// Keeps the tags of the buffers it got and checks that each arrived whole.
class Collector : public X_Task {
public:
    bool Prepare() override { return true; }
    // Any word that differs from the tag marks the buffer as torn.
    bool ProcessBuffer() override {
        for (uint32_t i = 0; i < ImportSize / 4; ++i) {
            uint32_t v;
            std::memcpy(&v, ImportBuffer + 4 * i, 4);
            if (v != ImportTag) torn = true;
        }
        got.push_back(ImportTag);
        // Shared by all consumers of a test, so a waiting test can count the buffers that arrived
        // in total.
        ++(*seen);
        return true;
    }
    void Finish() override {}
    std::vector<uint32_t> got;
    bool torn = false;
    // Must be set before the run; ProcessBuffer increments it without a check.
    std::atomic<uint32_t>* seen = nullptr;
};

class Handoff : public scantaskstest::TaskTest {
protected:
    Counter* producer = nullptr;
    std::vector<Collector*> consumers;
    std::atomic<uint32_t> seen{0};

    // The producer is added with lock -1 and an export size of kBufferBytes. Each consumer shares
    // one lock and imports kBufferBytes, which ConnectTasks requires to equal the producer's size.
    // The names "Finder #k" reappear in error reports.
    void Build(ScanWindow& w, uint32_t total, int n) {
        int32_t p = w.manager.AddTask<Counter>(UnicodeString(u"Producer"), -1, -2, kBufferBytes);
        producer = w.manager.GetTask<Counter>(uint32_t(p));
        producer->total = total;
        int32_t lock = w.manager.AddLock();
        for (int k = 1; k <= n; ++k) {
            std::string name = "Finder #" + std::to_string(k);
            int32_t c = w.manager.AddTask<Collector>(UnicodeString::FromAnsi(name.c_str()), lock,
                                                     kBufferBytes, -1);
            consumers.push_back(w.manager.GetTask<Collector>(uint32_t(c)));
            consumers.back()->seen = &seen;
            EXPECT_TRUE(w.manager.ConnectTasks(uint32_t(p), uint32_t(c)));
        }
    }
    // Each consumer must get its tags in ascending order; the merged, sorted list lets a test
    // check for losses and repeats.
    std::vector<uint32_t> All() const {
        std::vector<uint32_t> all;
        for (auto* c : consumers) {
            EXPECT_FALSE(c->torn) << "a buffer was copied while it was being filled";
            EXPECT_TRUE(std::is_sorted(c->got.begin(), c->got.end()));
            all.insert(all.end(), c->got.begin(), c->got.end());
        }
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(Handoff, EveryBufferReachesExactlyOneConsumer) {
    for (int n : {1, 4}) {
        SCOPED_TRACE(n);
        ScanWindow w;
        // Build appends to consumers, so the second round starts with an empty list.
        consumers.clear();
        Build(w, 3000, n);
        w.Run();
        std::vector<uint32_t> all = All();
        ASSERT_EQ(all.size(), 3000u);
        // With 3000 entries, all[i] == i holds only if each of 0 to 2999 arrived exactly once.
        for (uint32_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i);
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
        EXPECT_EQ(w.finished.size(), size_t(n + 1));
        // Clears the tasks so the next round builds its graph on an empty manager.
        w.manager.Clear();
    }
}

TEST_F(Handoff, StopInTheMiddleEndsEveryThreadWithoutDuplicates) {
    // A stop that hangs, or the end of a test that gave up, ends the test
    // program with a message instead of waiting for the ctest limit.
    testsupport::HangGuard guard("the stop of a running hand-over", std::chrono::seconds(150));
    ScanWindow w;
    // UINT32_MAX keeps the producer from ending on its own, so only the stop ends it.
    Build(w, UINT32_MAX, 3);
    w.manager.SetContinueFlag(&w.continueByte);
    ASSERT_TRUE(w.manager.Start());
    // A lost buffer would keep the count from ever getting there.
    ASSERT_TRUE(scantaskstest::ServeUntil([&] { return seen.load() >= 500; }))
        << "only " << seen.load() << " buffers arrived";
    w.manager.Stop();
    // A wait of 0 ms: every thread must already have ended when Stop returns.
    for (auto& t : w.manager.Tasks) EXPECT_EQ(WaitForSingleObject(t->hThread, 0), WAIT_OBJECT_0);
    // Delivers the messages the tasks posted while ending.
    w.Serve();
    std::vector<uint32_t> all = All();
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_GE(all.size(), 500u);
    // Tags are given out before next is incremented, so none exceeds next.
    EXPECT_LE(all.back(), producer->next);
    EXPECT_TRUE(w.errors.empty());
}

TEST_F(Handoff, ProducerThatEndsAtOnceEndsItsConsumerQuietly) {
    ScanWindow w;
    // A total of 0: the producer ends at its first buffer and its two consumers end without a
    // report; three finish messages.
    Build(w, 0, 2);
    w.Run();
    EXPECT_TRUE(All().empty());
    EXPECT_TRUE(w.errors.empty());
    EXPECT_EQ(w.finished.size(), 3u);
}

// Nobody would ever take its buffers: it reports before it makes one.
TEST_F(Handoff, ProducerWithoutReadersReports) {
    ScanWindow w;
    int32_t p =
        w.manager.AddTask<Counter>(UnicodeString(u"Free_Clusters_Reader"), -1, -2, kBufferBytes);
    w.manager.GetTask<Counter>(uint32_t(p))->total = 10;
    w.Run();
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0], "\"Free_Clusters_Reader\" task is waiting for readers ...");
    // The first task added gets id 0; next still 0 shows no buffer was made.
    EXPECT_EQ(w.manager.GetTask<Counter>(0)->next, 0u);
}

// A consumer whose source exports nothing for far longer than a wait keeps
// waiting, continue byte or not, until it is stopped; then it ends quietly.
TEST_F(Handoff, ConsumerWaitsForItsSourceUntilStopped) {
    for (uint8_t cont : {1, 0}) {
        SCOPED_TRACE(int(cont));
        ScanWindow w;
        consumers.clear();
        Build(w, 5, 1);
        // Set before Start, so the producer stays in Prepare and the consumer gets nothing.
        producer->hold = true;
        w.continueByte = cont;
        w.manager.SetContinueFlag(&w.continueByte);
        ASSERT_TRUE(w.manager.Start());
        // Several of the consumer's waits run out meanwhile.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < until) {
            Application->ProcessMessages();
            Sleep(10);
        }
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
        // WAIT_TIMEOUT: the consumer thread is still alive after 600 ms of waiting.
        EXPECT_EQ(WaitForSingleObject(consumers[0]->hThread, 0), WAIT_TIMEOUT);
        w.manager.Stop();
        w.Serve();
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
        // The producer and the consumer both report that they finished.
        EXPECT_EQ(w.finished.size(), 2u);
        w.manager.Clear();
    }
}

// A task that throws (a failed allocation among others) ends with a report
// through its error path; the others end with it, nothing is left running.
TEST_F(Handoff, TaskThatThrowsEndsWithAReport) {
    struct Thrower : Collector {
        bool ProcessBuffer() override {
            // After 40 buffers, the bad_alloc is reported as "not enough memory".
            if (got.size() == 40) throw std::bad_alloc();
            return Collector::ProcessBuffer();
        }
    };
    struct FailingProducer : Counter {
        bool ProcessBuffer() override {
            // The exception's text appears in the report after the task's name.
            if (next == 70) throw std::runtime_error("device went away");
            return Counter::ProcessBuffer();
        }
    };
    struct Case {
        const char* what;
        bool consumerThrows;
        const char* report;
    } cases[] = {
        {"consumer", true, "\"Finder #1\" task has stopped: not enough memory"},
        {"producer", false, "\"Producer\" task has stopped: device went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanWindow w;
        X_TaskManager& m = w.manager;
        int32_t p =
            c.consumerThrows
                ? m.AddTask<Counter>(UnicodeString(u"Producer"), -1, -2, kBufferBytes)
                : m.AddTask<FailingProducer>(UnicodeString(u"Producer"), -1, -2, kBufferBytes);
        // GetTask<Counter> also serves FailingProducer, which derives from Counter; the same holds
        // for Thrower and Collector below.
        m.GetTask<Counter>(uint32_t(p))->total = 1000;
        int32_t lock = m.AddLock();
        int32_t f = c.consumerThrows
                        ? m.AddTask<Thrower>(UnicodeString(u"Finder #1"), lock, kBufferBytes, -1)
                        : m.AddTask<Collector>(UnicodeString(u"Finder #1"), lock, kBufferBytes, -1);
        std::atomic<uint32_t> count{0};
        m.GetTask<Collector>(uint32_t(f))->seen = &count;
        ASSERT_TRUE(m.ConnectTasks(uint32_t(p), uint32_t(f)));
        w.Run();
        ASSERT_FALSE(w.errors.empty());
        EXPECT_EQ(w.errors[0], c.report);
        EXPECT_EQ(w.finished.size(), 2u);
        for (auto& t : m.Tasks) EXPECT_EQ(WaitForSingleObject(t->hThread, 10000), WAIT_OBJECT_0);
        m.Clear();
    }
}

TEST_F(Handoff, ReportWithoutWindowShowsABoxNamedAfterTheTask) {
    Collector task;
    task.SetName(UnicodeString(u"Finder #1"));
    task.TaskId = 1;
    // No hWindow is set on this task, so the report goes to a message box.
    task.ReportError(UnicodeString(u"broken"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // Caption: the task's name followed by its id.
    EXPECT_EQ(boxes.Calls()[0].caption, "Finder #1 (Task ID=1)");
    EXPECT_EQ(boxes.Calls()[0].text, "broken");
}

// A send is tried again after every time-out until the window handles it,
// and given up only when the task is told to stop.
TEST_F(Handoff, SendWaitsForTheWindowUntilStopped) {
    ScanWindow w;
    Collector task;
    task.hWindow = w.form.Handle;
    task.ContinueFlag = &w.continueByte;
    FoundItemMsg item;
    item.Name = "x";
    std::atomic<int> answered{-1};
    // SendEngineMessage blocks its thread until the main thread handles the message, so it runs on
    // its own thread while ServeUntil serves.
    std::thread sender([&] { answered = task.SendEngineMessage(WM_TASK_FOUND, WPARAM(&item), 0); });
    ASSERT_TRUE(scantaskstest::ServeUntil([&] { return answered.load() >= 0; }));
    sender.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(w.finds.size(), 1u);
    // The main thread serves nothing for longer than one time-out.
    answered = -1;
    std::thread slow([&] { answered = task.SendEngineMessage(WM_TASK_FOUND, WPARAM(&item), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // After 500 ms without service the send has neither returned nor given up.
    EXPECT_EQ(answered.load(), -1);
    ASSERT_TRUE(scantaskstest::ServeUntil([&] { return answered.load() >= 0; }));
    slow.join();
    EXPECT_EQ(answered.load(), 1);
    Application->ProcessMessages();
    // Exactly two finds: one per send, with no second delivery of the message sent before the
    // time-out.
    EXPECT_EQ(w.finds.size(), 2u) << "a withdrawn send reached the window, or the find was lost";
    // Told to stop, it gives up.
    answered = -1;
    std::thread stopped(
        [&] { answered = task.SendEngineMessage(WM_TASK_FOUND, WPARAM(&item), 0); });
    // Set while the send is pending and the main thread serves nothing; the handler never runs for
    // it.
    task.StopFlag = 1;
    stopped.join();
    // 0 shows the send gave up; the find count below confirms the window never got it.
    EXPECT_EQ(answered.load(), 0);
    Application->ProcessMessages();
    EXPECT_EQ(w.finds.size(), 2u);
}

TEST_F(Handoff, ManagerRefusesFaultyGraphs) {
    ScanWindow w;
    X_TaskManager& m = w.manager;
    // Lock 0 was never added, so AddTask fails with -1 and logs the error.
    EXPECT_EQ(m.AddTask<Collector>(UnicodeString(u"A"), 0, kBufferBytes, -1), -1);
    EXPECT_THAT(zemtatest::Errors().back(), HasSubstr("X_TaskManager::GetLock=> Lock not found"));
    EXPECT_EQ(m.GetTask<Collector>(uint32_t(-1)), nullptr);
    EXPECT_THAT(zemtatest::Errors().back(),
                HasSubstr("X_TaskManager::GetTask<T>=> Task not found"));

    int32_t p = m.AddTask<Counter>(UnicodeString(u"P"), -1, -2, kBufferBytes);
    // An export size of 0 marks the task as having no readers.
    int32_t sink = m.AddTask<Counter>(UnicodeString(u"S"), -1, -2, 0);
    EXPECT_EQ(m.GetTask<Counter>(uint32_t(sink))->NoReaders, 1);
    EXPECT_FALSE(m.ConnectTasks(uint32_t(p), uint32_t(p)));
    EXPECT_THAT(zemtatest::Errors().back(),
                HasSubstr("Trying connect task input to itself output?"));
    // Imports half the producer's size, so connecting it fails.
    int32_t wrong = m.AddTask<Collector>(UnicodeString(u"C"), -1, kBufferBytes / 2, -1);
    EXPECT_FALSE(m.ConnectTasks(uint32_t(p), uint32_t(wrong)));
    EXPECT_THAT(zemtatest::Errors().back(),
                HasSubstr("Buffer sizes of destination and source tasks are not equal"));

    // Start checks the whole graph first, lists each faulty task, and makes no thread when any
    // fails.
    EXPECT_FALSE(m.Start());
    EXPECT_THAT(zemtatest::Errors().back(), HasSubstr("\"S\" - no import no export\r\n"));
    EXPECT_THAT(zemtatest::Errors().back(), HasSubstr("\"C\" - no import thread assigned\r\n"));
    for (auto& t : m.Tasks) EXPECT_EQ(t->hThread, nullptr);
    EXPECT_EQ(m.Started, 0);
    m.Clear();
    EXPECT_EQ(m.TaskCount(), 0u);
}

}  // namespace

namespace {

// The reader starts and stops its progress timer on its own thread while the
// ticks come on the main thread.
TEST_F(Handoff, TimerStartedAndStoppedFromAnotherThreadTicksOnTheMainThread) {
    X_Timer timer;
    struct Ticks {
        std::atomic<int> count{0};
        std::thread::id on;
    } ticks;
    timer.Context = &ticks;
    // Records the thread each tick runs on and counts the ticks.
    timer.Callback = [](void* c) {
        auto* t = static_cast<Ticks*>(c);
        t->on = std::this_thread::get_id();
        ++t->count;
        return true;
    };
    // The starting thread ends right away; the ticks must still come, on the main thread.
    std::thread([&] { timer.Start(10); }).join();
    while (ticks.count.load() < 3) {
        Application->ProcessMessages();
        Sleep(1);
    }
    EXPECT_EQ(ticks.on, std::this_thread::get_id());
    EXPECT_GE(timer.TickCount.load(), 3u);
    // Stopped from yet another thread: no tick follows and TickCount goes back to 0.
    std::thread([&] { timer.Stop(); }).join();
    const int stopped = ticks.count.load();
    for (int i = 0; i < 5; ++i) {
        Application->ProcessMessages();
        Sleep(10);
    }
    EXPECT_EQ(ticks.count.load(), stopped);
    EXPECT_EQ(timer.TickCount.load(), 0u);
    // A callback that answers false stops the timer.
    timer.Callback = [](void* c) {
        ++static_cast<Ticks*>(c)->count;
        return false;
    };
    timer.Start(1);
    while (timer.IsRunning()) {
        Application->ProcessMessages();
        Sleep(1);
    }
    EXPECT_EQ(ticks.count.load(), stopped + 1);
}

}  // namespace
