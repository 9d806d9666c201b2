// The device map, drive enumeration and the geometry requests.
#include "platform/win32/devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include "layout/file_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_object.h"
#include "platform/win32/internal.h"

namespace win32 {
namespace {

// Uppercases byte by byte; map names, keys and type words are compared after this, so they match
// whatever their case.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Returns only the first line, without its newline, or an empty string when the file cannot be
// opened; callers treat that as absent.
std::string ReadSysText(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Lists a folder's entries, leaving out every name that starts with a dot; a folder that cannot be
// opened gives an empty list.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        }
        ::closedir(dir);
    }
    // Name order, with numbers compared as numbers (sdb2 before sdb10).
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            // Two digit runs compare by value, so "sdb2" sorts before "sdb10" and "sdb02" ties
            // with "sdb2".
            if (std::isdigit(static_cast<unsigned char>(a[i])) &&
                std::isdigit(static_cast<unsigned char>(b[j]))) {
                size_t ei = i, ej = j;
                while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
                while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
                unsigned long long na = std::strtoull(a.substr(i, ei - i).c_str(), nullptr, 10);
                unsigned long long nb = std::strtoull(b.substr(j, ej - j).c_str(), nullptr, 10);
                if (na != nb) return na < nb;
                i = ei;
                j = ej;
            } else {
                // Other characters compare as char values.
                if (a[i] != b[j]) return a[i] < b[j];
                ++i;
                ++j;
            }
        }
        // When one name runs out first, the one with less left sorts first, so "sda" comes before
        // "sda1".
        return a.size() - i < b.size() - j;
    });
    return names;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A block device whose size is zero or unreadable counts as empty and is skipped.
bool HasSize(const std::string& sysFolder) {
    return std::strtoull(ReadSysText(sysFolder + "/size").c_str(), nullptr, 10) > 0;
}

// Opens without blocking and reads only the first 512-byte sector; a device that cannot be opened
// or gives a short read counts as carrying neither file system.
bool CarriesFatOrNtfs(const std::string& devicePath) {
    int fd = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    uint8_t sector[512];
    ssize_t n = ::pread(fd, sector, sizeof sector, 0);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof sector) &&
           layout::DriveLetterFileSystem(sector, sizeof sector) != FS_NONE;
}

// Disks are visited in natural name order, so drive numbers and letters follow that order; letters
// start at C and run on across all disks.
void ScanSystem(std::vector<DeviceEntry>* map) {
    const std::string sysBlock = "/sys/block";
    int physical = 0;
    char letter = 'C';
    for (const std::string& disk : SortedEntries(sysBlock)) {
        const std::string sys = sysBlock + "/" + disk;
        // Memory disks hold no user volumes; a floppy drive without a disk can stall a read.
        if (StartsWith(disk, "ram") || StartsWith(disk, "zram") || StartsWith(disk, "fd")) continue;
        // The drive type comes from the disk and is given to each of its volumes as well.
        UINT type = ReadSysText(sys + "/removable") == "1" ? DRIVE_REMOVABLE : DRIVE_FIXED;
        // An optical drive becomes CDROMn from its own number (sr0 gives CDROM0) and gets no drive
        // letter.
        if (StartsWith(disk, "sr")) {
            map->push_back(
                {"CDROM" + disk.substr(2), "/dev/" + disk, 0, DRIVE_CDROM, false, {}, {}});
            continue;
        }
        // A loop device with no backing file is unused and skipped.
        if (StartsWith(disk, "loop") && ReadSysText(sys + "/loop/backing_file").empty()) continue;
        if (!HasSize(sys)) continue;
        // Device-mapper and md devices are volumes only: they get no PHYSICALDRIVE name but may
        // still get a letter.
        bool isVolume = StartsWith(disk, "dm-") || StartsWith(disk, "md");
        if (!isVolume) {
            // Physical numbers count only the disks kept, so skipped devices leave no gap: with
            // sda and sdb kept they are PHYSICALDRIVE0 and PHYSICALDRIVE1.
            map->push_back({"PHYSICALDRIVE" + std::to_string(physical++),
                            "/dev/" + disk,
                            0,
                            type,
                            false,
                            {},
                            {}});
        }
        // The partitions carry the volumes; a disk without any may carry one itself.
        std::vector<std::string> volumes;
        for (const std::string& part : SortedEntries(sys)) {
            struct stat st {};
            // A child folder is a partition when it holds a partition file.
            if (::stat((sys + "/" + part + "/partition").c_str(), &st) == 0)
                volumes.push_back(part);
        }
        if (volumes.empty()) volumes.push_back(disk);
        for (const std::string& volume : volumes) {
            // Once Z has been handed out, no further volume gets a letter, on this disk or on
            // later ones.
            if (letter > 'Z') break;
            // Only a volume that passes the first-sector check gets a letter and moves the letter
            // on: with sda1 rejected and sda2 accepted, sda2 becomes C:.
            if (CarriesFatOrNtfs("/dev/" + volume)) {
                map->push_back(
                    {std::string(1, letter++) + ":", "/dev/" + volume, 0, type, false, {}, {}});
            }
        }
    }
}

// Case-insensitive; any other text keeps the fallback, which the caller passes as the current
// type.
UINT TypeFromText(const std::string& text, UINT fallback) {
    std::string t = Upper(text);
    if (t == "REMOVABLE") return DRIVE_REMOVABLE;
    if (t == "FIXED") return DRIVE_FIXED;
    if (t == "CDROM") return DRIVE_CDROM;
    return fallback;
}

// "first-last" or "n", comma-separated; with `delays`, each item ends in ":ms".
// Items that do not parse are skipped.
std::vector<DeviceEntry::SectorRange> ParseSectorRanges(const std::string& text, bool delays) {
    std::vector<DeviceEntry::SectorRange> ranges;
    size_t at = 0;
    // The <= lets a trailing empty item through, so an empty string or a trailing comma yields an
    // empty item that fails to parse and is skipped.
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        at = end + 1;
        DeviceEntry::SectorRange range;
        const char* p = item.c_str();
        char* next = nullptr;
        errno = 0;
        range.first = std::strtoull(p, &next, 10);
        // "10-12,40" gives {10,12} and {40,40}; with delays, "5-7:200" gives {5,7} with delayMs
        // 200.
        if (next == p || errno != 0) continue;
        range.last = range.first;
        if (*next == '-') {
            p = next + 1;
            range.last = std::strtoull(p, &next, 10);
            // A reversed range such as 12-10 is dropped.
            if (next == p || errno != 0 || range.last < range.first) continue;
        }
        if (delays) {
            if (*next != ':') continue;
            p = next + 1;
            unsigned long ms = std::strtoul(p, &next, 10);
            // A delay above 600000 ms drops the whole range.
            if (next == p || errno != 0 || ms > 600000) continue;
            range.delayMs = static_cast<DWORD>(ms);
        }
        while (*next == ' ') ++next;
        // Trailing spaces are allowed; any other leftover, as in "5x", drops the item.
        if (*next != '\0') continue;
        ranges.push_back(range);
    }
    return ranges;
}

// Keys NAME=path (empty: remove NAME), NAME.SectorSize=n, NAME.Type=fixed|removable|cdrom,
// NAME.BadSectors=ranges, NAME.SlowSectors=ranges with delays.
void ApplyMapFile(const std::string& mapFile, std::vector<DeviceEntry>* map) {
    // Looks an entry up by its exact uppercase name.
    auto find = [map](const std::string& name) {
        return std::find_if(map->begin(), map->end(),
                            [&](const DeviceEntry& e) { return e.name == name; });
    };
    auto section = detail::ReadIniSection(mapFile, "devices");
    // The first pass takes plain names only, so a property line may come before or after its
    // device line in the file.
    for (const auto& [rawKey, value] : section) {
        std::string key = Upper(rawKey);
        if (key.find('.') != std::string::npos) continue;
        auto it = find(key);
        // An empty value removes the device, whether scanned or named earlier; its properties then
        // find no entry in the second pass.
        if (value.empty()) {
            if (it != map->end()) map->erase(it);
            continue;
        }
        // A mapped name starting with CDROM defaults to a CD drive and any other to a fixed disk;
        // a TYPE property can change this in the second pass.
        UINT type = StartsWith(key, "CDROM") ? DRIVE_CDROM : DRIVE_FIXED;
        // A relative path is taken from the map file's folder, wherever the program runs.
        std::string path = NativePath(value.c_str());
        if (path[0] != '/') path = detail::FolderOf(NativePath(mapFile.c_str())) + "/" + path;
        // Replacing an existing entry resets its sector size, type and sector ranges to these
        // defaults before the second pass.
        DeviceEntry entry{key, path, 0, type, true, {}, {}};
        if (it != map->end())
            *it = entry;
        else
            map->push_back(entry);
    }
    for (const auto& [rawKey, value] : section) {
        std::string key = Upper(rawKey);
        size_t dot = key.find('.');
        if (dot == std::string::npos) continue;
        auto it = find(key.substr(0, dot));
        // Properties of names not in the map are ignored, as are unknown property names below.
        if (it == map->end()) continue;
        std::string property = key.substr(dot + 1);
        if (property == "SECTORSIZE") {
            // A value that fails the test (1000, since 1000 & 999 is nonzero) or does not parse
            // leaves the sector size as it was; 4096 passes.
            unsigned long size = std::strtoul(value.c_str(), nullptr, 10);
            // A logical sector is a power of two from 512 to 64 KiB.
            if (size >= 512 && size <= 65536 && (size & (size - 1)) == 0)
                it->sectorSize = static_cast<DWORD>(size);
        } else if (property == "TYPE") {
            it->driveType = TypeFromText(value, it->driveType);
        } else if (property == "BADSECTORS") {
            // A later BadSectors key replaces the earlier ranges rather than adding to them.
            it->badSectors = ParseSectorRanges(value, false);
        } else if (property == "SLOWSECTORS") {
            it->slowSectors = ParseSectorRanges(value, true);
        }
    }
    // A mapped CD image reads in the CD's own sector size unless told otherwise.
    for (DeviceEntry& entry : *map) {
        // A mapped CD entry with no SectorSize given gets 2048 only when its path is a regular
        // file.
        if (entry.mapped && entry.sectorSize == 0 && entry.driveType == DRIVE_CDROM) {
            struct stat st {};
            if (::stat(entry.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                entry.sectorSize = 2048;
        }
    }
}

// Guards g_map, which is built at most once between reloads.
std::mutex g_mapMutex;
std::optional<std::vector<DeviceEntry>> g_map;

}  // namespace

// Builds the map on first use from the system scan and then the map file, and returns a copy, so a
// caller keeps its snapshot across a ReloadDeviceMap.
std::vector<DeviceEntry> DeviceMap() {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    if (!g_map) {
        std::vector<DeviceEntry> map;
        ScanSystem(&map);
        const char* mapFile = std::getenv("TROVEX_DEVICE_MAP");
        // An unset or empty environment variable leaves the scanned map as it is.
        if (mapFile != nullptr && *mapFile) ApplyMapFile(mapFile, &map);
        g_map = std::move(map);
    }
    return *g_map;
}

// Drops the cached map; the next DeviceMap call scans the system and reads the map file again.
void ReloadDeviceMap() {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_map.reset();
}

bool LookUpDevice(const std::string& deviceName, DeviceEntry* entry) {
    std::string name = deviceName;
    // Drops the four-character prefix that IsDeviceName recognises, then compares in uppercase, so
    // a name matches with or without that prefix.
    if (detail::IsDeviceName(name.c_str())) name = name.substr(4);
    name = Upper(name);
    // "C:\" and "C:/" name the drive C: too.
    if (name.size() == 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) name.pop_back();
    // Returns the first entry with that name; entry may be null when only existence is asked.
    for (const DeviceEntry& candidate : DeviceMap()) {
        if (candidate.name == name) {
            if (entry) *entry = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace win32

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID, DWORD, LPVOID lpOutBuffer,
                     DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
    // Zeroed first so that every failure reports no bytes.
    if (lpBytesReturned) *lpBytesReturned = 0;
    auto file = win32::detail::HandleAs<win32::detail::FileObject>(hDevice);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only synchronous requests are served.
    if (lpOverlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD needed = 0;
    switch (dwIoControlCode) {
        case IOCTL_DISK_GET_DRIVE_GEOMETRY:
            needed = sizeof(DISK_GEOMETRY);
            break;
        case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
            // The EX form needs only its fixed part, the geometry and the disk size; the Data area
            // after it is neither required nor written.
            needed = offsetof(DISK_GEOMETRY_EX, Data);
            break;
        case IOCTL_DISK_GET_LENGTH_INFO:
            needed = sizeof(GET_LENGTH_INFORMATION);
            break;
        default:
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
    }
    // A missing or short output buffer fails before any size is looked up.
    if (lpOutBuffer == nullptr || nOutBufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    uint64_t size = 0;
    if (!win32::detail::ObjectSize(*file, &size)) return FALSE;
    // A device handle uses its own sector size; any other file is treated as having 512-byte
    // sectors.
    const DWORD sector = file->isDevice ? file->sectorSize : 512;
    if (dwIoControlCode == IOCTL_DISK_GET_LENGTH_INFO) {
        GET_LENGTH_INFORMATION info{};
        info.Length.QuadPart = static_cast<LONGLONG>(size);
        std::memcpy(lpOutBuffer, &info, sizeof info);
    } else {
        DISK_GEOMETRY geometry{};
        // With one track per cylinder and one sector per track, the cylinder count is the sector
        // count: 1 GiB at 512 bytes gives 2097152, and a tail smaller than a sector is left out.
        geometry.Cylinders.QuadPart = static_cast<LONGLONG>(size / sector);
        geometry.MediaType = FixedMedia;
        geometry.TracksPerCylinder = 1;
        geometry.SectorsPerTrack = 1;
        geometry.BytesPerSector = sector;
        // Clears the whole required length first so that the size field and padding never keep the
        // caller's old bytes.
        std::memset(lpOutBuffer, 0, needed);
        std::memcpy(lpOutBuffer, &geometry, sizeof geometry);
        if (dwIoControlCode == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX) {
            LARGE_INTEGER diskSize;
            diskSize.QuadPart = static_cast<LONGLONG>(size);
            std::memcpy(static_cast<char*>(lpOutBuffer) + offsetof(DISK_GEOMETRY_EX, DiskSize),
                        &diskSize, sizeof diskSize);
        }
    }
    if (lpBytesReturned) *lpBytesReturned = needed;
    return TRUE;
}

namespace {

// Picks entries named as one capital letter and a colon, sorted so the list runs from A: to Z:
// whatever order the map holds.
std::vector<win32::DeviceEntry> Letters() {
    std::vector<win32::DeviceEntry> letters;
    for (const auto& entry : win32::DeviceMap()) {
        if (entry.name.size() == 2 && entry.name[1] == ':' && entry.name[0] >= 'A' &&
            entry.name[0] <= 'Z')
            letters.push_back(entry);
    }
    std::sort(letters.begin(), letters.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return letters;
}

}  // namespace

// Each root is written as letter, colon, backslash and NUL, and the whole list is closed by one
// more NUL.
DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string list;
    for (const auto& entry : Letters()) {
        list += entry.name + "\\";
        list += '\0';
    }
    // Room for the list and its closing NUL; the size asked for leaves that NUL out.
    if (lpBuffer == nullptr || nBufferLength < list.size() + 1)
        return static_cast<DWORD>(list.size() + 1);
    // With C: and D: the list is 8 bytes, 9 with the closing NUL: a buffer of 9 or more gets all 9
    // and 8 is returned, while a null or smaller buffer gets nothing and 9 is returned. With no
    // letters, a buffer of at least 1 gets a lone NUL and 0 is returned.
    std::memcpy(lpBuffer, list.data(), list.size());
    lpBuffer[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
}

UINT GetDriveTypeA(LPCSTR lpRootPathName) {
    // A null root is reported as a fixed drive.
    if (lpRootPathName == nullptr) return DRIVE_FIXED;
    win32::DeviceEntry entry;
    std::string root = lpRootPathName;
    if (root.size() >= 2 && root[1] == ':') {
        // Only the first two characters are looked up, so "C:", "C:\" and "c:\dir" all give the
        // type of C:; an unmapped letter gives DRIVE_NO_ROOT_DIR.
        if (!win32::LookUpDevice(root.substr(0, 2), &entry)) return DRIVE_NO_ROOT_DIR;
        return entry.driveType;
    }
    // A path starting with a slash or backslash is reported fixed without any lookup; other text
    // without a drive letter has no root.
    if (!root.empty() && (root[0] == '/' || root[0] == '\\')) return DRIVE_FIXED;
    return DRIVE_NO_ROOT_DIR;
}

namespace {

// A null buffer means the caller does not want this value, and the copy succeeds; otherwise the
// size must leave room for the NUL, so "NTFS" needs 5.
bool CopyText(const std::string& text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr) return true;
    if (size <= text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer,
                           DWORD nFileSystemNameSize) {
    win32::DeviceEntry entry;
    std::string root = lpRootPathName ? lpRootPathName : "";
    // Only drive-letter roots are served, looked up by their first two characters.
    if (root.size() < 2 || root[1] != ':' || !win32::LookUpDevice(root.substr(0, 2), &entry)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    int fd = ::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        win32::SetLastErrorFromErrno();
        return FALSE;
    }
    win32::detail::VolumeInfo info;
    // The volume is opened read-only and closed right after ReadVolumeInfo; data it does not
    // recognise fails with ERROR_UNRECOGNIZED_MEDIA.
    bool known = win32::detail::ReadVolumeInfo(fd, &info);
    ::close(fd);
    if (!known) {
        SetLastError(ERROR_UNRECOGNIZED_MEDIA);
        return FALSE;
    }
    // The system names FAT12 and FAT16 volumes alike.
    const char* fsName = info.fileSystem == FS_FAT12 || info.fileSystem == FS_FAT16
                             ? "FAT"
                             : layout::FileSystemName(info.fileSystem);
    // The label is copied before the file-system name, so when the second buffer is too small the
    // call fails with the label already written and no numbers set.
    if (!CopyText(info.label, lpVolumeNameBuffer, nVolumeNameSize)) return FALSE;
    if (!CopyText(fsName, lpFileSystemNameBuffer, nFileSystemNameSize)) return FALSE;
    if (lpVolumeSerialNumber) *lpVolumeSerialNumber = info.serial;
    // A fixed 255, whatever the file system.
    if (lpMaximumComponentLength) *lpMaximumComponentLength = 255;
    if (lpFileSystemFlags)
        *lpFileSystemFlags = 0x00000002 | 0x00000004;  // case kept, Unicode names
    return TRUE;
}
