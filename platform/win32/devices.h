// Disk devices: the device map, drive enumeration and the geometry requests.
//
// Device names keep their Windows form. "\\.\PHYSICALDRIVEn" are the whole
// disks of /sys/block in name order (a loop device counts when it has a backing
// file); "\\.\CdRomn" are /dev/srN; drive letters from C: go to the partitions
// and volumes carrying FAT or NTFS. The ini file named by TROVEX_DEVICE_MAP
// (section "devices") replaces or adds entries:
//   PHYSICALDRIVE1=/path/to/disk.img
//   PHYSICALDRIVE1.SectorSize=4096
//   CdRom0=/dev/sr1
//   C:=/path/to/volume.img
// A relative path is taken from the map file's folder; an empty value removes
// the entry; "NAME.Type=removable" (or fixed, cdrom) sets the drive type.
// Damage can be simulated on a mapped entry, in sectors of its sector size:
//   PHYSICALDRIVE1.BadSectors=100-131,4000        reads over them fail with 23
//   PHYSICALDRIVE1.SlowSectors=2048-4095:300      a read touching them waits 300 ms
// A read that reaches a bad sector returns the bytes before it and fails, as a
// read over a failing sector does on a real disk.
// A mapped image behaves like a device (sector-aligned reads, geometry from its
// size and sector size: 512 unless given, 2048 for a CD image).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/types.h"

#define CTL_CODE(DeviceType, Function, Method, Access) \
    (((DeviceType) << 16) | ((Access) << 14) | ((Function) << 2) | (Method))
#define FILE_DEVICE_DISK 0x00000007
#define IOCTL_DISK_BASE FILE_DEVICE_DISK
#define METHOD_BUFFERED 0
#define FILE_ANY_ACCESS 0
#define FILE_READ_ACCESS 0x0001

#define IOCTL_DISK_GET_DRIVE_GEOMETRY 0x00070000
#define IOCTL_DISK_GET_DRIVE_GEOMETRY_EX 0x000700A0
#define IOCTL_DISK_GET_LENGTH_INFO 0x0007405C

typedef enum _MEDIA_TYPE { Unknown = 0, RemovableMedia = 11, FixedMedia = 12 } MEDIA_TYPE;

// Cylinders x TracksPerCylinder x SectorsPerTrack is the exact sector count
// (one track of one sector per cylinder), so no tail sector is lost.
typedef struct _DISK_GEOMETRY {
    LARGE_INTEGER Cylinders;
    MEDIA_TYPE MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
} DISK_GEOMETRY, *PDISK_GEOMETRY;

typedef struct _DISK_GEOMETRY_EX {
    DISK_GEOMETRY Geometry;
    LARGE_INTEGER DiskSize;
    BYTE Data[1];
} DISK_GEOMETRY_EX, *PDISK_GEOMETRY_EX;

typedef struct _GET_LENGTH_INFORMATION {
    LARGE_INTEGER Length;
} GET_LENGTH_INFORMATION, *PGET_LENGTH_INFORMATION;

static_assert(sizeof(DISK_GEOMETRY) == 24, "DISK_GEOMETRY layout");
static_assert(sizeof(GET_LENGTH_INFORMATION) == 8, "GET_LENGTH_INFORMATION layout");

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped);

// "C:\", NUL, "D:\", NUL, NUL; returns the length without the last NUL.
// Too small a buffer: the size needed, that NUL included.
DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer);
// lpRootPathName "C:\" or "C:"; an unknown letter is DRIVE_NO_ROOT_DIR.
UINT GetDriveTypeA(LPCSTR lpRootPathName);
// The volume's label (FAT: its root-folder label entry, else the boot sector's;
// NTFS: the $Volume record's name), serial number and file-system name.
BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer,
                           DWORD nFileSystemNameSize);

namespace win32 {

struct DeviceEntry {
    std::string name;      // "PHYSICALDRIVE0", "CDROM0", "C:" (upper case)
    std::string path;      // /dev/... or an image file
    DWORD sectorSize = 0;  // the logical sector size; 0: the device's own (512 for an image)
    UINT driveType = DRIVE_FIXED;
    bool mapped = false;  // came from the map file
    // Simulated damage, in sectors (first and last, inclusive); mapped entries only.
    struct SectorRange {
        uint64_t first = 0;
        uint64_t last = 0;
        DWORD delayMs = 0;  // slow ranges only
    };
    std::vector<SectorRange> badSectors;
    std::vector<SectorRange> slowSectors;
};

// The current map, built on first use (scans /sys/block, reads the map file).
std::vector<DeviceEntry> DeviceMap();
// Forgets the map so the next use scans again (after TROVEX_DEVICE_MAP changes).
void ReloadDeviceMap();
// The entry for "\\.\NAME", "//./NAME", "NAME" or "C:\"; false when none.
bool LookUpDevice(const std::string& deviceName, DeviceEntry* entry);

}  // namespace win32
