#include <algorithm>
#include <cstdlib>
#include <optional>

#include "disk/fat/fat_entry.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"

// The part of the first FAT that is loaded: no more than the boot sector
// gives it, than the volume's clusters need, or than the source holds. A
// damaged FAT size must not ask for gigabytes, and past the source's end
// there is nothing to read (entries beyond the table read as free).
uint64_t VZ_Drive::FatTableBytes() const {
    if (BytesPerSector <= 0) return 0;
    const uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    const uint64_t last = FatMaxCluster();
    const std::optional<layout::FatWidth> width = FatWidthOf(FileSystem);
    const uint64_t needed = width ? FatEntryEnd(*width, last) : 0;
    const uint64_t reserved = FatReservedSectors();
    const uint64_t held = TotalSectors > reserved ? TotalSectors - reserved : 0;
    const uint64_t sectors =
        std::min({static_cast<uint64_t>(FatSectorsPerFat()), (needed + bps - 1) / bps, held});
    return sectors * bps;
}

uint8_t* VZ_Drive::FatLoadTable() {
    if (!layout::IsFatCode(FileSystem) || BytesPerSector <= 0) return nullptr;
    const uint64_t bytes = FatTableBytes();
    const uint64_t sectors = bytes / static_cast<uint64_t>(BytesPerSector);
    if (sectors == 0 || sectors > INT32_MAX) return nullptr;
    uint8_t* table = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!table) {
        ReportDiskText(this, 22, "Can't allocate memory for FAT table");
        return nullptr;
    }
    if (!SeekToSector(FatReservedSectors()) ||
        !ReadSectors(table, static_cast<int>(sectors), 0, false)) {
        std::free(table);
        return nullptr;
    }
    return table;
}
