/*
 * Applies an engine's opening rule to two facts of a disk: whether the sector size its geometry
 * gives is accepted, and how a whole disk read raw is cut into clusters.
 */
#include "disk/source/engine_opening.h"

#include "disk/source/boot_sector.h"
#include "layout/le.h"

bool UsableDiskSectorSize(const EngineOpening& rule, uint32_t sectorSize) {
    if (!rule.checksDiskSectorSize) return sectorSize != 0;
    return layout::IsPowerOfTwo(sectorSize) &&
           sectorSize <= static_cast<uint32_t>(VZ_MAX_SECTOR_SIZE);
}

RawClusters RawClustersOf(const EngineOpening& rule, int32_t bytesPerSector) {
    if (rule.rawClusterBytes == 0 || bytesPerSector <= 0) return {0, 0};
    const uint32_t bps = static_cast<uint32_t>(bytesPerSector);
    // One sector when sectors are larger than the rule's cluster.
    const uint32_t bytes = bps > rule.rawClusterBytes ? bps : rule.rawClusterBytes;
    // A cluster is a whole number of sectors. With the 8192-byte rule, 512-byte sectors give
    // {8192, 16}, and 16384-byte sectors give {16384, 1}.
    return {static_cast<int32_t>(bytes), static_cast<int32_t>(bytes / bps)};
}
