// The identity of a source (a logical drive, a physical disk, a CD-ROM drive
// or an image file, optionally narrowed to a partition). The file-system
// codes the engines share are those of layout/file_system.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "layout/file_system.h"

// Source flags; none of them set means a logical drive.
constexpr uint32_t VZ_FILE = 0x1;
constexpr uint32_t VZ_PHYSICAL = 0x10;
constexpr uint32_t VZ_CDROM = 0x20;
// Beside VZ_PHYSICAL or VZ_CDROM: a volume that starts at the device's first
// sector, as USB sticks and memory cards formatted without a partition table
// hold it. Start sector 0 alone names the whole device, read raw; with this
// flag the volume's boot sector there is read, as a partition's is.
constexpr uint32_t VZ_VOLUME = 0x40;

struct VZ_Source {
    char* ImageFileName;     // image path; only meaningful with VZ_FILE
    uint8_t DriveLetter;     // 'C' for "\\.\C:"
    uint8_t PhysicalNumber;  // n of "\\.\PHYSICALDRIVEn" or "\\.\CdRomn"
    uint32_t Flags;
    uint64_t StartSector;  // first sector of the partition; 0 = whole source (see VZ_VOLUME)
};
static_assert(sizeof(void*) != 8 || sizeof(VZ_Source) == 24,
              "VZ_Source keeps its 24-byte layout on 64-bit");

// Whether two identities name one source: an image by its path, a device by
// its number, each with the partition's start; a logical drive by its letter.
inline bool SameSource(const VZ_Source& have, const VZ_Source& want) {
    if (have.Flags != want.Flags) return false;
    if (want.Flags & VZ_FILE) {
        if (!have.ImageFileName || !want.ImageFileName) return false;
        return std::strcmp(have.ImageFileName, want.ImageFileName) == 0 &&
               have.StartSector == want.StartSector;
    }
    if (want.Flags & (VZ_PHYSICAL | VZ_CDROM))
        return have.PhysicalNumber == want.PhysicalNumber && have.StartSector == want.StartSector;
    return have.DriveLetter == want.DriveLetter;
}

inline bool IsDeviceSource(uint32_t flags) { return (flags & (VZ_PHYSICAL | VZ_CDROM)) != 0; }

// A whole physical disk or CD-ROM drive, read raw, with no file system of its own.
inline bool IsWholeDevice(uint32_t flags, uint64_t startSector) {
    return IsDeviceSource(flags) && startSector == 0 && !(flags & VZ_VOLUME);
}
inline bool IsWholeDevice(const VZ_Source& source) {
    return IsWholeDevice(source.Flags, source.StartSector);
}

// The identity of a volume the partition search found on a device, from the
// sector its boot sector gives; one at the device's first sector is marked
// as a volume, so that it does not open as the device itself.
inline VZ_Source FoundVolumeSource(uint8_t physicalNumber, uint32_t flags, uint64_t startSector) {
    return VZ_Source{nullptr, 0, physicalNumber, startSector == 0 ? flags | VZ_VOLUME : flags,
                     startSector};
}
