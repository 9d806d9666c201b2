#include <cstdlib>

#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"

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
