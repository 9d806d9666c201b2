#include "scan/tasks/free_clusters_reader.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/win32/win32.h"

namespace ZEMTA {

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

// The clusters to read; false when the free space cannot be listed (the
// outcome says why) or the task was told to stop.
bool X_Drive_FreeClustersEnumerator::BuildList() {
    Clusters.clear();
    bool listed = true;
    switch (Geometry.FileSystem) {
        case 1:
        case 2:
        case 3:
            listed = BuildFatFreeList(Drive, Clusters, &StopFlag);
            break;
        case 4:
            listed = BuildNtfsFreeList(Drive, Clusters, &StopFlag);
            break;
        default:
            Clusters.AppendRun(0, Geometry.TotalClusters);
            break;
    }
    if (StopFlag) {
        Drive.Close();
        return false;
    }
    if (!listed) {
        // Nothing is read: the scan must not look complete.
        Clusters.clear();
        Outcome.State = ReadOutcome::NoFreeList;
    }
    return true;
}

bool X_Drive_FreeClustersEnumerator::Prepare() {
    // Finders keep waiting for input while the list is built.
    SetContinue(1);
    if (!Drive.LoadDisk(&Source, 0)) {
        ReportError(UnicodeString::FromAnsi("Unable to open partition..."));
        return FailPrepare();
    }
    Drive.SkipBadSectors = 0;
    Geometry = ClusterGeometry::Of(Drive);
    SectorsPerRead = Geometry.SectorsPerCluster;
    // A cluster must fit the export buffer it is read into.
    if (SectorsPerRead == 0 ||
        static_cast<uint64_t>(SectorsPerRead) * Geometry.BytesPerSector > ExportSize) {
        ReportError(UnicodeString::FromAnsi("Unable to open partition..."));
        return FailPrepare();
    }
    if (Geometry.FileSystem < 0 || Geometry.FileSystem > 4) {
        Drive.Close();
        return FailPrepare();
    }
    if (!BuildList()) return FailPrepare();
    const auto total = static_cast<int64_t>(std::min<uint64_t>(Clusters.Total(), INT64_MAX));
    ClusterTotal = total;
    const __int128 wanted =
        StartIsPercent ? static_cast<__int128>(total) * StartValue / 100 : StartValue;
    if (wanted < 0 || wanted > total) {
        const auto shown =
            static_cast<long long>(std::clamp<__int128>(wanted, LLONG_MIN, LLONG_MAX));
        std::string text = "Cluster index is out of bounds. Current = " + std::to_string(shown) +
                           ". Max = " + std::to_string(total) + " .";
        ReportError(UnicodeString::FromAnsi(text.c_str()));
        return FailPrepare();
    }
    const auto next = static_cast<int64_t>(wanted);
    NextIndex = next;
    startIndex_ = next;
    if (!Clusters.Locate(static_cast<uint64_t>(next), run_, offset_)) {
        run_ = Clusters.Runs().size();
        offset_ = 0;
    }
    if (Outcome.State == ReadOutcome::Open) Outcome.State = ReadOutcome::Listed;
    ProgressTimer.Start(TimerInterval);
    Drive.SkipBadSectors = SkipOverBadSectors;
    SetContinue(0);
    return true;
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

bool X_Drive_FreeClustersEnumerator::ReadClusters(uint64_t first, uint64_t count, uint8_t* out) {
    // FAT clusters below 2 have no sectors of their own.
    if (Geometry.IsFat() && first < 2) return false;
    return Drive.ReadAt(Geometry.ClusterPosition(first), out,
                        static_cast<int32_t>(count * SectorsPerRead));
}

bool X_Drive_FreeClustersEnumerator::ReadOne(uint64_t cluster, uint8_t* out) {
    if (ReadClusters(cluster, 1, out)) return true;
    Outcome.Error = GetLastError();
    Outcome.State = ReadOutcome::Unreadable;
    Outcome.Index = NextIndex.load();
    Outcome.Sector = Geometry.FirstSectorOfCluster(cluster);
    return false;
}

bool X_Drive_FreeClustersEnumerator::ProcessBuffer() {
    uint64_t cluster = 0, count = 0;
    if (!NextRun(1, cluster, count)) return false;
    if (!ReadOne(cluster, ExportBuffer)) return false;
    ExportTag = cluster;
    Advance(1);
    return true;
}

bool X_Drive_FreeClustersEnumerator::ExportBatch(X_BufferRing::Slot& slot) {
    const uint32_t room = ExportRing()->Room();
    const uint32_t size = ExportRing()->BufferSize();
    const uint32_t clusterBytes = SectorsPerRead * Geometry.BytesPerSector;
    // Adjacent clusters lie side by side in the batch only when a buffer is
    // exactly one cluster; otherwise each is read on its own.
    const uint64_t most = size == clusterBytes ? room : 1;
    while (slot.Count < room) {
        if (StopFlag) return false;
        uint64_t first = 0, count = 0;
        if (!NextRun(std::min<uint64_t>(most, room - slot.Count), first, count)) return false;
        uint8_t* out = slot.Data + static_cast<size_t>(slot.Count) * size;
        if (!ReadClusters(first, count, out)) {
            // Without skipping, the clusters before the unreadable one are
            // still scanned: they are read again one by one.
            for (uint64_t i = 0; i < count; ++i, out += size) {
                if (!ReadOne(first + i, out)) return false;
                slot.Tags[slot.Count++] = first + i;
                Advance(1);
            }
            continue;
        }
        for (uint64_t i = 0; i < count; ++i) slot.Tags[slot.Count++] = first + i;
        Advance(count);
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
    // The finders place their buffers with the source's geometry and take it
    // once the source is open: it stays open until the last of them has ended.
    if (ExportRing()) ExportRing()->WaitUntilNoConsumers();
    SettleOutcome();
    Drive.Close();
}

}  // namespace ZEMTA
