#include "platform/win32/win32.h"
#include "scan/tasks/finder_tasks.h"
#include "scan/tasks/free_clusters_reader.h"

namespace ZEMTA {

bool X_FinderTask::WaitForSource() {
    if (!Drive) {
        ReportError(UnicodeString::FromAnsi("Source drive is not assigned"));
        return false;
    }
    // Where the reader's clusters lie is known once it has listed them: a
    // volume it reads whole is placed from its first sector, whatever its
    // file system. A finder fed by another task places them by the drive.
    const auto* reader = dynamic_cast<const X_Drive_FreeClustersEnumerator*>(SourceTask);
    for (;;) {
        if (reader ? reader->ListReady.load() : Drive->Ready.load()) break;
        // The reader may fail to open its source or end before this finder
        // looked: waiting on would keep the scan from ever ending.
        if (StopFlag || (SourceTask && SourceTask->StopFlag)) return false;
        Sleep(kTaskRetryMs);
    }
    Geometry = reader ? reader->Geometry : ClusterGeometry::Of(*Drive);
    FirstSector = reader ? reader->FirstSector : 0;
    // Closed again already: the reader has ended and exports nothing more.
    return Drive->FileSystem.load() >= FS_NONE && Geometry.FileSystem >= FS_NONE &&
           Geometry.BytesPerSector() > 0;
}

bool X_FinderTask::SendFind(const ScanFind& find) {
    const FoundItemMsg item = ToMessage(find);
    return SendEngineMessage(WM_TASK_FOUND, reinterpret_cast<WPARAM>(&item), 0);
}

}  // namespace ZEMTA
