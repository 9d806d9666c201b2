#include "disk/source/engine_opening.h"

#include "layout/file_system.h"

const EngineOpening kVzOpening{
    "VZ_Drive",
    layout::SignatureFileSystemLaterWins,
    /*firstTrial=*/512,
    /*trialsOnImages=*/true,
    /*opensWithoutDiskGeometry=*/true,
    /*rawClusterBytes=*/0,
    /*clusterLimit=*/UINT32_MAX,
    /*unopenedBytesPerSector=*/512,
    /*unopenedSectorsPerCluster=*/0,
    /*unopenedBytesPerCluster=*/1,
    /*unopenedStartSector=*/0,
    /*unopenedSourceFlags=*/0,
};

const EngineOpening kXOpening{
    "X_Drive",
    layout::SignatureFileSystemFirstWins,
    /*firstTrial=*/64,
    /*trialsOnImages=*/false,
    /*opensWithoutDiskGeometry=*/false,
    /*rawClusterBytes=*/8192,
    /*clusterLimit=*/UINT64_MAX,
    /*unopenedBytesPerSector=*/-1,
    /*unopenedSectorsPerCluster=*/-1,
    /*unopenedBytesPerCluster=*/-1,
    /*unopenedStartSector=*/UINT64_MAX,
    /*unopenedSourceFlags=*/UINT32_MAX,
};

RawClusters RawClustersOf(const EngineOpening& rule, int32_t bytesPerSector) {
    if (rule.rawClusterBytes == 0 || bytesPerSector <= 0) return {0, 0};
    const uint32_t bps = static_cast<uint32_t>(bytesPerSector);
    // One sector when sectors are larger than the rule's cluster.
    const uint32_t bytes = bps > rule.rawClusterBytes ? bps : rule.rawClusterBytes;
    return {static_cast<int32_t>(bytes), static_cast<int32_t>(bytes / bps)};
}
