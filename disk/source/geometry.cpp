/*
 * Asks the device for its geometry, trying the extended request first and the older one only if
 * that fails. The sector count is cylinders × tracks per cylinder × sectors per track.
 */
#include "disk/source/geometry.h"

#include <cstring>

bool QueryDiskGeometry(HANDLE handle, uint64_t& sectors, uint32_t& sectorSize) {
    alignas(8) uint8_t buffer[1024] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer,
                         sizeof buffer, &returned, nullptr) &&
        !DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, buffer, sizeof buffer,
                         &returned, nullptr))
        return false;
    DISK_GEOMETRY geometry;
    // The extended answer begins with a DISK_GEOMETRY, so one copy reads either answer.
    std::memcpy(&geometry, buffer, sizeof geometry);
    sectors = static_cast<uint64_t>(geometry.Cylinders.QuadPart) * geometry.TracksPerCylinder *
              geometry.SectorsPerTrack;
    sectorSize = geometry.BytesPerSector;
    return true;
}
