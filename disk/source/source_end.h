// Where the source ends, seen from the volume: whatever its boot sector
// claims, nothing past the device's or the image file's end is read, and
// nothing is written for it.
#pragma once

#include <cstdint>

#include "disk/source/vz_drive.h"

// Bytes, counted from the volume's first sector, of the source's whole
// sectors: what a block in memory may be filled from.
inline uint64_t SourceWholeBytes(const VZ_Drive& drive) {
    const uint64_t bps = drive.BytesPerSector > 0 ? uint64_t(drive.BytesPerSector) : 512;
    return drive.TotalSectors > UINT64_MAX / bps ? UINT64_MAX : drive.TotalSectors * bps;
}

// The same with the last sector of an image file that ends inside one: its
// bytes are read as far as the image holds them (SourceBytes, measured when
// it opened), and the read tells where it ends. A recovery reads no further
// than this.
inline uint64_t SourceReachBytes(const VZ_Drive& drive) {
    const uint64_t whole = SourceWholeBytes(drive);
    if (!(drive.SourceFlags & VZ_FILE)) return whole;
    return drive.SourceBytes > whole ? drive.SourceBytes : whole;
}
