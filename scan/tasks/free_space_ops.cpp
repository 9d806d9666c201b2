/*
 * Picks, by file-system code, how each scan engine lists a volume's free space: the three codes
 * after FS_NONE share the FAT table, FS_NTFS takes the NTFS one, and any other code gets none.
 */
#include "scan/tasks/free_space_ops.h"

#include <iterator>

#include "layout/file_system.h"
#include "scan/tasks/free_clusters_reader.h"

namespace {

// Fits the NTFS enumerator to the shared signature; the FAT table argument has no use here.
bool NtEnumFree(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                TScanBufferCallback callback, void* context, const uint8_t*, bool skipBadSectors) {
    return NtEnumFreeClusters(source, status, scanner, callback, context, skipBadSectors);
}

constexpr FreeSpaceOps kFatFreeSpace{FatEnumFreeClusters,
                                     ZEMTA::X_Drive_FreeClustersEnumerator::BuildFatFreeList};
constexpr FreeSpaceOps kNtfsFreeSpace{NtEnumFree,
                                      ZEMTA::X_Drive_FreeClustersEnumerator::BuildNtfsFreeList};

}  // namespace

const FreeSpaceOps* FreeSpaceOpsOf(int32_t code) {
    // Indexed by the FS_* code, as the disk layer's tables are.
    static const FreeSpaceOps* const kTable[] = {nullptr, &kFatFreeSpace, &kFatFreeSpace,
                                                 &kFatFreeSpace, &kNtfsFreeSpace};
    // Ties the table's length to FS_NTFS, so the build fails if the codes and the table drift
    // apart.
    static_assert(FS_NONE == 0 && FS_NTFS == std::size(kTable) - 1);
    // A negative or too-large code yields null, as a raw source does.
    if (code < 0 || static_cast<size_t>(code) >= std::size(kTable)) return nullptr;
    return kTable[code];
}
