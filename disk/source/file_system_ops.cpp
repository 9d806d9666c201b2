#include "disk/source/file_system_ops.h"

#include <iterator>

#include "layout/file_system.h"

const FileSystemOps* FileSystemOpsOf(int32_t code) {
    // Indexed by the FS_* code; FS_NONE (a whole disk) has none.
    static const FileSystemOps* const kTable[] = {nullptr, &kFat12Ops, &kFat16Ops, &kFat32Ops,
                                                  &kNtfsOps};
    static_assert(FS_NONE == 0 && FS_NTFS == std::size(kTable) - 1);
    if (code < 0 || static_cast<size_t>(code) >= std::size(kTable)) return nullptr;
    return kTable[code];
}
