// Opening a source, the steps both disk engines take alike: the open
// string, the sector-size trials, the boot sector with the copy a partition
// search found for it, the check that makes a boot sector usable, and the
// measuring of what the source holds. Each engine reads through its own
// handle and says what went wrong in its own words: it hands these steps a
// SourceOpening. Where the engines differ, the steps follow the engine's
// row of disk/source/engine_opening.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "disk/source/boot_sector.h"
#include "disk/source/drive_geometry.h"
#include "disk/source/engine_opening.h"
#include "disk/source/vz_source.h"
#include "platform/win32/types.h"

// What went wrong while a source was opened. A step whose own system call
// failed has already been reported by the engine; these are what follows.
enum class OpenFailure {
    NoBootBuffer,            // the boot-sector buffer could not be had
    NoSectorSize,            // no sector-size trial read
    NoStartPosition,         // the start sector cannot be reached
    UnusableBootSector,      // neither the boot sector nor a copy of it is usable
    NoImageSize,             // the image's size cannot be had
    NoDiskGeometry,          // the disk answers neither geometry request
    UnusableDiskSectorSize,  // its sector size is none the engine reads a disk in
    StartPastDiskEnd,        // the partition starts at or past the disk's end
};

// The engine's side of the opening: its reads, each positioned and reported
// its own way, and its reports.
class SourceOpening {
public:
    virtual HANDLE SourceHandle() = 0;
    // Positions the source at its first byte.
    virtual bool Rewind() = 0;
    // The engine's sector-size trials at the position (ProbeSectorSize with
    // its row); the size found, -1 when none.
    virtual int DetectSectorSize(void* buffer) = 0;
    // Positions the source at its start sector, in sectors of the size found.
    virtual bool SeekToStart() = 0;
    // One sector at the position.
    virtual bool ReadSector(uint8_t* buffer) = 0;
    // The sector `offset` sectors after the start sector.
    virtual bool ReadSectorAt(uint64_t offset, uint8_t* buffer) = 0;
    // The engine's reading of the boot sector (which calls LoadBootSector):
    // the file system found, FS_NOT_LOADED when it failed.
    virtual int32_t ReadBootSector() = 0;
    virtual void Report(OpenFailure failure) = 0;

protected:
    ~SourceOpening() = default;
};

// The name the source is opened by: the image's path as given, else
// "\\.\C:" for a logical drive, "\\.\PHYSICALDRIVEn" or "\\.\CdRomn" (a
// physical disk when both are flagged).
std::string OpenStringOf(const VZ_Source& source);

// The sector size by trials: `trial(bytes)` reads that many bytes at the
// source's start, and a device refuses a length that is not a multiple of
// its sector. The first length that reads is the size, from the row's first
// trial doubling up to VZ_MAX_SECTOR_SIZE; -1 when none reads.
int ProbeSectorSize(const EngineOpening& rule, const std::function<bool(uint32_t bytes)>& trial);

// Whether a boot sector read in `size`-byte sectors is one the engine opens:
// the row's detection finds a file system whose fields pass the checks of
// disk/source/boot_sector.h, and on a device the boot sector's sector size
// is the device's own (the volume is read in the device's sectors).
bool UsableBootSector(const EngineOpening& rule, const uint8_t* sector, size_t size, bool device,
                      BootSectorInfo& info);

// Bytes of an opened image or logical drive, 0 when the system gives none.
uint64_t SourceBytesOf(HANDLE handle);

// Finds the sector size, reads the boot sector at the start sector and,
// when it is not usable, the copy a partition search met for `source`
// (disk/source/boot_copy.h), and takes the geometry of the one that is.
// `buffer`: VZ_BOOT_BUFFER_SIZE bytes from the engine's allocator, null when
// it had none. The file system found, or FS_NOT_LOADED after a report.
template <class ClusterCount>
int32_t LoadBootSector(const EngineOpening& rule, SourceOpening& io, const VZ_Source& source,
                       uint8_t* buffer, DriveGeometry<ClusterCount>& geometry);

// The opening after the source's handle is open: the boot sector (a whole
// disk has none: FS_NONE), an MFT record size of 1024 where the boot sector
// gives none, what the source holds, and a raw disk's clusters. A source
// that ends before its volume opens, with VolumeSectors above TotalSectors.
// The file system, or FS_NOT_LOADED after a report.
template <class ClusterCount>
int32_t OpenVolume(const EngineOpening& rule, SourceOpening& io,
                   DriveGeometry<ClusterCount>& geometry);
