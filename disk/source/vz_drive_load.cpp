#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "disk/source/disk_text.h"
#include "disk/source/geometry.h"
#include "disk/source/vz_drive.h"
#include "platform/win32/win32.h"

namespace {

const char* kText15 = "Cannot detect partition size. Unknown or damaged partition.";

uint64_t HeldBytes(uint64_t sectors, uint32_t sectorSize) {
    return sectors > UINT64_MAX / sectorSize ? UINT64_MAX : sectors * sectorSize;
}

}  // namespace

bool VZ_Drive::LoadDisk(const VZ_Source* source) {
    if (Handle) Close();
    if ((Source.Flags & VZ_FILE) && Source.ImageFileName) std::free(Source.ImageFileName);
    Source = *source;
    if (Source.Flags & VZ_FILE) {
        if (!Source.ImageFileName) {
            ReportDiskText(this, 17,
                           "VZ_Drive::LoadDisk=> Internal error: the source is flagged as an image "
                           "(VZ_FILE) but names no image file");
            return false;
        }
        Source.ImageFileName = strdup(Source.ImageFileName);
        if (!Source.ImageFileName) return false;
    }
    SourceFlags = Source.Flags;
    StartSector = Source.StartSector;
    InSectorOffset = 0;
    TotalSectors = 0;
    VolumeSectors = 0;
    SourceBytes = 0;
    BootCopyRead = 0;
    if (!InitSecurityAttributes()) {
        Close();
        return false;
    }
    if ((SourceFlags & VZ_FILE) && (SourceFlags & (VZ_PHYSICAL | VZ_CDROM))) {
        ReportDiskText(this, 18, "Flag: VZ_PHYSICAL|VZ_FILE is unsupported for now ...");
        Close();
        return false;
    }
    MakeOpenString(&Source);
    HANDLE handle =
        CreateFileA(OpenString.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    SecurityAttributesPtr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        ReportSystemError(this);
        Close();
        return false;
    }
    Handle = handle;
    if (!OpenAndMeasure()) {
        Close();
        return false;
    }
    return true;
}

bool VZ_Drive::OpenAndMeasure() {
    bool device = (SourceFlags & (VZ_PHYSICAL | VZ_CDROM)) != 0;
    if (device && StartSector == 0) {
        FileSystem = FS_NONE;
    } else if (!ReadBootSectorAndDetectFileSystem()) {
        return false;
    }
    if (MftRecordSize == 0) MftRecordSize = 1024;

    // A source may end before its volume does (a dump of a failing disk, a
    // partition cut short, a damaged size in the boot sector): it opens, its
    // size is what it holds, and the opening says how far the volume reaches.
    VolumeSectors = TotalSectors;
    SourceBytes = 0;
    if (SourceFlags & VZ_FILE) {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(Handle, &size)) {
            ReportSystemError(this);
            return false;
        }
        SourceBytes = static_cast<uint64_t>(size.QuadPart);
        TotalSectors = SourceBytes / static_cast<uint64_t>(BytesPerSector);
    } else if (device) {
        uint64_t diskSectors = 0;
        uint32_t sectorSize = 0;
        if (!QueryDiskGeometry(Handle, diskSectors, sectorSize) || sectorSize == 0) {
            ReportSystemError(this);
            TotalSectors = 0;
        } else if (StartSector == 0) {
            TotalSectors = diskSectors;
            BytesPerSector = static_cast<int32_t>(sectorSize);
            SourceBytes = HeldBytes(diskSectors, sectorSize);
        } else if (StartSector >= diskSectors) {
            ReportDiskText(this, 15, kText15);
            return false;
        } else {
            if (TotalSectors > diskSectors - StartSector) TotalSectors = diskSectors - StartSector;
            SourceBytes = HeldBytes(diskSectors - StartSector, sectorSize);
        }
    } else {
        uint64_t bytes = QuerySourceBytes();
        uint64_t held = bytes / static_cast<uint64_t>(BytesPerSector);
        if (bytes && TotalSectors > held) TotalSectors = held;
        SourceBytes = bytes;
    }
    return SeekToSector(0);
}

uint16_t VZ_Drive::FatReservedSectors() const { return FatFields.reservedSectors; }
uint16_t VZ_Drive::FatRootEntries() const { return FatFields.rootEntries; }
uint32_t VZ_Drive::FatSectorsPerFat() const {
    return FatFields.SectorsPerFat(FileSystem == FS_FAT32);
}
uint32_t VZ_Drive::FatRootCluster() const { return FatFields.rootCluster; }

layout::FatGeometry VZ_Drive::FatGeometry() const {
    return layout::FatGeometryOf(FatFields, FileSystem == FS_FAT32);
}
uint64_t VZ_Drive::FatRootDirSectors() const { return FatGeometry().rootFolderSectors; }
uint64_t VZ_Drive::FatFirstRootSector() const { return FatGeometry().firstRootSector; }
uint64_t VZ_Drive::FatFirstDataSector() const { return FatGeometry().firstDataSector; }

// The part of the first FAT that is loaded: no more than the boot sector
// gives it, than the volume's clusters need, or than the source holds. A
// damaged FAT size must not ask for gigabytes, and past the source's end
// there is nothing to read (entries beyond the table read as free).
uint64_t VZ_Drive::FatTableBytes() const {
    if (BytesPerSector <= 0) return 0;
    const uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    const uint64_t last = FatMaxCluster();
    uint64_t needed = 0;
    if (FileSystem == FS_FAT12)
        needed = last * 3 / 2 + 2;
    else if (FileSystem == FS_FAT16)
        needed = (last + 1) * 2;
    else if (FileSystem == FS_FAT32)
        needed = (last + 1) * 4;
    const uint64_t reserved = FatReservedSectors();
    const uint64_t held = TotalSectors > reserved ? TotalSectors - reserved : 0;
    const uint64_t sectors =
        std::min({static_cast<uint64_t>(FatSectorsPerFat()), (needed + bps - 1) / bps, held});
    return sectors * bps;
}

uint64_t VZ_Drive::NtMftCluster() const {
    return layout::ParseNtfsBoot(NtBoot, sizeof NtBoot).mftCluster;
}
