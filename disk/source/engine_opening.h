// Where the two disk engines open a source differently, side by side: the
// older engine (VZ_Drive: the listing, recovery and the single-threaded
// scan) and the multithreaded scan's reader (ZEMTA::X_Drive). Each row is
// one engine; everything else about opening a source is one code for both
// (disk/source/source_open.h). The cluster count's width is the other
// difference: VZ_Drive counts in 32 bits (FAT's own width, a larger count is
// cut to it), X_Drive in 64 (disk/source/drive_geometry.h); where the count
// comes from is alike (DriveGeometry::TotalClusters).
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/file_system.h"

struct EngineOpening {
    const char* engine;
    // Which file system a boot sector announces when it carries more than
    // one signature (the rules of layout/file_system.h).
    int32_t (*detect)(const uint8_t* sector, size_t len);
    // The length of the first sector-size trial; each next trial doubles it.
    int firstTrial;
    // Whether an image's sector size is tried too, rather than taken as 512.
    bool trialsOnImages;
    // Whether a disk's sector size from its geometry must be one a disk has
    // (a power of two up to VZ_MAX_SECTOR_SIZE); without the check any size
    // but 0 is taken. Not a difference the engines were designed with: both
    // were to take the geometry's size as it comes. The check is a mend of
    // ours, so far made on X_Drive only.
    bool checksDiskSectorSize;
    // Whether a disk that gives no usable geometry still opens, with no
    // sectors, rather than failing.
    bool opensWithoutDiskGeometry;
    // The clusters a whole disk read raw is cut into (at least one sector);
    // 0 leaves the drive's cluster fields as they were.
    uint32_t rawClusterBytes;
    // The geometry of a drive that never opened a source.
    int32_t unopenedBytesPerSector;
    int32_t unopenedSectorsPerCluster;
    int32_t unopenedBytesPerCluster;
    uint64_t unopenedStartSector;
    uint32_t unopenedSourceFlags;
};

// VZ_Drive. Its detection lets a later signature override an earlier one;
// its trials start at 512, the smallest sector a disk has, on images too. A
// disk without geometry opens with no sectors, so the drive tree still shows
// it. Its listing has no use for clusters of a raw disk; until a source is
// open it counts in 512-byte sectors and 1-byte clusters, so a size computed
// before the open never divides by 0.
inline constexpr EngineOpening kVzOpening{
    .engine = "VZ_Drive",
    .detect = layout::SignatureFileSystemLaterWins,
    .firstTrial = 512,
    .trialsOnImages = true,
    .checksDiskSectorSize = false,
    .opensWithoutDiskGeometry = true,
    .rawClusterBytes = 0,
    .unopenedBytesPerSector = 512,
    .unopenedSectorsPerCluster = 0,
    .unopenedBytesPerCluster = 1,
    .unopenedStartSector = 0,
    .unopenedSourceFlags = 0,
};

// X_Drive. Its detection stops at the first signature that matches; its
// trials start at 64 on devices, and an image is read in 512-byte sectors
// without a trial. A disk without geometry, or with a sector size no disk
// has, gives the scan nothing to read and fails the load. A whole disk is
// scanned in clusters of 8 KiB; until a source is loaded every size is -1
// and the start sector all ones, so a finder that reads too early sees no
// geometry.
inline constexpr EngineOpening kXOpening{
    .engine = "X_Drive",
    .detect = layout::SignatureFileSystemFirstWins,
    .firstTrial = 64,
    .trialsOnImages = false,
    .checksDiskSectorSize = true,
    .opensWithoutDiskGeometry = false,
    .rawClusterBytes = 8192,
    .unopenedBytesPerSector = -1,
    .unopenedSectorsPerCluster = -1,
    .unopenedBytesPerCluster = -1,
    .unopenedStartSector = UINT64_MAX,
    .unopenedSourceFlags = UINT32_MAX,
};

// Whether `sectorSize`, as a disk's geometry gives it, is one the engine
// reads the disk in.
bool UsableDiskSectorSize(const EngineOpening& rule, uint32_t sectorSize);

// The clusters of a whole disk under `rule`, for `bytesPerSector`-byte
// sectors: bytes and sectors per cluster; {0, 0} when the rule keeps none.
struct RawClusters {
    int32_t bytesPerCluster;
    int32_t sectorsPerCluster;
};
RawClusters RawClustersOf(const EngineOpening& rule, int32_t bytesPerSector);
