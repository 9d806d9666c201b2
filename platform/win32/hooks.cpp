#include "platform/win32/hooks.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "platform/win32/internal.h"

namespace {

std::mutex g_hookMutex;
std::atomic<bool> g_uiThreadMarked{false};
pthread_t g_uiThread;
std::atomic<win32::WaitPump> g_pump{nullptr};
win32::MessageBoxSink g_sink;
std::string g_programFolder;
std::string g_windowsDirectory;
win32::Launcher g_launcher;
win32::LaunchFailureHandler g_launchFailure;
std::atomic<int> g_heapFailures{0};
std::atomic<int> g_virtualFailures{0};
// Decrements only while the count is positive. compare_exchange_weak reloads n when it fails, so
// with a count of 1 and two racing threads exactly one gets true and the count never goes below
// zero.
bool g_clockFixed = false;
SYSTEMTIME g_fixedTime{};

bool TakeOne(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0) {
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

}  // namespace

namespace win32 {

void MarkUiThread() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_uiThread = pthread_self();
    g_uiThreadMarked = true;
}

bool IsUiThread() {
    if (!g_uiThreadMarked) return false;
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return pthread_equal(g_uiThread, pthread_self()) != 0;
}

void SetUiThreadWaitPump(WaitPump pump) { g_pump = pump; }

void SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_sink = std::move(sink);
}

void SetProgramFolderOverride(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_programFolder = folder;
}

void SetWindowsDirectoryOverride(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_windowsDirectory = folder;
}

void SetLauncher(Launcher launcher) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_launcher = std::move(launcher);
}

void SetLaunchFailureHandler(LaunchFailureHandler handler) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // A negative count is clamped to 0, which ends the injection just as 0 does.
    g_launchFailure = std::move(handler);
}

void FailNextHeapAllocations(int count) { g_heapFailures = count > 0 ? count : 0; }

void FailNextVirtualAllocations(int count) { g_virtualFailures = count > 0 ? count : 0; }

void SetFixedLocalTime(const SYSTEMTIME* time) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_clockFixed = time != nullptr;
    if (time != nullptr) g_fixedTime = *time;
}

namespace detail {

WaitPump CurrentWaitPump() { return g_pump; }

MessageBoxSink CurrentMessageBoxSink() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_sink;
}

std::string ProgramFolderOverride() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_programFolder;
}

std::string WindowsDirectoryOverride() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_windowsDirectory;
}

Launcher CurrentLauncher() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_launcher;
}

LaunchFailureHandler CurrentLaunchFailureHandler() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_launchFailure;
}

bool TakeHeapFailure() { return TakeOne(g_heapFailures); }

bool TakeVirtualFailure() { return TakeOne(g_virtualFailures); }

bool FixedLocalTime(SYSTEMTIME* time) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_clockFixed) *time = g_fixedTime;
    return g_clockFixed;
}

}  // namespace detail
}  // namespace win32
