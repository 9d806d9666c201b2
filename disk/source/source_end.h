// Where the source ends, seen from the volume: whatever its boot sector
// claims, nothing past the device's or the image file's end is read, and
// nothing is written for it. Both engines' drives keep these fields
// (DriveGeometry), so both take their ends from here.
#pragma once

#include <algorithm>
#include <cstdint>

#include "disk/source/drive_geometry.h"
#include "disk/source/vz_source.h"

// Bytes, counted from the volume's first sector, of the source's whole
// sectors: what a block in memory may be filled from.
template <class ClusterCount>
uint64_t SourceWholeBytes(const DriveGeometry<ClusterCount>& drive) {
    const uint64_t bps = drive.BytesPerSector > 0 ? uint64_t(drive.BytesPerSector) : 512;
    return drive.TotalSectors > UINT64_MAX / bps ? UINT64_MAX : drive.TotalSectors * bps;
}

// The same with the last sector of an image file that ends inside one: its
// bytes are read as far as the image holds them (SourceBytes, measured when
// it opened), and the read tells where it ends. A recovery reads no further
// than this, and a scan's find runs no further.
template <class ClusterCount>
uint64_t SourceReachBytes(const DriveGeometry<ClusterCount>& drive) {
    const uint64_t whole = SourceWholeBytes(drive);
    if (!(drive.SourceFlags & VZ_FILE)) return whole;
    return drive.SourceBytes > whole ? drive.SourceBytes : whole;
}

// The number after the last cluster that the source holds whole, counting
// from cluster `first`, which starts at the volume's sector `firstSector`;
// never above the volume's own count. A cluster past the source's end, even
// in part, holds nothing a scan could read: the scans of both engines read
// the free clusters below this number only.
template <class ClusterCount>
uint64_t HeldClusterEnd(const DriveGeometry<ClusterCount>& drive, uint64_t firstSector,
                        uint64_t first) {
    const uint64_t volume = static_cast<uint64_t>(drive.TotalClusters);
    const uint64_t held =
        drive.SectorsPerCluster > 0 && drive.TotalSectors > firstSector
            ? (drive.TotalSectors - firstSector) / static_cast<uint64_t>(drive.SectorsPerCluster)
            : 0;
    return std::min(volume, held > UINT64_MAX - first ? UINT64_MAX : first + held);
}
