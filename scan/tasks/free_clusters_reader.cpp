#include "scan/tasks/free_clusters_reader.h"

#include <string>

#include "core/tavro/memory/valloc.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

namespace {

// No FAT copy of a volume the engine can read is larger: 2^28 clusters of
// four bytes.
constexpr uint64_t kFatCopyLimit = 1ull << 30;

}  // namespace

X_Drive_FreeClustersEnumerator::X_Drive_FreeClustersEnumerator() {
    ProgressTimer.Callback = &X_Drive_FreeClustersEnumerator::PostProgress;
    ProgressTimer.Context = this;
}

bool X_Drive_FreeClustersEnumerator::PostProgress(void* context) {
    auto* self = static_cast<X_Drive_FreeClustersEnumerator*>(context);
    return PostMessageA(self->hWindow, WM_TASK_PROGRESS,
                        static_cast<WPARAM>(self->NextIndex.load()),
                        static_cast<LPARAM>(self->ClusterTotal.load())) != FALSE;
}

void X_Drive_FreeClustersEnumerator::SetContinue(uint8_t value) {
    if (OwnContinueFlag) *OwnContinueFlag = value;
}

bool X_Drive_FreeClustersEnumerator::FailPrepare() {
    SetContinue(0);
    return false;
}

bool X_Drive_FreeClustersEnumerator::SeekTo(uint64_t position) {
    if (Drive.Seek(position)) return true;
    Drive.ReportError("X_Drive::Seek", UnicodeString(), false);
    return false;
}

// The first FAT copy into Drive.FatTable; false (and no copy) when it cannot
// be had.
bool X_Drive_FreeClustersEnumerator::LoadFatCopy() {
    const uint64_t bytes =
        static_cast<uint64_t>(Geometry.SectorsPerFat()) * Geometry.BytesPerSector;
    if (bytes == 0 || bytes > kFatCopyLimit) return false;
    if (!SeekTo(Geometry.SectorPosition(Geometry.ReservedSectors))) return false;
    auto* table = static_cast<uint8_t*>(valloc(static_cast<uint32_t>(bytes)));
    if (!table) return false;
    if (!Drive.Read(table, static_cast<int32_t>(Geometry.SectorsPerFat()))) {
        vfree(table);
        return false;
    }
    Drive.FatTable = table;
    Drive.FatSize = static_cast<uint32_t>(bytes);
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
    switch (Geometry.FileSystem) {
        case 1:
        case 2:
        case 3:
            if (LoadFatCopy()) BuildFatFreeList(Drive, Clusters);
            vfree(Drive.FatTable);
            Drive.FatTable = nullptr;
            Drive.FatSize = 0;
            break;
        case 4:
            BuildNtfsFreeList(Drive, Clusters);
            break;
        case 0:
            break;
        default:
            Drive.Close();
            return FailPrepare();
    }
    int64_t total = Geometry.FileSystem == 0
                        ? static_cast<int32_t>(static_cast<uint32_t>(Geometry.TotalClusters))
                        : static_cast<int64_t>(Clusters.size());
    ClusterTotal = static_cast<int32_t>(total);
    const int64_t next = StartIsPercent ? total * StartValue / 100 : StartValue;
    if (next < 0 || next > total) {
        std::string text = "Cluster index is out of bounds. Current = " + std::to_string(next) +
                           ". Max = " + std::to_string(total) + " .";
        ReportError(UnicodeString::FromAnsi(text.c_str()));
        return FailPrepare();
    }
    NextIndex = static_cast<int32_t>(next);
    ProgressTimer.Start(TimerInterval);
    if (Geometry.FileSystem == 0 && next > 0 &&
        !SeekTo(Geometry.ClusterPosition(static_cast<uint64_t>(next)))) {
        ProgressTimer.Stop();
        return FailPrepare();
    }
    Drive.SkipBadSectors = SkipOverBadSectors;
    SetContinue(0);
    return true;
}

bool X_Drive_FreeClustersEnumerator::ProcessBuffer() {
    const int32_t index = NextIndex.load();
    if (index < 0 || index >= ClusterTotal.load()) return false;
    if (Geometry.FileSystem != 0) {
        if (static_cast<size_t>(index) >= Clusters.size()) return false;
        const uint32_t c = Clusters[static_cast<size_t>(index)];
        ExportTag = c;
        if (Geometry.IsFat() && c < 2) return false;
        if (!SeekTo(Geometry.ClusterPosition(c))) return false;
        if (!Drive.Read(ExportBuffer, static_cast<int32_t>(SectorsPerRead))) return false;
    } else {
        if (!Drive.Read(ExportBuffer, static_cast<int32_t>(SectorsPerRead))) return false;
        ExportTag = static_cast<uint32_t>(index);
    }
    NextIndex = index + 1;
    return true;
}

void X_Drive_FreeClustersEnumerator::Finish() {
    Drive.Close();
    ProgressTimer.Stop();
}

}  // namespace ZEMTA
