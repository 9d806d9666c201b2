#include "disk/source/source_open.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "disk/source/boot_copy.h"
#include "disk/source/boot_fields.h"
#include "disk/source/geometry.h"
#include "platform/win32/win32.h"

namespace {

uint64_t HeldBytes(uint64_t sectors, uint32_t sectorSize) {
    return sectors > UINT64_MAX / sectorSize ? UINT64_MAX : sectors * sectorSize;
}

// The size of the source from the start sector on: an image's file size, a
// disk's geometry, a logical drive's length. False when the opening fails.
template <class ClusterCount>
bool MeasureSource(const EngineOpening& rule, SourceOpening& io, DriveGeometry<ClusterCount>& g) {
    const HANDLE handle = io.SourceHandle();
    const uint64_t bps = static_cast<uint64_t>(g.BytesPerSector);
    g.VolumeSectors = g.TotalSectors;
    g.SourceBytes = 0;
    if (g.SourceFlags & VZ_FILE) {
        // A tail past the file system (the backup boot sector of NTFS) is no
        // cluster of it: the clusters stay the volume's.
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle, &size)) {
            io.Report(OpenFailure::NoImageSize);
            return false;
        }
        g.SourceBytes = static_cast<uint64_t>(size.QuadPart);
        g.TotalSectors = g.SourceBytes / bps;
        return true;
    }
    if (!IsDeviceSource(g.SourceFlags)) {
        // A logical drive: the boot sector's total stands, as far as the drive holds it.
        const uint64_t bytes = SourceBytesOf(handle);
        if (bytes) g.TotalSectors = std::min(g.TotalSectors, bytes / bps);
        g.SourceBytes = bytes;
        return true;
    }
    uint64_t diskSectors = 0;
    uint32_t sectorSize = 0;
    OpenFailure failure = OpenFailure::NoDiskGeometry;
    if (QueryDiskGeometry(handle, diskSectors, sectorSize)) {
        if (!UsableDiskSectorSize(rule, sectorSize)) {
            failure = OpenFailure::UnusableDiskSectorSize;
        } else if (IsWholeDevice(g.SourceFlags, g.StartSector)) {
            // A whole disk is read in its own sectors, whatever a boot sector said.
            g.TotalSectors = diskSectors;
            g.BytesPerSector = static_cast<int32_t>(sectorSize);
            g.SourceBytes = HeldBytes(diskSectors, sectorSize);
            return true;
        } else if (g.StartSector >= diskSectors) {
            io.Report(OpenFailure::StartPastDiskEnd);
            return false;
        } else {
            // A partition keeps its own size, as far as the disk holds it.
            g.TotalSectors = std::min(g.TotalSectors, diskSectors - g.StartSector);
            g.SourceBytes = HeldBytes(diskSectors - g.StartSector, sectorSize);
            return true;
        }
    }
    io.Report(failure);
    g.TotalSectors = 0;
    return rule.opensWithoutDiskGeometry;
}

// A count wider than the drive's is cut to the largest it holds.
template <class ClusterCount>
ClusterCount CountClusters(uint64_t clusters) {
    return static_cast<ClusterCount>(
        std::min<uint64_t>(clusters, std::numeric_limits<ClusterCount>::max()));
}

}  // namespace

std::string OpenStringOf(const VZ_Source& source) {
    if (source.Flags & VZ_FILE) return source.ImageFileName ? source.ImageFileName : "";
    std::string name = "\\\\.\\";
    if (source.Flags & VZ_PHYSICAL)
        name += "PHYSICALDRIVE" + std::to_string(source.PhysicalNumber);
    else if (source.Flags & VZ_CDROM)
        name += "CdRom" + std::to_string(source.PhysicalNumber);
    else
        name += std::string(1, static_cast<char>(source.DriveLetter)) + ":";
    return name;
}

int ProbeSectorSize(const EngineOpening& rule, const std::function<bool(uint32_t bytes)>& trial) {
    for (int size = rule.firstTrial; size > 0 && size <= VZ_MAX_SECTOR_SIZE; size *= 2)
        if (trial(static_cast<uint32_t>(size))) return size;
    return -1;
}

bool UsableBootSector(const EngineOpening& rule, const uint8_t* sector, size_t size, bool device,
                      BootSectorInfo& info) {
    return ParseBootSectorAs(rule.detect(sector, size), sector, size, info) &&
           (!device || static_cast<size_t>(info.BytesPerSector) == size);
}

uint64_t SourceBytesOf(HANDLE handle) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0)
        return static_cast<uint64_t>(size.QuadPart);
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                        &returned, nullptr))
        return static_cast<uint64_t>(length.Length.QuadPart);
    return 0;
}

template <class ClusterCount>
int32_t LoadBootSector(const EngineOpening& rule, SourceOpening& io, const VZ_Source& source,
                       uint8_t* buffer, DriveGeometry<ClusterCount>& g) {
    if (!buffer) {
        io.Report(OpenFailure::NoBootBuffer);
        return FS_NOT_LOADED;
    }
    std::memset(buffer, 0, VZ_BOOT_BUFFER_SIZE);
    if (!io.Rewind()) return FS_NOT_LOADED;
    int sectorSize = 512;
    if ((g.SourceFlags & VZ_FILE) && !rule.trialsOnImages) {
        g.BytesPerSector = sectorSize;
    } else if ((sectorSize = io.DetectSectorSize(buffer)) < 0) {
        io.Report(OpenFailure::NoSectorSize);
        return FS_NOT_LOADED;
    }
    if (!io.SeekToStart()) {
        io.Report(OpenFailure::NoStartPosition);
        return FS_NOT_LOADED;
    }
    std::memset(buffer, 0, VZ_BOOT_BUFFER_SIZE);
    if (!io.ReadSector(buffer)) return FS_NOT_LOADED;

    g.TotalSectors = 0;
    g.BootCopyRead = 0;
    const size_t size = static_cast<size_t>(sectorSize);
    const bool device = IsDeviceSource(g.SourceFlags);
    BootSectorInfo info;
    if (!UsableBootSector(rule, buffer, size, device, info)) {
        // A partition search may have met an intact copy of a damaged boot sector.
        const uint64_t copy = BootCopyOffset(source);
        std::memset(buffer, 0, VZ_BOOT_BUFFER_SIZE);
        if (copy == 0 || !io.ReadSectorAt(copy, buffer) ||
            !UsableBootSector(rule, buffer, size, device, info) ||
            !IsBootCopyAt(buffer, info, copy)) {
            io.Report(OpenFailure::UnusableBootSector);
            return FS_NOT_LOADED;
        }
        g.BootCopyRead = copy;
    }
    TakeBootSectorFields(g, buffer, info);
    g.TotalClusters =
        CountClusters<ClusterCount>(g.TotalSectors / static_cast<uint64_t>(g.SectorsPerCluster));
    return info.FileSystem;
}

template <class ClusterCount>
int32_t OpenVolume(const EngineOpening& rule, SourceOpening& io, DriveGeometry<ClusterCount>& g) {
    const bool wholeDisk = IsWholeDevice(g.SourceFlags, g.StartSector);
    const int32_t fs = wholeDisk ? FS_NONE : io.ReadBootSector();
    if (fs == FS_NOT_LOADED) return FS_NOT_LOADED;
    if (g.MftRecordSize == 0) g.MftRecordSize = 1024;
    if (!MeasureSource(rule, io, g)) return FS_NOT_LOADED;
    const RawClusters raw = wholeDisk ? RawClustersOf(rule, g.BytesPerSector) : RawClusters{0, 0};
    if (raw.bytesPerCluster > 0) {
        g.BytesPerCluster = raw.bytesPerCluster;
        g.SectorsPerCluster = raw.sectorsPerCluster;
        // A disk need not end on a cluster: its last sectors make one more,
        // partial cluster, read as far as the disk goes.
        const uint64_t spc = static_cast<uint64_t>(raw.sectorsPerCluster);
        g.TotalClusters =
            CountClusters<ClusterCount>(g.TotalSectors / spc + (g.TotalSectors % spc != 0 ? 1 : 0));
    }
    return fs;
}

template int32_t LoadBootSector(const EngineOpening&, SourceOpening&, const VZ_Source&, uint8_t*,
                                DriveGeometry<uint32_t>&);
template int32_t LoadBootSector(const EngineOpening&, SourceOpening&, const VZ_Source&, uint8_t*,
                                DriveGeometry<uint64_t>&);
template int32_t OpenVolume(const EngineOpening&, SourceOpening&, DriveGeometry<uint32_t>&);
template int32_t OpenVolume(const EngineOpening&, SourceOpening&, DriveGeometry<uint64_t>&);
