// The per-file-system tables: every code a volume can carry finds its table,
// and raw, unloaded and unknown codes find none, in the disk layer and in the
// scans alike.
#include "disk/source/file_system_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "layout/file_system.h"
#include "scan/tasks/free_space_ops.h"

namespace {

struct Case {
    int32_t code;
    const FileSystemOps* ops;
    uint32_t entryBits;
    bool clustersFromDataArea;
    uint32_t firstCluster;
    uint32_t sectorsPastVolume;
};

TEST(FileSystemOps, EachCodeFindsItsTable) {
    const Case cases[] = {
        {INT32_MIN, nullptr, 0, false, 0, 0},   {FS_NOT_LOADED, nullptr, 0, false, 0, 0},
        {FS_NONE, nullptr, 0, false, 0, 0},     {FS_FAT12, &kFat12Ops, 12, true, 2, 0},
        {FS_FAT16, &kFat16Ops, 16, true, 2, 0}, {FS_FAT32, &kFat32Ops, 32, true, 2, 0},
        {FS_NTFS, &kNtfsOps, 0, false, 0, 1},   {FS_NTFS + 1, nullptr, 0, false, 0, 0},
        {INT32_MAX, nullptr, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const FileSystemOps* ops = FileSystemOpsOf(c.code);
        ASSERT_EQ(ops, c.ops);
        const FreeSpaceOps* free = FreeSpaceOpsOf(c.code);
        EXPECT_EQ(free != nullptr, ops != nullptr);
        if (!ops) continue;
        EXPECT_EQ(ops->TableEntryBits, c.entryBits);
        EXPECT_EQ(ops->ClustersFromDataArea, c.clustersFromDataArea);
        // The scans read no cluster below it: a number lower than the first
        // cluster has no sectors of its own.
        EXPECT_EQ(ops->FirstCluster, c.firstCluster);
        EXPECT_EQ(ops->SectorsPastVolume, c.sectorsPastVolume);
        // Only the FAT family has folders whose entries lie in clusters and
        // a search for lost folders.
        EXPECT_EQ(ops->FolderEntries != nullptr, layout::IsFatCode(c.code));
        EXPECT_EQ(ops->HoldsFolderEntries != nullptr, layout::IsFatCode(c.code));
        EXPECT_EQ(ops->OffersFolderSearch, layout::IsFatCode(c.code));
        EXPECT_TRUE(ops->ListFolder && ops->Analyse && ops->LoadForRecovery && ops->RecoverRow &&
                    ops->RowReach);
        EXPECT_TRUE(free->EnumFreeClusters && free->BuildFreeList);
    }
}

}  // namespace
