#include <cstdlib>

#include "disk/source/vz_drive.h"

uint8_t* VZ_Drive::FatLoadTable() {
    if (FileSystem < FS_FAT12 || FileSystem > FS_FAT32) return nullptr;
    uint64_t sectors = FatSectorsPerFat();
    uint64_t bytes = FatTableBytes();
    // The table must lie inside the volume; its size was checked when the boot sector was read.
    if (sectors == 0 || sectors > INT32_MAX || FatReservedSectors() + sectors > TotalSectors)
        return nullptr;
    uint8_t* table = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!table) return nullptr;
    if (!SeekToSector(FatReservedSectors()) ||
        !ReadSectors(table, static_cast<int>(sectors), 0, false)) {
        std::free(table);
        return nullptr;
    }
    return table;
}
