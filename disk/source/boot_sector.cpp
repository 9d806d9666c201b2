#include "disk/source/boot_sector.h"

#include <cstring>

#include "disk/source/le.h"
#include "disk/source/vz_drive.h"

namespace {

bool HasBytes(const uint8_t* sector, size_t len, size_t at, const char* text) {
    size_t n = std::strlen(text);
    return at <= len && n <= len - at && std::memcmp(sector + at, text, n) == 0;
}

// NTFS stores large cluster sizes as a negative power of two in the same byte.
uint32_t DecodeNtSectorsPerCluster(uint8_t raw) {
    if (raw <= 0x80) return raw;
    unsigned shift = 256u - raw;
    return shift <= 16 ? (1u << shift) : 0;
}

bool CheckGeometry(uint32_t bps, uint32_t spc) {
    if (!IsPowerOfTwo(bps) || bps < 512 || bps > static_cast<uint32_t>(VZ_MAX_SECTOR_SIZE))
        return false;
    if (!IsPowerOfTwo(spc)) return false;
    // Keeps bytes per cluster well inside an i32.
    return static_cast<uint64_t>(bps) * spc <= (1u << 26);
}

bool ParseFat(const uint8_t* s, int32_t fs, BootSectorInfo& info) {
    uint32_t bps = Le16(s + BootOffset::BytesPerSector);
    uint32_t spc = s[BootOffset::SectorsPerCluster];
    if (!CheckGeometry(bps, spc)) return false;
    uint64_t total = Le16(s + BootOffset::TotalSectors16);
    if (total == 0) total = Le32(s + BootOffset::TotalSectors32);
    if (total == 0) return false;
    uint64_t perFat = fs == FS_FAT32 ? Le32(s + BootOffset::SectorsPerFat32)
                                     : Le16(s + BootOffset::SectorsPerFat16);
    uint64_t fats = s[BootOffset::NumberOfFats];
    if (perFat == 0 || fats == 0) return false;
    uint64_t rootSectors =
        fs == FS_FAT32 ? 0 : (Le16(s + BootOffset::RootEntries) * 32ull + bps - 1) / bps;
    uint64_t dataStart = Le16(s + BootOffset::ReservedSectors) + fats * perFat + rootSectors;
    if (dataStart >= total) return false;
    info.FileSystem = fs;
    info.BytesPerSector = static_cast<int32_t>(bps);
    info.SectorsPerCluster = static_cast<int32_t>(spc);
    info.TotalSectors = total;
    info.MftRecordSize = 0;
    return true;
}

bool ParseNtfs(const uint8_t* s, BootSectorInfo& info) {
    uint32_t bps = Le16(s + BootOffset::BytesPerSector);
    uint32_t spc = DecodeNtSectorsPerCluster(s[BootOffset::SectorsPerCluster]);
    if (!CheckGeometry(bps, spc)) return false;
    uint64_t total = Le64(s + BootOffset::NtTotalSectors);
    if (total == 0 || total > (UINT64_MAX / bps)) return false;
    int8_t n = static_cast<int8_t>(s[BootOffset::NtClustersPerRecord]);
    int64_t record = 0;
    if (n < 0) {
        if (n < -16 || n > -9) return false;  // 512 bytes to 64 KiB
        record = int64_t{1} << -n;
    } else {
        record = static_cast<int64_t>(n) * bps * spc;
        if (record > 65536) return false;
    }
    info.FileSystem = FS_NTFS;
    info.BytesPerSector = static_cast<int32_t>(bps);
    info.SectorsPerCluster = static_cast<int32_t>(spc);
    info.TotalSectors = total;
    info.MftRecordSize = static_cast<int32_t>(record);
    return true;
}

}  // namespace

int32_t DetectFileSystem(const uint8_t* sector, size_t len) {
    int32_t code = FS_NONE;
    if (HasBytes(sector, len, 3, "NTFS")) code = FS_NTFS;
    if (HasBytes(sector, len, 0x36, "FAT12")) code = FS_FAT12;
    if (HasBytes(sector, len, 0x36, "FAT16")) code = FS_FAT16;
    if (HasBytes(sector, len, 0x52, "FAT32")) code = FS_FAT32;
    return code;
}

bool ParseBootSector(const uint8_t* sector, size_t len, BootSectorInfo& info) {
    info = BootSectorInfo{};
    if (len < 512) return false;
    int32_t fs = DetectFileSystem(sector, len);
    if (fs == FS_NONE) return false;
    return fs == FS_NTFS ? ParseNtfs(sector, info) : ParseFat(sector, fs, info);
}
