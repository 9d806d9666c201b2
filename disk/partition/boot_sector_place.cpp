/*
 * Decides whether a FAT32 or NTFS boot sector found at sector `at` starts its volume or is that
 * volume's backup copy. For each kind it works out where the volume would start if the find were
 * the copy. It then checks, through one reused sector buffer, whether a boot sector like the find
 * lies there. Failing that, it checks whether the structure the boot sector points to (the first
 * FAT, or an MFT record) lies where the copy would place it, and not where a volume starting at
 * the find would place it.
 */
#include "disk/partition/boot_sector_place.h"

#include <cstring>
#include <vector>

#include "layout/boot_sector.h"
#include "layout/le.h"

namespace {

// Every At call overwrites the one buffer, so a returned pointer is valid only until the next
// call.
class Sectors {
public:
    Sectors(const SectorReader& read, uint32_t sectorSize) : read_(read), buffer_(sectorSize) {}
    // The sector's bytes, nullptr when it cannot be read.
    const uint8_t* At(uint64_t sector) {
        return read_(sector, buffer_.data()) ? buffer_.data() : nullptr;
    }

private:
    const SectorReader& read_;
    std::vector<uint8_t> buffer_;
};

uint16_t Fat32CopySector(const uint8_t* boot) {
    return layout::Le16(boot + offsetof(layout::Fat32BootLayout, backupBootSector));
}

// The first sector of a FAT32 table: entry 0 holds the media byte with every
// other bit set, entry 1 the end-of-chain mark (less the two state bits).
bool FatBeginsAt(Sectors& sectors, uint64_t sector, uint8_t media) {
    const uint8_t* s = sectors.At(sector);
    if (!s) return false;
    // Only the low 28 bits of a FAT32 entry are compared, and for entry 1 only the low 26, leaving
    // out its two state bits. Example: media 0xF8 expects entry 0 to be 0x0FFFFFF8.
    return (layout::Le32(s) & 0x0FFFFFFFu) == (0x0FFFFF00u | media) &&
           (layout::Le32(s + 4) & 0x03FFFFFFu) == 0x03FFFFFFu;
}

BootSectorFind PlaceFat32(const uint8_t* boot, uint32_t size, uint64_t at, Sectors& sectors,
                          const BootSectorTest& foundAlike) {
    const layout::FatBootSector fields = layout::ParseFatBoot(boot, size);
    const uint64_t copy = Fat32CopySector(boot);
    const uint64_t reserved = fields.reservedSectors;
    BootSectorFind find{BootSectorPlace::VolumeStart, at, 0};
    // A copy sector of 0 or one outside the reserved area, or a start whose FAT sector would
    // overflow, leaves the find as a volume start.
    if (copy == 0 || copy >= reserved || at > UINT64_MAX - reserved) return find;
    if (at >= copy) {
        const uint8_t* own = sectors.At(at - copy);
        if (own && foundAlike(own)) {
            find.place = BootSectorPlace::CopyOfFound;
            find.volumeStart = at - copy;
            return find;
        }
    }
    // Example: copy 6, reserved 32 and at 1006 put the implied volume at 1000 with its FAT at
    // 1032. A volume starting at 1006 would have its FAT at 1038.
    const bool copyFits = at >= copy && FatBeginsAt(sectors, at - copy + reserved, fields.media);
    if (copyFits && !FatBeginsAt(sectors, at + reserved, fields.media))
        find = {BootSectorPlace::CopyAlone, at - copy, copy};
    return find;
}

bool MftAt(Sectors& sectors, uint64_t sector) {
    const uint8_t* s = sectors.At(sector);
    return s && std::memcmp(s, "FILE", 4) == 0;
}

BootSectorFind PlaceNtfs(const uint8_t* boot, uint32_t size, uint64_t at, Sectors& sectors,
                         const BootSectorTest& foundAlike) {
    const layout::NtfsBootSector fields = layout::ParseNtfsBoot(boot, size);
    const uint64_t count = fields.totalSectors;
    const uint64_t spc = layout::NtfsSectorsPerCluster(fields.sectorsPerClusterRaw);
    BootSectorFind find{BootSectorPlace::VolumeStart, at, 0};
    // The guard keeps at plus the MFT's sector offset from overflowing.
    if (count == 0 || spc == 0 || fields.mftCluster > (UINT64_MAX - at) / spc) return find;
    const uint64_t mft = fields.mftCluster * spc;
    if (at >= count) {
        const uint8_t* own = sectors.At(at - count);
        if (own && foundAlike(own)) {
            find.place = BootSectorPlace::CopyOfFound;
            find.volumeStart = at - count;
            return find;
        }
    }
    // The NTFS copy lies `count` sectors after the volume's start. Example: count 2000 and at 2100
    // imply a start at 100 and an MFT at 100 + mftCluster * spc.
    const bool copyFits = at >= count && MftAt(sectors, at - count + mft);
    if (copyFits && !MftAt(sectors, at + mft))
        find = {BootSectorPlace::CopyAlone, at - count, count};
    return find;
}

}  // namespace

BootSectorFind PlaceOfBootSector(const uint8_t* sector, uint32_t sectorSize, BootSectorKind kind,
                                 uint64_t at, const SectorReader& read,
                                 const BootSectorTest& foundAlike) {
    BootSectorFind find{BootSectorPlace::VolumeStart, at, 0};
    // A sector shorter than 512 bytes cannot hold the fields read below.
    if (sector == nullptr || sectorSize < 512) return find;
    // The copy's distances count sectors of the volume; on a source whose
    // sectors differ from them nothing is known about where a copy lies.
    if (layout::Le16(sector + offsetof(layout::FatBpbLayout, bytesPerSector)) != sectorSize)
        return find;
    Sectors sectors(read, sectorSize);
    if (kind == BootSectorKind::Fat32)
        return PlaceFat32(sector, sectorSize, at, sectors, foundAlike);
    if (kind == BootSectorKind::Ntfs) return PlaceNtfs(sector, sectorSize, at, sectors, foundAlike);
    // Other kinds are always volume starts.
    return find;
}
