#include "platform/win32/win32.h"
#include "scan/tasks/finder_tasks.h"

namespace ZEMTA {

bool X_FinderTask::WaitForSource() {
    if (!Drive) {
        ReportError(UnicodeString::FromAnsi("Source drive is not assigned"));
        return false;
    }
    for (;;) {
        if (Drive->Ready.load()) break;
        // The reader may fail to open its source or end before this finder
        // looked: waiting on would keep the scan from ever ending.
        if (StopFlag || (SourceTask && SourceTask->StopFlag)) return false;
        Sleep(kTaskRetryMs);
    }
    Geometry = ClusterGeometry::Of(*Drive);
    // Closed again already: the reader has ended and exports nothing more.
    return Geometry.FileSystem >= FS_NONE && Geometry.BytesPerSector() > 0;
}

bool X_FinderTask::SendFind(const ScanFind& find) {
    const FoundItemMsg item = ToMessage(find);
    return SendEngineMessage(WM_TASK_FOUND, reinterpret_cast<WPARAM>(&item), 0);
}

}  // namespace ZEMTA
