#include "scan/tasks/free_clusters_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "platform/win32/win32.h"
#include "scan/single/read_report.h"
#include "scan/single/run_reader.h"
#include "scan/single/scan_settings.h"
#include "scan/tasks/free_space_ops.h"

namespace ZEMTA {

// On a device where every request costs time, both engines ask as often.
static_assert(kBatchBytes == kScanReadPieceBytes);

namespace {

// The progress bar counts in int: long lists are scaled down together.
void ScaleForBar(uint64_t& position, uint64_t& total) {
    while (total > INT32_MAX) {
        position >>= 1;
        total >>= 1;
    }
}

}  // namespace

X_Drive_FreeClustersEnumerator::X_Drive_FreeClustersEnumerator() {
    ProgressTimer.Callback = &X_Drive_FreeClustersEnumerator::PostProgress;
    ProgressTimer.Context = this;
}

bool X_Drive_FreeClustersEnumerator::PostProgress(void* context) {
    auto* self = static_cast<X_Drive_FreeClustersEnumerator*>(context);
    uint64_t position = static_cast<uint64_t>(std::max<int64_t>(0, self->NextIndex.load()));
    uint64_t total = static_cast<uint64_t>(std::max<int64_t>(0, self->ClusterTotal.load()));
    ScaleForBar(position, total);
    return PostMessageA(self->hWindow, WM_TASK_PROGRESS, static_cast<WPARAM>(position),
                        static_cast<LPARAM>(total)) != FALSE;
}

void X_Drive_FreeClustersEnumerator::SetContinue(uint8_t value) {
    if (OwnContinueFlag) *OwnContinueFlag = value;
}

bool X_Drive_FreeClustersEnumerator::FailPrepare() {
    SetContinue(0);
    return false;
}

void X_Drive_FreeClustersEnumerator::ListWholeVolume(WholeVolumeCause cause) {
    Warn(WholeVolumeText(cause));
    Geometry.FileSystem = FS_NONE;
    Clusters.clear();
    // The last cluster may lie partly past the source's end: it is read up to
    // that end, as a raw disk's last cluster is.
    const uint64_t spc = Geometry.SectorsPerCluster();
    Clusters.AppendRun(0, (Geometry.TotalSectors() + spc - 1) / spc);
}

// The clusters to read; false when the task was told to stop.
bool X_Drive_FreeClustersEnumerator::BuildList() {
    Clusters.clear();
    const FreeSpaceOps* ops = FreeSpaceOpsOf(Geometry.FileSystem);
    if (!ops) {
        Clusters.AppendRun(0, Geometry.TotalClusters());
        return true;
    }
    if (FileSystemUnreadable) {
        ListWholeVolume(WholeVolumeCause::FileSystemUnreadable);
        return true;
    }
    const bool listed = ops->BuildFreeList(Drive, Clusters, &StopFlag);
    if (StopFlag) {
        Drive.Close();
        return false;
    }
    if (!listed) ListWholeVolume(WholeVolumeCause::FreeSpaceUnreadable);
    return true;
}

bool X_Drive_FreeClustersEnumerator::RefuseStart(int64_t current, const std::string& report,
                                                 const std::string& note) {
    NextIndex = current;
    ReportError(UnicodeString::FromAnsi(report.c_str()));
    Warn(note);
    // Nothing is read: the source is closed here, as no Finish follows.
    Drive.Close();
    return FailPrepare();
}

bool X_Drive_FreeClustersEnumerator::Prepare() {
    // Finders keep waiting for input while the list is built.
    SetContinue(1);
    // A source shorter than its volume is said to be so once per scan, as
    // the single-threaded scan says it: a warning, not the drive's error.
    Drive.ReportShortSource = 0;
    if (!Drive.LoadDisk(&Source, 0)) {
        ReportError(UnicodeString::FromAnsi("Unable to open partition..."));
        return FailPrepare();
    }
    if (const std::string shortSource = ShortSourceScanText(Drive); !shortSource.empty())
        Warn(shortSource);
    Drive.SkipBadSectors = 0;
    Geometry = ClusterGeometry::Of(Drive);
    SectorsPerRead = Geometry.SectorsPerCluster();
    // A cluster must fit the export buffer it is read into.
    if (SectorsPerRead == 0 ||
        static_cast<uint64_t>(SectorsPerRead) * Geometry.BytesPerSector() > ExportSize) {
        ReportError(UnicodeString::FromAnsi("Unable to open partition..."));
        return FailPrepare();
    }
    if (Geometry.FileSystem != FS_NONE && !FreeSpaceOpsOf(Geometry.FileSystem)) {
        Drive.Close();
        return FailPrepare();
    }
    // A start sector outside the source is refused before anything is
    // listed, as the single-threaded scan refuses it.
    const StartFrom start{StartIsPercent == 0, StartValue, StartText};
    const uint64_t sectors = Geometry.TotalSectors();
    if (start.IsSector) {
        const ScanSetting sector = CheckStartSector(StartValue, sectors, StartText);
        if (!sector.Note.empty())
            return RefuseStart(sector.Value, StartSectorRefusedText(sector.Value, sectors),
                               sector.Note);
    }
    if (!BuildList()) return FailPrepare();
    const auto total = static_cast<int64_t>(std::min<uint64_t>(Clusters.Total(), INT64_MAX));
    ClusterTotal = total;
    int64_t next = 0;
    if (start.IsSector) {
        // The listed cluster that holds the sector, or the first after it;
        // the finders look at it from that sector on.
        FirstSector = static_cast<uint64_t>(StartValue);
        next = static_cast<int64_t>(std::min<uint64_t>(ClustersBefore(FirstSector), INT64_MAX));
    } else {
        // A share of the list before its beginning or past its end is
        // refused: the scan does not start, and the line after the report
        // names the setting as written.
        const ScanSetting share =
            CheckStartPercent(StartValue, static_cast<uint64_t>(total), StartText);
        if (!share.Note.empty())
            return RefuseStart(share.Value, StartRefusedText(share.Value, total), share.Note);
        next = share.Value;
    }
    NextIndex = next;
    startIndex_ = next;
    if (!Clusters.Locate(static_cast<uint64_t>(next), run_, offset_)) {
        run_ = Clusters.Runs().size();
        offset_ = 0;
    }
    // Said once the start is known, after what the list said.
    const uint64_t from = start.IsSector ? FirstSector
                          : run_ < Clusters.Runs().size()
                              ? Geometry.FirstSectorOfCluster(Clusters.Runs()[run_].First + offset_)
                              : sectors;
    if (const std::string line = StartLineText(start, from, sectors, static_cast<uint64_t>(next),
                                               static_cast<uint64_t>(total));
        !line.empty())
        Warn(line);
    if (Outcome.State == ReadOutcome::Open) Outcome.State = ReadOutcome::Listed;
    Outcome.Skipping = SkipOverBadSectors != 0;
    raw_ = MakeHandleReader(Drive.Handle.load(), Drive.OpenString.ToNarrow());
    ProgressTimer.Start(TimerInterval);
    Drive.SkipBadSectors = SkipOverBadSectors;
    // The finders place their buffers with the geometry the list was made with.
    ListReady = 1;
    SetContinue(0);
    return true;
}

uint64_t X_Drive_FreeClustersEnumerator::ClustersBefore(uint64_t sector) const {
    // The clusters of a run lie side by side, SectorsPerRead sectors each.
    const uint64_t spc = SectorsPerRead;
    uint64_t before = 0;
    for (const ClusterRun& run : Clusters.Runs()) {
        const uint64_t first = Geometry.FirstSectorOfCluster(run.First);
        if (first >= sector) break;
        const uint64_t inside = (sector - first) / spc;
        if (inside < run.Count) return before + inside;
        before += run.Count;
    }
    return before;
}

std::vector<std::string> X_Drive_FreeClustersEnumerator::TakeWarnings() {
    std::lock_guard<std::mutex> hold(warningsLock_);
    return std::exchange(warnings_, {});
}

void X_Drive_FreeClustersEnumerator::Warn(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(warningsLock_);
        warnings_.push_back(text);
    }
    if (hWindow) PostMessageA(hWindow, WM_TASK_WARNING, 0, 0);
}

bool X_Drive_FreeClustersEnumerator::NextRun(uint64_t most, uint64_t& first,
                                             uint64_t& count) const {
    const auto& runs = Clusters.Runs();
    if (run_ >= runs.size() || most == 0) return false;
    first = runs[run_].First + offset_;
    count = std::min(most, runs[run_].Count - offset_);
    return true;
}

void X_Drive_FreeClustersEnumerator::Advance(uint64_t count) {
    offset_ += count;
    if (offset_ >= Clusters.Runs()[run_].Count) {
        ++run_;
        offset_ = 0;
    }
    NextIndex += static_cast<int64_t>(count);
}

bool X_Drive_FreeClustersEnumerator::ReadOnce(uint64_t first, uint64_t count, uint8_t* out,
                                              DWORD& error) {
    const uint64_t bytes = count * Geometry.BytesPerSector();
    uint32_t got = 0;
    if (raw_ && bytes <= UINT32_MAX &&
        raw_->ReadAt(Geometry.SectorPosition(first), out, static_cast<uint32_t>(bytes), &got)) {
        // A short count is the end of the source: what lies past it reads as zeros.
        if (got < bytes) std::memset(out + got, 0, static_cast<size_t>(bytes - got));
        return true;
    }
    error = raw_ && bytes <= UINT32_MAX ? GetLastError() : ERROR_INVALID_PARAMETER;
    if (error == 0) error = ERROR_READ_FAULT;
    return false;
}

// A failed request says nothing of where it failed: its halves are read in
// order, down to single sectors, so every sector before the first one that
// cannot be read is still read, and each unreadable one is known by itself.
uint64_t X_Drive_FreeClustersEnumerator::ReadSpan(uint64_t first, uint64_t count, uint8_t* out) {
    if (StopFlag) return 0;
    DWORD error = 0;
    if (ReadOnce(first, count, out, error)) {
        CloseBadRun();
        return count;
    }
    if (count == 1) {
        // A device that is gone or refuses the request has no sector to skip.
        if (!SkipOverBadSectors || !IsMediaReadError(error)) {
            EndUnreadable(first, error);
            return 0;
        }
        std::memset(out, 0, Geometry.BytesPerSector());
        NoteBadSector(first, error);
        return 1;
    }
    const uint64_t half = count / 2;
    const uint64_t left = ReadSpan(first, half, out);
    if (left < half) return left;
    return half + ReadSpan(first + half, count - half,
                           out + static_cast<size_t>(half) * Geometry.BytesPerSector());
}

uint64_t X_Drive_FreeClustersEnumerator::ReadClusters(uint64_t first, uint64_t count,
                                                      uint8_t* out) {
    // Numbers below the volume's first cluster have no sectors of their own.
    if (first < Geometry.FirstCluster()) return 0;
    const uint64_t spc = SectorsPerRead;
    const uint64_t start = Geometry.FirstSectorOfCluster(first);
    uint64_t wanted = count * spc;
    // The last cluster of a raw disk may be partial: it is read up to the end
    // of the disk, never past it, and the rest of its buffer is zeros.
    if (Geometry.FileSystem == 0 && wanted > 0 && start + wanted > Geometry.TotalSectors()) {
        const uint64_t held = Geometry.TotalSectors() > start ? Geometry.TotalSectors() - start : 0;
        std::memset(out + static_cast<size_t>(held) * Geometry.BytesPerSector(), 0,
                    static_cast<size_t>(wanted - held) * Geometry.BytesPerSector());
        wanted = held;
    }
    const uint64_t sectors = ReadSpan(start, wanted, out);
    const uint64_t whole = sectors == wanted ? count : sectors / spc;
    if (whole < count && Outcome.State == ReadOutcome::Unreadable)
        Outcome.Index = NextIndex.load() + static_cast<int64_t>(whole);
    return whole;
}

void X_Drive_FreeClustersEnumerator::EndUnreadable(uint64_t sector, DWORD error) {
    CloseBadRun();
    Outcome.State = ReadOutcome::Unreadable;
    Outcome.Sector = sector;
    Outcome.Error = error;
}

void X_Drive_FreeClustersEnumerator::NoteBadSector(uint64_t sector, DWORD error) {
    if (!badRun_.Continues(sector)) CloseBadRun();
    badRun_.Add(sector, 1, error);
}

void X_Drive_FreeClustersEnumerator::CloseBadRun() {
    BadRun run;
    if (!badRun_.Close(run)) return;
    const std::string text = SkippedRunText(run.First, run.Count, run.Error);
    ++Outcome.SkippedRuns;
    Warn(text);
}

bool X_Drive_FreeClustersEnumerator::ProcessBuffer() {
    uint64_t cluster = 0, count = 0;
    if (!NextRun(1, cluster, count)) {
        CloseBadRun();
        return false;
    }
    if (ReadClusters(cluster, 1, ExportBuffer) != 1) return false;
    ExportTag = cluster;
    Advance(1);
    return true;
}

bool X_Drive_FreeClustersEnumerator::ExportBatch(X_BufferRing::Slot& slot) {
    const uint32_t room = ExportRing()->Room();
    const uint32_t size = ExportRing()->BufferSize();
    const uint32_t clusterBytes = SectorsPerRead * Geometry.BytesPerSector();
    // Adjacent clusters lie side by side in the batch only when a buffer is
    // exactly one cluster; otherwise each is read on its own.
    const uint64_t most = size == clusterBytes ? room : 1;
    while (slot.Count < room) {
        if (StopFlag) return false;
        uint64_t first = 0, count = 0;
        if (!NextRun(std::min<uint64_t>(most, room - slot.Count), first, count)) {
            CloseBadRun();
            return false;
        }
        uint8_t* out = slot.Data + static_cast<size_t>(slot.Count) * size;
        // The clusters before an unreadable one are still scanned.
        const uint64_t read = ReadClusters(first, count, out);
        for (uint64_t i = 0; i < read; ++i) slot.Tags[slot.Count++] = first + i;
        Advance(read);
        if (read < count) return false;
    }
    return true;
}

// Where the scan stands once the finders are done: the first cluster they
// did not examine (a stop drops what was read ahead), else the reader's own.
void X_Drive_FreeClustersEnumerator::SettleOutcome() {
    X_BufferRing::Unexamined first;
    if (ExportRing() && ExportRing()->FirstUnexamined(first)) {
        if (Outcome.State == ReadOutcome::ReachedEnd || Outcome.State == ReadOutcome::Listed ||
            Outcome.State == ReadOutcome::Unreadable) {
            Outcome.State = ReadOutcome::Listed;
            Outcome.Index = startIndex_ + static_cast<int64_t>(first.Sequence);
            Outcome.Sector = Geometry.FirstSectorOfCluster(first.Tag);
        }
        return;
    }
    if (Outcome.State != ReadOutcome::Listed) return;
    uint64_t cluster = 0, count = 0;
    if (!NextRun(1, cluster, count)) {
        Outcome.State = ReadOutcome::ReachedEnd;
        return;
    }
    Outcome.Index = NextIndex.load();
    Outcome.Sector = Geometry.FirstSectorOfCluster(cluster);
}

void X_Drive_FreeClustersEnumerator::Finish() {
    ProgressTimer.Stop();
    CloseBadRun();
    raw_.reset();
    // The finders place their buffers with the source's geometry and take it
    // once the source is open: it stays open until the last of them has ended.
    if (ExportRing()) ExportRing()->WaitUntilNoConsumers();
    SettleOutcome();
    Drive.Close();
}

}  // namespace ZEMTA
