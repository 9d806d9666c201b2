// The boot sectors of FAT12/16/32 and NTFS volumes: their layouts, declared
// once, the parse of their fields and the one FAT geometry every engine uses.
// The layouts are byte arrays only, so each member's offset is its offset on
// disk; they are never laid over disk bytes, only used for their offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout {

// The parameter block all FAT boot sectors share.
struct FatBpbLayout {
    uint8_t jump[3];
    uint8_t oemName[8];
    uint8_t bytesPerSector[2];
    uint8_t sectorsPerCluster;
    uint8_t reservedSectors[2];
    uint8_t numberOfFats;
    uint8_t rootEntries[2];
    uint8_t totalSectors16[2];
    uint8_t media;
    uint8_t sectorsPerFat16[2];
    uint8_t sectorsPerTrack[2];
    uint8_t heads[2];
    uint8_t hiddenSectors[4];
    uint8_t totalSectors32[4];
};
static_assert(sizeof(FatBpbLayout) == 0x24);
static_assert(offsetof(FatBpbLayout, bytesPerSector) == 0x0B);
static_assert(offsetof(FatBpbLayout, sectorsPerCluster) == 0x0D);
static_assert(offsetof(FatBpbLayout, reservedSectors) == 0x0E);
static_assert(offsetof(FatBpbLayout, numberOfFats) == 0x10);
static_assert(offsetof(FatBpbLayout, rootEntries) == 0x11);
static_assert(offsetof(FatBpbLayout, totalSectors16) == 0x13);
static_assert(offsetof(FatBpbLayout, media) == 0x15);
static_assert(offsetof(FatBpbLayout, sectorsPerFat16) == 0x16);
static_assert(offsetof(FatBpbLayout, totalSectors32) == 0x20);

// The extended boot record: after the parameter block on FAT12/16, after
// the FAT32 fields on FAT32.
struct FatExtLayout {
    uint8_t driveNumber;
    uint8_t reserved;
    uint8_t bootSignature;  // 0x29 when the three fields after it are set
    uint8_t serial[4];
    uint8_t label[11];
    uint8_t fileSystemType[8];
};
static_assert(sizeof(FatExtLayout) == 26);

struct Fat16BootLayout {
    FatBpbLayout bpb;
    FatExtLayout ext;
};
static_assert(offsetof(Fat16BootLayout, ext) == 0x24);

struct Fat32BootLayout {
    FatBpbLayout bpb;
    uint8_t sectorsPerFat32[4];
    uint8_t flags[2];
    uint8_t version[2];
    uint8_t rootCluster[4];
    uint8_t fsInfoSector[2];
    uint8_t backupBootSector[2];
    uint8_t reserved[12];
    FatExtLayout ext;
};
static_assert(offsetof(Fat32BootLayout, sectorsPerFat32) == 0x24);
static_assert(offsetof(Fat32BootLayout, rootCluster) == 0x2C);
static_assert(offsetof(Fat32BootLayout, ext) == 0x40);
static_assert(sizeof(Fat32BootLayout) == 0x5A);

// Where the type texts ("FAT12   ", "FAT32   ") and the extended records lie.
inline constexpr size_t kFat16ExtOffset = offsetof(Fat16BootLayout, ext);
inline constexpr size_t kFat32ExtOffset = offsetof(Fat32BootLayout, ext);
inline constexpr size_t kFat16TypeOffset = kFat16ExtOffset + offsetof(FatExtLayout, fileSystemType);
inline constexpr size_t kFat32TypeOffset = kFat32ExtOffset + offsetof(FatExtLayout, fileSystemType);
static_assert(kFat16TypeOffset == 0x36 && kFat32TypeOffset == 0x52);

struct NtfsBootLayout {
    uint8_t jump[3];
    uint8_t oemName[8];  // "NTFS    "
    uint8_t bytesPerSector[2];
    uint8_t sectorsPerCluster;  // a count, or above 0x80 a negative power of two
    uint8_t reservedSectors[2];
    uint8_t zero1[3];
    uint8_t unused1[2];
    uint8_t media;
    uint8_t zero2[2];
    uint8_t sectorsPerTrack[2];
    uint8_t heads[2];
    uint8_t hiddenSectors[4];
    uint8_t unused2[4];
    uint8_t unused3[4];  // 0x80 0x00 0x80 0x00 as formatted
    uint8_t totalSectors[8];
    uint8_t mftCluster[8];
    uint8_t mftMirrorCluster[8];
    uint8_t clustersPerRecord;  // a count, or negative: 2^-n bytes
    uint8_t pad1[3];
    uint8_t clustersPerIndex;
    uint8_t pad2[3];
    uint8_t serial[8];
    uint8_t checksum[4];
};
static_assert(offsetof(NtfsBootLayout, oemName) == 0x03);
static_assert(offsetof(NtfsBootLayout, bytesPerSector) == 0x0B);
static_assert(offsetof(NtfsBootLayout, sectorsPerCluster) == 0x0D);
static_assert(offsetof(NtfsBootLayout, unused3) == 0x24);
static_assert(offsetof(NtfsBootLayout, totalSectors) == 0x28);
static_assert(offsetof(NtfsBootLayout, mftCluster) == 0x30);
static_assert(offsetof(NtfsBootLayout, mftMirrorCluster) == 0x38);
static_assert(offsetof(NtfsBootLayout, clustersPerRecord) == 0x40);
static_assert(offsetof(NtfsBootLayout, serial) == 0x48);
static_assert(sizeof(NtfsBootLayout) == 0x54);

// The 0x55 0xAA that ends a boot sector or a partition table.
inline constexpr size_t kBootSignatureOffset = 0x1FE;
inline constexpr uint16_t kBootSignature = 0xAA55;
bool HasBootSignature(const uint8_t* sector, size_t size);

// The fields of a FAT boot sector. A field the bytes do not hold reads as 0
// (the engines keep only the first 52 bytes of a boot sector).
struct FatBootSector {
    uint16_t bytesPerSector = 0;
    uint8_t sectorsPerCluster = 0;
    uint16_t reservedSectors = 0;
    uint8_t numberOfFats = 0;
    uint16_t rootEntries = 0;
    uint16_t totalSectors16 = 0;
    uint8_t media = 0;
    uint16_t sectorsPerFat16 = 0;
    uint32_t totalSectors32 = 0;
    uint32_t sectorsPerFat32 = 0;  // FAT32 only
    uint32_t rootCluster = 0;      // FAT32 only

    // Small volumes keep their size in the 16-bit field only.
    uint64_t TotalSectors() const { return totalSectors16 ? totalSectors16 : totalSectors32; }
    uint32_t SectorsPerFat(bool fat32) const { return fat32 ? sectorsPerFat32 : sectorsPerFat16; }
};
FatBootSector ParseFatBoot(const uint8_t* sector, size_t size);

// The extended boot record of a FAT boot sector.
struct FatBootExtension {
    uint8_t bootSignature = 0;
    uint32_t serial = 0;
    uint8_t label[11] = {};
    uint8_t fileSystemType[8] = {};
    bool HasSerialAndLabel() const { return bootSignature == 0x29; }
};
FatBootExtension ParseFatBootExtension(const uint8_t* sector, size_t size, bool fat32);

// Where the areas of a FAT volume lie, in sectors from the volume's start.
struct FatGeometry {
    uint64_t firstRootSector = 0;    // after the reserved sectors and every FAT
    uint64_t rootFolderSectors = 0;  // the fixed root of FAT12/16, rounded up; 0 on FAT32
    uint64_t firstDataSector = 0;    // cluster 2
    uint64_t totalSectors = 0;       // the volume's own size
    uint64_t clusterCount = 0;       // whole clusters of the data area; 0 when it has none
};
// A root folder of N entries takes N × 32 bytes, so its last sector may be
// partly used: the sectors are rounded up, and the data area starts after it.
FatGeometry FatGeometryOf(const FatBootSector& boot, bool fat32);

// The fields of an NTFS boot sector; fields the bytes do not hold read as 0.
struct NtfsBootSector {
    uint16_t bytesPerSector = 0;
    uint8_t sectorsPerClusterRaw = 0;
    uint64_t totalSectors = 0;
    uint64_t mftCluster = 0;
    uint64_t mftMirrorCluster = 0;
    int8_t clustersPerRecordRaw = 0;
    uint64_t serial = 0;
};
NtfsBootSector ParseNtfsBoot(const uint8_t* sector, size_t size);

// Sectors per cluster from the stored byte: a count up to 0x80, above it
// 2^(256 - raw). 0 when the power is beyond 2^16.
uint32_t NtfsSectorsPerCluster(uint8_t raw);
// Bytes of an MFT record from the stored byte: raw clusters when positive,
// 2^-raw bytes when negative. 0 when raw is 0 or the power beyond 2^31.
uint64_t NtfsRecordBytes(int8_t raw, uint64_t bytesPerCluster);

}  // namespace layout
