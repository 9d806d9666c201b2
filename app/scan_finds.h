// The main window's side of the multithreaded scan's finds: each find is
// named, stored in the running scan's result store, filed under a result
// folder and shown in the drive tree (and in the file list when the user
// looks at that folder). All of it runs on the main thread.
#pragma once

#include <cstdint>

#include "core/tavro/containers/found_file.h"
#include "scan/ui/generic_scan_context.h"

class TForm1;
struct TGenericScanResult;

// The name of a format find is cut to this many bytes on a character boundary.
inline constexpr size_t kDisplayNameSize = 1028;

// The OnFound callback of the scan context; owner is the main window.
void OnFoundFile(void* owner, ZEMTA::GenericScanContext* context, const ZEMTA::FoundItemMsg* item);
// The SetFormatTable callback: the table that names format finds.
void SetFormatTable(void* owner, ZEMTA::X_FormatStore* formats);
// The result folder of the current find, found or made; 0 when there is none.
uint32_t FindOrAddHive(TForm1* form, TGenericScanResult* store, uint32_t scanType);
// What CompareHiveName walks with: the window and the store walked.
struct HiveLookup {
    TForm1* Form;
    TGenericScanResult* Store;
};
// Enumeration callback of FindOrAddHive over the store's top level; context
// is a HiveLookup.
bool CompareHiveName(void* context, uint32_t index, TFoundFile* node, uint32_t unused);
