// The signature scan on both engines: the single-threaded one through its
// TGenScan thread and TScanner::ExecuteScan, the multithreaded one through
// the scan window's X_GenericScan and the task pipeline it builds.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "bench/driver/jobs.h"
#include "scan/single/gen_scan.h"
#include "scan/tasks/x_format_store.h"
#include "scan/ui/scan_window.h"

namespace bench {

namespace {

// Only one leading dot is dropped, and letters are lowercased, so ".JPG" becomes "jpg".
std::string Normalized(std::string extension) {
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The format chooser's part: marks the formats of the wanted extensions.
struct Choice {
    std::set<std::string> wanted;
    bool all = false;
    bool chosen = false;
};

// Marks at most kFormatSlots records. chosen needs at least one selected format and every wanted
// extension present in the database. With wanted {jpg, xyz} and no xyz format, jpg is selected but
// chosen is false. "all" alone leaves wanted empty, so std::includes on the two sorted sets is
// true.
bool Choose(void* owner, TFormatStore* formats) {
    auto& choice = *static_cast<Choice*>(owner);
    std::set<std::string> seen;
    uint32_t selected = 0;
    for (uint32_t i = 0; i < formats->Count && i < kFormatSlots; ++i) {
        FormatRecord& record = formats->Records[i];
        const std::string extension = Normalized(formats->Text(record.Extension));
        record.Selected = choice.all || choice.wanted.count(extension) ? 1 : 0;
        selected += record.Selected;
        seen.insert(extension);
    }
    for (const std::string& extension : choice.wanted)
        if (!seen.count(extension))
            std::fprintf(stderr, "no format of the database has the extension .%s\n",
                         extension.c_str());
    choice.chosen = selected > 0 && std::includes(seen.begin(), seen.end(), choice.wanted.begin(),
                                                  choice.wanted.end());
    return choice.chosen;
}

// "all" is compared before normalizing, so "ALL" or ".all" is taken as an ordinary extension.
Choice ChoiceOf(const std::vector<std::string>& extensions) {
    Choice choice;
    for (const std::string& e : extensions) {
        if (e == "all")
            choice.all = true;
        else
            choice.wanted.insert(Normalized(e));
    }
    return choice;
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the first progress report at or past a tenth of the total: the
// remaining time the main window would then show, from the time since the
// start and the share done.
void Sample(ScanTiming& timing, Clock::time_point start, uint64_t position, uint64_t total) {
    if (timing.sampled || total == 0 || position == 0 || position * 10 < total) return;
    timing.sampled = true;
    timing.sampleMs = MsSince(start);
    timing.estimatedRemainingMs =
        timing.sampleMs * static_cast<double>(total - position) / static_cast<double>(position);
}

// std::sort is not stable, so finds with the same start may come out in either order.
void SortByStart(std::vector<Find>& finds) {
    std::sort(finds.begin(), finds.end(),
              [](const Find& a, const Find& b) { return a.start < b.start; });
}

// The finds of a format search: the children of each result folder. The
// counts only guard the walks over the links.
void CollectFinds(TGenericScanResult& store, std::vector<Find>& finds) {
    const uint32_t count = store.Tree.Count;
    uint32_t hive = store.Tree.Node(TAbstractTree<TFoundFile>::kRoot)->FirstChild;
    for (uint32_t h = 0; hive && h < count; ++h) {
        const TFoundFile* folder = store.Find(hive);
        if (!folder) break;
        const std::string extension = Normalized(store.Pool.TextAt(folder->Extension));
        uint32_t child = folder->FirstChild;
        for (uint32_t n = 0; child && n < count; ++n) {
            const TFoundFile* file = store.Find(child);
            if (!file) break;
            finds.push_back({file->Start, file->Size, extension});
            child = file->NextSibling;
        }
        hive = folder->NextSibling;
    }
    SortByStart(finds);
}

}  // namespace

// The chooser runs inside the thread; choice.chosen afterwards tells whether any formats were
// marked.
bool RunSingleThreadedScan(Host& host, const std::string& image,
                           const std::vector<std::string>& extensions, std::vector<Find>& finds,
                           ScanTiming& timing) {
    TTreeNode* source = host.AddDisk(image);
    TTreeNode* command = host.AddCommand(source, CMD_GENERIC_SCAN);
    host.Point(command);
    VZPluginSlot* slot = host.SlotOf(command);
    if (!slot) return false;
    Choice choice = ChoiceOf(extensions);
    std::atomic<uint32_t> workState{0};
    std::atomic<uint8_t> loading{1}, running{1};
    // Created suspended; FreeOnTerminate is false, so the unique_ptr owns the thread and WaitFor
    // may be called on it.
    auto thread = std::make_unique<TGenScan>(true);
    thread->FreeOnTerminate = false;
    thread->Source = slot;
    thread->ScanType = SCAN_FORMATS;
    thread->WorkState = &workState;
    thread->Status = &host.status;
    thread->Loading = &loading;
    thread->ScanRunning = &running;
    thread->ShowChooser = Choose;
    thread->ChooserOwner = &choice;
    const Clock::time_point start = Clock::now();
    // The counters the progress display would poll, polled as often.
    std::atomic<bool> done{false};
    // Polls every 50 ms, only once the counters are published and both pointers are set. The
    // sample can therefore lag the tenth by up to one poll. Values are narrowed to 32 bits.
    std::thread sampler([&] {
        while (!done) {
            ProgressCounter* total = host.status.ProgressTotal.load();
            ProgressCounter* position = host.status.ProgressPosition.load();
            if (host.status.ProgressPublished.load() && total && position)
                Sample(timing, start, uint32_t(*position), uint32_t(*total));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    thread->Resume();
    thread->WaitFor();
    // The total time is taken before the sampler is stopped, so joining the sampler is not
    // counted.
    timing.totalMs = MsSince(start);
    done = true;
    sampler.join();
    if (!choice.chosen) return false;
    CollectFinds(*slot->Store(SCAN_FORMATS), finds);
    return true;
}

namespace {

// What the main window receives from the scan window. Its end callback has
// no context, so the run in progress is reached through this one.
struct MultithreadedRun {
    ZEMTA::X_FormatStore* table = nullptr;
    std::vector<Find>* finds = nullptr;
    ScanTiming* timing = nullptr;
    Clock::time_point start;
    bool finished = false;
    bool failed = false;
};
MultithreadedRun* g_run = nullptr;

void OnFinished() { g_run->finished = true; }

// Only marks the run as failed; the message loop still waits for OnFinished.
void OnError(const char* text) {
    g_run->failed = true;
    std::fprintf(stderr, "scan: %s\n", text ? text : "");
}

void OnWarning(const char* text) { std::fprintf(stderr, "scan: %s\n", text ? text : ""); }

void SetFormatTable(void*, ZEMTA::X_FormatStore* table) { g_run->table = table; }

// Samples on each report the scan window sends, rather than by polling.
void OnProgress(void*, uint32_t position, uint32_t total) {
    Sample(*g_run->timing, g_run->start, position, total);
}

// Finds of other kinds are ignored. The extension is empty if the format table has not arrived yet
// or the slot is out of range.
void OnFound(void*, ZEMTA::GenericScanContext* context, const ZEMTA::FoundItemMsg* item) {
    const std::optional<ZEMTA::ScanFind> find =
        ZEMTA::ReadFind(*item, static_cast<int32_t>(context->ScanType));
    const auto* format = find ? std::get_if<ZEMTA::FormatFind>(&*find) : nullptr;
    if (format == nullptr) return;
    std::string extension;
    if (g_run->table && format->Slot < kFormatSlots)
        extension = Normalized(g_run->table->Text(g_run->table->Records[format->Slot].Extension));
    g_run->finds->push_back({format->Start.value, format->Size.value, extension});
}

}  // namespace

bool RunMultithreadedScan(Host& host, const std::string& image,
                          const std::vector<std::string>& extensions, std::vector<Find>& finds,
                          ScanTiming& timing) {
    auto window = std::make_unique<ZEMTA::TForm10>(nullptr);
    // The source as the main window copies it from the disk's node record.
    const TreeNodeData* record = TreeNodeDataOf(host.AddDisk(image));
    if (!record || !window->ScanSource.SetImageFileName("")) return false;
    MultithreadedRun run;
    run.finds = &finds;
    run.timing = &timing;
    g_run = &run;
    Choice choice = ChoiceOf(extensions);
    window->ScanSource.DriveLetter = record->Source.DriveLetter;
    window->ScanSource.PhysicalNumber = record->Source.PhysicalNumber;
    window->ScanSource.Flags = record->Source.Flags;
    window->ScanSource.StartSector = record->Source.StartSector;
    ZEMTA::GenericScanContext& context = window->ScanContext;
    context.ScanType = SCAN_FORMATS;
    context.OnFinished = OnFinished;
    context.OnError = OnError;
    context.OnWarning = OnWarning;
    context.OnProgress = OnProgress;
    context.ShowEstimated = 1;
    context.SetFormatTable = SetFormatTable;
    context.OnFound = OnFound;
    context.ChooseFormats = Choose;
    context.ChooseFormatsOwner = &choice;
    run.start = Clock::now();
    const bool started = ZEMTA::X_GenericScan(window.get());
    while (started && !run.finished) Application->HandleMessage();
    timing.totalMs = MsSince(run.start);
    // The window is destroyed while g_run still points at run, so callbacks during teardown still
    // find it.
    window.reset();
    g_run = nullptr;
    // Finds arrive in report order from the pipeline, so they are sorted here to match the
    // single-threaded output.
    SortByStart(finds);
    return started && choice.chosen && !run.failed;
}

}  // namespace bench
