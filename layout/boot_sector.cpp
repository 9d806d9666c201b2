/*
 * Reads FAT and NTFS boot-sector fields at the offsets of the layouts in the header, through
 * little-endian views bounded by the given size. From a parsed FAT sector FatGeometryOf derives
 * where the root folder and data area begin and how many clusters fit. The two NTFS helpers decode
 * the packed cluster and record sizes.
 */
#include "layout/boot_sector.h"

#include "layout/le.h"

namespace layout {

bool HasBootSignature(const uint8_t* sector, size_t size) {
    return LeView(sector, size).U16(kBootSignatureOffset) == kBootSignature;
}

FatBootSector ParseFatBoot(const uint8_t* sector, size_t size) {
    const LeView v(sector, size);
    FatBootSector b;
    b.bytesPerSector = v.U16(offsetof(FatBpbLayout, bytesPerSector));
    b.sectorsPerCluster = v.U8(offsetof(FatBpbLayout, sectorsPerCluster));
    b.reservedSectors = v.U16(offsetof(FatBpbLayout, reservedSectors));
    b.numberOfFats = v.U8(offsetof(FatBpbLayout, numberOfFats));
    b.rootEntries = v.U16(offsetof(FatBpbLayout, rootEntries));
    b.totalSectors16 = v.U16(offsetof(FatBpbLayout, totalSectors16));
    b.media = v.U8(offsetof(FatBpbLayout, media));
    b.sectorsPerFat16 = v.U16(offsetof(FatBpbLayout, sectorsPerFat16));
    b.totalSectors32 = v.U32(offsetof(FatBpbLayout, totalSectors32));
    // These two FAT32 fields are read whatever the type is, because on FAT12/16 those bytes belong
    // to the extended record, and SectorsPerFat picks the right count later.
    b.sectorsPerFat32 = v.U32(offsetof(Fat32BootLayout, sectorsPerFat32));
    b.rootCluster = v.U32(offsetof(Fat32BootLayout, rootCluster));
    return b;
}

FatBootExtension ParseFatBootExtension(const uint8_t* sector, size_t size, bool fat32) {
    const LeView v(sector, size);
    const size_t at = fat32 ? kFat32ExtOffset : kFat16ExtOffset;
    FatBootExtension e;
    e.bootSignature = v.U8(at + offsetof(FatExtLayout, bootSignature));
    e.serial = v.U32(at + offsetof(FatExtLayout, serial));
    // The label and type are copied only when the view yields all of their bytes; otherwise the
    // zero-filled defaults remain.
    if (const uint8_t* label = v.At(at + offsetof(FatExtLayout, label), sizeof e.label))
        for (size_t i = 0; i < sizeof e.label; ++i) e.label[i] = label[i];
    if (const uint8_t* type =
            v.At(at + offsetof(FatExtLayout, fileSystemType), sizeof e.fileSystemType))
        for (size_t i = 0; i < sizeof e.fileSystemType; ++i) e.fileSystemType[i] = type[i];
    return e;
}

FatGeometry FatGeometryOf(const FatBootSector& boot, bool fat32) {
    FatGeometry g;
    // The widening keeps numberOfFats times a 32-bit FAT size from overflowing. For example, 1
    // reserved sector plus 2 FATs of 9 sectors gives 19.
    g.firstRootSector =
        boot.reservedSectors + static_cast<uint64_t>(boot.numberOfFats) * boot.SectorsPerFat(fat32);
    if (!fat32 && boot.bytesPerSector != 0) {
        const uint64_t bps = boot.bytesPerSector;
        // For example, 224 entries on 512-byte sectors take 7168 bytes, which is exactly 14
        // sectors, and 512 entries take 32 sectors. A zero sector size leaves the root at 0
        // instead of dividing by it.
        g.rootFolderSectors = (boot.rootEntries * 32ull + bps - 1) / bps;
    }
    g.firstDataSector = g.firstRootSector + g.rootFolderSectors;
    g.totalSectors = boot.TotalSectors();
    // For example, a volume of 2880 sectors whose data starts at 19 + 14 = 33 has 2847 clusters at
    // one sector each.
    if (boot.sectorsPerCluster != 0 && g.totalSectors > g.firstDataSector)
        g.clusterCount = (g.totalSectors - g.firstDataSector) / boot.sectorsPerCluster;
    return g;
}

NtfsBootSector ParseNtfsBoot(const uint8_t* sector, size_t size) {
    const LeView v(sector, size);
    NtfsBootSector b;
    b.bytesPerSector = v.U16(offsetof(NtfsBootLayout, bytesPerSector));
    b.sectorsPerClusterRaw = v.U8(offsetof(NtfsBootLayout, sectorsPerCluster));
    b.totalSectors = v.U64(offsetof(NtfsBootLayout, totalSectors));
    b.mftCluster = v.U64(offsetof(NtfsBootLayout, mftCluster));
    b.mftMirrorCluster = v.U64(offsetof(NtfsBootLayout, mftMirrorCluster));
    b.clustersPerRecordRaw = v.I8(offsetof(NtfsBootLayout, clustersPerRecord));
    b.serial = v.U64(offsetof(NtfsBootLayout, serial));
    return b;
}

uint32_t NtfsSectorsPerCluster(uint8_t raw) {
    // Above 0x80 the byte is a negative power of two: 0xF4 gives a shift of 12, which is 4096
    // sectors. 0x80 itself is a plain count of 128.
    if (raw <= 0x80) return raw;
    const unsigned shift = 256u - raw;
    return shift <= 16 ? (1u << shift) : 0;
}

uint64_t NtfsRecordBytes(int8_t raw, uint64_t bytesPerCluster) {
    // For example, -10 gives 1024 bytes, while 2 with 4096-byte clusters gives 8192.
    if (raw < 0) return raw >= -31 ? (uint64_t{1} << -raw) : 0;
    return static_cast<uint64_t>(raw) * bytesPerCluster;
}

}  // namespace layout
