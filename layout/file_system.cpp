#include "layout/file_system.h"

#include <cstring>

#include "layout/boot_sector.h"
#include "layout/le.h"

namespace layout {

namespace {

bool HasText(const uint8_t* sector, size_t len, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    return at <= len && n <= len - at && std::memcmp(sector + at, text, n) == 0;
}

constexpr size_t kNtfsOem = offsetof(NtfsBootLayout, oemName);
// Every byte the partition finders read lies in the first 512 bytes.
constexpr size_t kBootSectorBytes = 512;

}  // namespace

const char* FileSystemName(int32_t code) {
    switch (code) {
        case FS_FAT12:
            return "FAT12";
        case FS_FAT16:
            return "FAT16";
        case FS_FAT32:
            return "FAT32";
        case FS_NTFS:
            return "NTFS";
        default:
            return "";
    }
}

int32_t SignatureFileSystemLaterWins(const uint8_t* sector, size_t len) {
    int32_t code = FS_NONE;
    if (HasText(sector, len, kNtfsOem, "NTFS")) code = FS_NTFS;
    if (HasText(sector, len, kFat16TypeOffset, "FAT12")) code = FS_FAT12;
    if (HasText(sector, len, kFat16TypeOffset, "FAT16")) code = FS_FAT16;
    if (HasText(sector, len, kFat32TypeOffset, "FAT32")) code = FS_FAT32;
    return code;
}

int32_t SignatureFileSystemFirstWins(const uint8_t* sector, size_t len) {
    if (HasText(sector, len, kNtfsOem, "NTFS")) return FS_NTFS;
    if (HasText(sector, len, kFat16TypeOffset, "FAT12")) return FS_FAT12;
    if (HasText(sector, len, kFat16TypeOffset, "FAT16")) return FS_FAT16;
    if (HasText(sector, len, kFat32TypeOffset, "FAT32")) return FS_FAT32;
    return FS_NONE;
}

int32_t PartitionFinderFileSystem(const uint8_t* s, size_t len) {
    if (len < kBootSectorBytes || s[0] != 0xEB || !HasBootSignature(s, kBootSectorBytes))
        return FS_NONE;
    if (HasText(s, len, kFat16TypeOffset, "FAT")) {
        if (HasText(s, len, kFat16TypeOffset + 3, "12")) return FS_FAT12;
        if (HasText(s, len, kFat16TypeOffset + 3, "16")) return FS_FAT16;
    }
    if (HasText(s, len, kFat32TypeOffset, "FAT32")) return FS_FAT32;
    // NTFS writes 0x80 0x00 0x80 0x00 into a field that FAT uses for its own.
    static constexpr uint8_t kNtfsMark[4] = {0x80, 0x00, 0x80, 0x00};
    if (std::memcmp(s + offsetof(NtfsBootLayout, unused3), kNtfsMark, 4) == 0) return FS_NTFS;
    return FS_NONE;
}

int32_t PartitionSearchFileSystem(const uint8_t* s, size_t len) {
    if (len <= kNtfsOem) return FS_NONE;
    if (s[kNtfsOem] == 'N') {
        const bool ntfs =
            s[0] == 0xEB && s[1] == 0x52 && s[2] == 0x90 && HasText(s, len, kNtfsOem, "NTFS");
        return ntfs ? FS_NTFS : FS_NONE;
    }
    // A FAT boot sector laid out as the FAT standard lays it out: a jump, a
    // plausible sector size and the type text where its layout keeps it.
    if (len < sizeof(Fat32BootLayout)) return FS_NONE;
    if (!((s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9)) return FS_NONE;
    const uint16_t bps = ParseFatBoot(s, len).bytesPerSector;
    if (bps < 512 || bps > 32768 || !IsPowerOfTwo(bps)) return FS_NONE;
    if (HasText(s, len, kFat32TypeOffset, "FAT32")) return FS_FAT32;
    if (HasText(s, len, kFat16TypeOffset, "FAT12")) return FS_FAT12;
    if (HasText(s, len, kFat16TypeOffset, "FAT16")) return FS_FAT16;
    return FS_NONE;
}

int32_t DriveLetterFileSystem(const uint8_t* s, size_t len) {
    if (len < kBootSectorBytes) return FS_NONE;
    const FatBootSector b = ParseFatBoot(s, len);
    const uint32_t bps = b.bytesPerSector;
    if (HasText(s, len, kNtfsOem, "NTFS    "))
        return (bps >= 256 && bps <= 4096 && IsPowerOfTwo(bps)) ? FS_NTFS : FS_NONE;
    const uint32_t media = b.media;
    if (!(bps >= 512 && bps <= 4096 && IsPowerOfTwo(bps)) || !IsPowerOfTwo(b.sectorsPerCluster) ||
        b.reservedSectors == 0 || b.numberOfFats == 0 || b.numberOfFats > 4 ||
        (media != 0xF0 && media < 0xF8))
        return FS_NONE;
    if (s[0] != 0xEB && s[0] != 0xE9) return FS_NONE;
    if (b.sectorsPerFat16 == 0)
        return (b.rootEntries == 0 && b.sectorsPerFat32 != 0) ? FS_FAT32 : FS_NONE;
    // FAT12 and FAT16 are told apart by the count of clusters, as the format
    // defines; the type text is only a label.
    const FatGeometry g = FatGeometryOf(b, false);
    if (g.totalSectors <= g.firstDataSector) return FS_NONE;
    return g.clusterCount < 4085 ? FS_FAT12 : FS_FAT16;
}

}  // namespace layout
