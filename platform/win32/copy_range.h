// Bulk copies from a source at a given offset to the end of a target's written part.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace win32 {

// Copies `bytes` from `from` starting at `fromOffset` to `to` at its current
// position. The source's position is neither used nor moved, so a caller may
// keep its own reads going on the same handle; the target's position advances
// by what was written. The kernel copies file to file where it can; a block
// device, or a pair of files it cannot copy between, goes through a buffer.
// The sector-alignment rule of ReadFile on a disk device does not apply here.
// The end of the source ends the copy early: TRUE with *copied < bytes. On
// failure the last error is the Windows code (ERROR_DISK_FULL for a full
// disk) and *copied tells what reached the target. `copied` may be NULL.
BOOL CopyFileRange(HANDLE from, uint64_t fromOffset, HANDLE to, uint64_t bytes, uint64_t* copied);

// false sends every copy through the buffer, as for a block device (tests).
void SetKernelFileCopy(bool enabled);

}  // namespace win32
