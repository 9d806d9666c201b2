// One stored find of a result store as a row of the file list.
#include <string>

#include "core/tavro/text/filetype.h"
#include "disk/cache/source_cache.h"
#include "disk/fat/fat_dates.h"
#include "platform/win32/win32.h"

namespace {

// Converts the UTC time to local time and then to a system time. A failure of either step, or no
// text from SystemTimeText, gives the fixed placeholder.
std::string FindDateText(const FILETIME& utc) {
    FILETIME local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
        return "00.00.000?";
    return SystemTimeText(st).value_or("00.00.000?");
}

}  // namespace

bool RenderFoundFile(TFoundFile* file, TGenericScanResult* store, uint32_t rowData,
                     ThreadStatus* status) {
    // Every path returns true, so a tree walk using this as its callback never stops on a find. A
    // missing file, status or row callback skips the row.
    if (!file || !status || !status->AddFileRow) return true;
    const char* name = store ? store->NameOf(*file) : "";
    std::string dates[3];
    const FILETIME& first = file->Times[0];
    // Only the first time is tested. When it is all zero, all three date columns stay empty;
    // otherwise all three are formatted.
    if (first.dwLowDateTime != 0 || first.dwHighDateTime != 0)
        for (int i = 0; i < 3; ++i) dates[i] = FindDateText(file->Times[i]);
    const std::string type = GetFileTypeName(std::string_view(name));
    status->AddFileRow(name, file->Size, type.c_str(), dates[0].c_str(), dates[1].c_str(),
                       dates[2].c_str(), rowData, 0);
    return true;
}

// The context is the cache, whose CurrentStore and Status must be set before the walk starts.
bool RenderFoundFileCallback(void* context, uint32_t index, TFoundFile* node, uint32_t) {
    auto* cache = static_cast<VZ_SourceCache*>(context);
    if (!cache) return true;
    return RenderFoundFile(node, cache->CurrentStore, index, cache->Status);
}
