// The format table of a multithreaded format search: the database's store
// with the list of the records the user selected for this scan.
#pragma once

#include <cstdint>
#include <mutex>

#include "scan/formatdb/format_store.h"

namespace ZEMTA {

// Copies the 72 bytes of one record.
void CopyFormatRecord(FormatRecord* destination, const FormatRecord* source);

class X_FormatStore : public TFormatStore {
public:
    // Rebuilds the selected list from the records' Selected bytes, in table
    // order. Finders of one scan may call it at the same moment.
    void BuildSelectedList();

    FormatRecord SelectedRecords[kFormatSlots] = {};
    uint32_t SelectedIndex[kFormatSlots] = {};
    uint32_t SelectedCount = 0;
    // Held while the list is rebuilt or copied.
    std::mutex SelectedLock;
};

}  // namespace ZEMTA
