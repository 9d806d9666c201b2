// The start of a multithreaded scan: the format table of a format search, and
// the pipeline of one reader and its finders in the scan window's manager.
#include <string>

#include "core/tavro/settings/keys.h"
#include "core/zemta/zemta_paths.h"
#include "core/zemta/zemta_settings.h"
#include "disk/xdrive/x_drive.h"
#include "scan/formatdb/format_db.h"
#include "scan/single/scan_settings.h"
#include "scan/tasks/finder_tasks.h"
#include "scan/tasks/format_search.h"
#include "scan/tasks/free_clusters_reader.h"
#include "scan/ui/scan_window.h"

namespace ZEMTA {

namespace {

constexpr uint32_t kFormatScan = 4;
constexpr int32_t kMaxFinders = 8;
constexpr const char* kCantLoadFormats = "X_GenericScan => Can't load formats";

namespace Keys = ::Settings::Keys;

// The format table of the program folder, read through the engine's file. A
// database the checked reader refuses, or one without a string pool, gives
// no scan; `why` then holds the line that says why, as the single-threaded
// scan says it.
bool LoadFormats(X_FormatStore& store, std::string& why) {
    const std::string folder = FormatDatabaseFolder();
    std::string cause;
    FormatDbStatus status = LoadFormatDatabaseThroughEngine(folder, store, &cause);
    if (status == FormatDbStatus::Loaded && store.Pool.Used == 0) {
        status = FormatDbStatus::Damaged;
        cause = folder + "/" + kFormatPoolFile + " is empty";
    }
    why = FormatDbFailureText(status, cause);
    return status == FormatDbStatus::Loaded;
}

template <class F>
F* AddFinder(X_TaskManager& manager, int32_t lock, int32_t k, uint32_t bytesPerCluster) {
    const std::string name = "Finder #" + std::to_string(k);
    const int32_t index = manager.AddTask<F>(UnicodeString::FromAnsi(name.c_str()), lock,
                                             static_cast<int32_t>(bytesPerCluster), -1);
    if (index < 0) return nullptr;
    return manager.GetTask<F>(static_cast<uint32_t>(index));
}

}  // namespace

StartPoint ParseStartFrom(UnicodeString text) {
    // Read as the single-threaded scan reads it.
    const StartFrom read = ParseStartFromText(text.ToNarrow());
    StartPoint start;
    start.IsPercent = read.IsSector ? 0 : 1;
    start.Value = read.Value;
    return start;
}

bool TForm10::BuildTaskGraph(int32_t finders) {
    if (finders < 1 || finders > kMaxFinders) return false;
    const X_SourceSize size = X_Drive::QuerySourceSize(&ScanSource);
    // A cluster size of 0 would make the reader a sink with nothing to hand on.
    if (size.BytesPerSector == 0 || size.BytesPerCluster == 0) return false;
    const uint32_t cluster = size.BytesPerCluster;

    const int32_t readerIndex = TaskManager.AddTask<X_Drive_FreeClustersEnumerator>(
        UnicodeString(u"Free_Clusters_Reader"), -1, -2, static_cast<int32_t>(cluster));
    if (readerIndex < 0) return false;
    auto* reader =
        TaskManager.GetTask<X_Drive_FreeClustersEnumerator>(static_cast<uint32_t>(readerIndex));
    if (reader == nullptr) return false;
    if (!reader->Source.SetImageFileName(ScanSource.ImageFileName ? ScanSource.ImageFileName : ""))
        return false;
    reader->Source.DriveLetter = ScanSource.DriveLetter;
    reader->Source.PhysicalNumber = ScanSource.PhysicalNumber;
    reader->Source.StartSector = ScanSource.StartSector;
    reader->Source.Flags = ScanSource.Flags;
    reader->OwnContinueFlag = &ContinueByte;
    reader->SkipOverBadSectors =
        Settings::ReadBool(Keys::CoreGenericScanSkipOverBadSectors, false) ? 1 : 0;
    UnicodeString startText = Settings::ReadStr(Keys::CoreGenericScanStartFrom, "0");
    const StartPoint start = ParseStartFrom(startText);
    reader->StartIsPercent = start.IsPercent;
    reader->StartValue = start.Value;
    reader->StartText = startText.ToNarrow();
    reader->FileSystemUnreadable = ScanContext.FileSystemUnreadable;

    const uint32_t type = ScanContext.ScanType;
    if (type == kFormatScan) {
        if (ScanContext.ChooseFormats == nullptr ||
            !ScanContext.ChooseFormats(ScanContext.ChooseFormatsOwner, &FormatStore))
            return false;
        // Built once here, before any finder thread reads it.
        FormatStore.BuildSelectedList();
    }
    // Read once for every finder, and said once when out of range.
    const ScanSetting maxSize = ReadMaxFileSizeMb();
    if (type == kFormatScan && !maxSize.Note.empty()) {
        if (auto log = ScanContext.OnWarning ? ScanContext.OnWarning : ScanContext.OnInfo)
            log(maxSize.Note.c_str());
    }
    if (type == 1 || type == 2 || type == kFormatScan || type == 6) {
        const int32_t lock = TaskManager.AddLock();
        for (int32_t k = 1; k <= finders; ++k) {
            X_FinderTask* finder = nullptr;
            if (type == 1) finder = AddFinder<X_NTFS_FILE0_SEARCH>(TaskManager, lock, k, cluster);
            if (type == 2) finder = AddFinder<X_FAT_FOLDER_SEARCH>(TaskManager, lock, k, cluster);
            if (type == 6) finder = AddFinder<X_PARTITION_SEARCH>(TaskManager, lock, k, cluster);
            if (type == kFormatScan) {
                auto* f = AddFinder<X_FORMAT_SEARCH>(TaskManager, lock, k, cluster);
                if (f) {
                    f->Store = &FormatStore;
                    f->MaxFileSize = static_cast<int32_t>(MaxFileSizeBytes(maxSize.Value));
                }
                finder = f;
            }
            if (finder == nullptr) return false;
            finder->Drive = &reader->Drive;
            // A refused connection has been reported; the start then refuses
            // the finder without a source.
            TaskManager.ConnectTasks(static_cast<uint32_t>(readerIndex),
                                     static_cast<uint32_t>(TaskManager.TaskCount() - 1));
        }
    }
    TaskManager.SetContinueFlag(&ContinueByte);
    return true;
}

bool X_GenericScan(TForm10* window) {
    if (window == nullptr) return false;
    TForm10& w = *window;
    // One scan at a time: pressing Scan now would stop the running one.
    if (w.TaskManager.Started == 1) return false;
    const uint8_t stats = w.ShowThreadStats ? 1 : 0;
    w.TaskManager.StatsFlags[0] = w.TaskManager.StatsFlags[1] = stats;
    SetCurrentDirToExe();
    if (w.ScanContext.ScanType == kFormatScan) {
        std::string why;
        if (!LoadFormats(w.FormatStore, why)) {
            if (w.ScanContext.OnError) {
                w.ScanContext.OnError(kCantLoadFormats);
                w.ScanContext.OnError(why.c_str());
            }
            return false;
        }
        if (w.ScanContext.SetFormatTable)
            w.ScanContext.SetFormatTable(w.ScanContext.SetFormatTableOwner, &w.FormatStore);
    }
    w.TaskManager.hWindow = w.GetHandle();
    w.TaskManager.StatusText = &w.StatusText;
    w.sLabel3->Caption = "";
    w.sButton1Click(w.sButton1);
    if (w.TaskManager.TaskCount() == 0) return false;
    w.FitTitle();
    w.Show();
    return true;
}

}  // namespace ZEMTA
