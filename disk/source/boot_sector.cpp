/*
 * Checks a boot sector's fields and fills BootSectorInfo from them. ParseBootSectorAs clears the
 * result, rejects buffers under 512 bytes, and passes NTFS and the FAT codes to their own parsers.
 * Each parser runs the shared sector and cluster size check before applying its own limits.
 * ParseBootSector picks the file system by the signature rule first, while IsBootCopyAt and
 * CheckFatListing work on values that were already parsed.
 */
#include "disk/source/boot_sector.h"

#include "layout/boot_sector.h"
#include "layout/le.h"

namespace {

// Both sizes must be powers of two, and the sector size must lie from 512 to VZ_MAX_SECTOR_SIZE.
// For example, 4096 × 16384 = 2^26 passes, but 32768 × 4096 = 2^27 fails.
bool CheckGeometry(uint32_t bps, uint32_t spc) {
    if (!layout::IsPowerOfTwo(bps) || bps < 512 || bps > static_cast<uint32_t>(VZ_MAX_SECTOR_SIZE))
        return false;
    if (!layout::IsPowerOfTwo(spc)) return false;
    // Keeps bytes per cluster well inside an i32.
    return static_cast<uint64_t>(bps) * spc <= (1u << 26);
}

bool ParseFat(const uint8_t* s, size_t len, int32_t fs, BootSectorInfo& info) {
    const layout::FatBootSector b = layout::ParseFatBoot(s, len);
    const bool fat32 = fs == FS_FAT32;
    if (!CheckGeometry(b.bytesPerSector, b.sectorsPerCluster)) return false;
    const layout::FatGeometry g = layout::FatGeometryOf(b, fat32);
    // A zero total, table size or table count leaves no usable area, and a data area that starts
    // at or after the last sector leaves no cluster.
    if (g.totalSectors == 0 || b.SectorsPerFat(fat32) == 0 || b.numberOfFats == 0) return false;
    if (g.firstDataSector >= g.totalSectors) return false;
    info.FileSystem = fs;
    info.BytesPerSector = b.bytesPerSector;
    info.SectorsPerCluster = b.sectorsPerCluster;
    info.TotalSectors = g.totalSectors;
    info.MftRecordSize = 0;
    return true;
}

bool ParseNtfs(const uint8_t* s, size_t len, BootSectorInfo& info) {
    const layout::NtfsBootSector b = layout::ParseNtfsBoot(s, len);
    const uint32_t bps = b.bytesPerSector;
    const uint32_t spc = layout::NtfsSectorsPerCluster(b.sectorsPerClusterRaw);
    if (!CheckGeometry(bps, spc)) return false;
    // The second test keeps total sectors × bytes per sector within 64 bits.
    if (b.totalSectors == 0 || b.totalSectors > (UINT64_MAX / bps)) return false;
    const int8_t n = b.clustersPerRecordRaw;
    const uint64_t record = layout::NtfsRecordBytes(n, uint64_t{bps} * spc);
    // 512 bytes to 64 KiB; a positive count of 0 leaves the size to the MFT.
    if (n < 0 ? (n < -16 || n > -9) : record > 65536) return false;
    info.FileSystem = FS_NTFS;
    info.BytesPerSector = static_cast<int32_t>(bps);
    info.SectorsPerCluster = static_cast<int32_t>(spc);
    info.TotalSectors = b.totalSectors;
    info.MftRecordSize = static_cast<int32_t>(record);
    return true;
}

}  // namespace

bool ParseBootSectorAs(int32_t fs, const uint8_t* sector, size_t len, BootSectorInfo& info) {
    // Cleared first, so every false return leaves FileSystem at FS_NONE and all sizes at 0.
    info = BootSectorInfo{};
    if (len < 512) return false;
    if (fs == FS_NTFS) return ParseNtfs(sector, len, info);
    return layout::IsFatCode(fs) && ParseFat(sector, len, fs, info);
}

bool ParseBootSector(const uint8_t* sector, size_t len, BootSectorInfo& info) {
    return ParseBootSectorAs(layout::SignatureFileSystemLaterWins(sector, len), sector, len, info);
}

// Offset 0 is the boot sector itself, so it is never its copy. For NTFS, a volume of 1000 sectors
// keeps the copy at offset 1000. For FAT32, the 16-bit backup field is read from `sector` itself,
// and the other FAT types never match.
bool IsBootCopyAt(const uint8_t* sector, const BootSectorInfo& info, uint64_t offset) {
    if (offset == 0) return false;
    if (info.FileSystem == FS_NTFS) return info.TotalSectors == offset;
    return info.FileSystem == FS_FAT32 &&
           layout::Le16(sector + offsetof(layout::Fat32BootLayout, backupBootSector)) == offset;
}

// The checks run in this order, and only the first hit is returned, with the field's value where
// it has one.
FatListingCheck CheckFatListing(const layout::FatBootSector& boot, bool fat32,
                                uint64_t maxCluster) {
    if (boot.reservedSectors == 0) return {FatListingDamage::NoReservedSectors, 0};
    if (boot.numberOfFats > kMaxFatCopies)
        return {FatListingDamage::TooManyFats, boot.numberOfFats};
    if (!fat32 && boot.rootEntries == 0) return {FatListingDamage::NoRootEntries, 0};
    if (fat32 && (boot.rootCluster < 2 || boot.rootCluster > maxCluster))
        return {FatListingDamage::RootClusterOutside, boot.rootCluster};
    return {};
}
