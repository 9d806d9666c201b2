// How each scan engine lists the free space of a volume, one table per file
// system. The disk layer's tables (disk/source/file_system_ops.h) cannot hold
// these: the readers belong to the scans above it. A volume without a table
// (a whole disk read raw) is read whole by both engines.
#pragma once

#include <atomic>
#include <cstdint>

#include "scan/single/scan_readers.h"

namespace ZEMTA {
class X_Drive;
class CLUSTER_LIST;
}  // namespace ZEMTA

struct FreeSpaceOps {
    // The single-threaded engine: hands the free clusters to the scanner
    // (the FAT ones by the slot's loaded table).
    bool (*EnumFreeClusters)(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                             TScanBufferCallback callback, void* context, const uint8_t* fatTable,
                             bool skipBadSectors);
    // The multithreaded engine: the list of the free clusters; false (and an
    // empty list) when it cannot be read or `stop` is set.
    bool (*BuildFreeList)(ZEMTA::X_Drive& drive, ZEMTA::CLUSTER_LIST& list,
                          const std::atomic<uint8_t>* stop);
};

// Null for a raw source, one not loaded, or an unknown code.
const FreeSpaceOps* FreeSpaceOpsOf(int32_t code);
