// What the message list says about how a scan read its source, in one
// wording for both engines: a run of unreadable sectors read as zeros, the
// end of a complete scan, and an end at a sector that cannot be read. The
// user who tries both engines on one damaged disk reads the same lines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

// "nothing found", "3 found".
std::string FoundText(uint64_t found);
// The warning for a run of `count` sectors from `first` (counted from the
// start of the scanned source) that the scan read as zeros.
std::string SkippedRunText(uint64_t first, uint64_t count, DWORD error);
// The line of a scan that read its whole source; `skippedRuns` runs of
// unreadable sectors were read as zeros on the way.
std::string ScanCompleteText(uint64_t found, uint32_t skippedRuns);
// " at sector S of T": where an early end came.
std::string EndPlaceText(uint64_t sector, uint64_t totalSectors);
// "; N found so far. The results are incomplete."
std::string IncompleteText(uint64_t found);
// The line of a scan that ended at a sector it cannot read (`where` from
// EndPlaceText). When skipping would have passed over it (the setting is off
// and the medium is damaged there), the line names the setting that does.
std::string UnreadableEndText(const std::string& where, DWORD error, bool skipping, uint64_t found);
