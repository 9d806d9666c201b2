/*
 * Copies format records and rebuilds, under SelectedLock, the list of records whose Selected byte
 * is set, in table order.
 */
#include "scan/tasks/x_format_store.h"

#include <algorithm>

namespace ZEMTA {

void CopyFormatRecord(FormatRecord* destination, const FormatRecord* source) {
    *destination = *source;
}

void X_FormatStore::BuildSelectedList() {
    std::lock_guard<std::mutex> hold(SelectedLock);
    SelectedCount = 0;
    // The loop is capped at kFormatSlots, so a Count above the table size cannot run past either
    // array.
    const uint32_t count = std::min(Count, kFormatSlots);
    for (uint32_t i = 0; i < count; ++i) {
        if (!Records[i].Selected) continue;
        CopyFormatRecord(&SelectedRecords[SelectedCount], &Records[i]);
        // SelectedIndex maps each list position back to its table index.
        SelectedIndex[SelectedCount] = i;
        ++SelectedCount;
    }
}

}  // namespace ZEMTA
