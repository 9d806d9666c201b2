/*
 * Builds a partition's caption from its 1-based table number, type name, size and start sector,
 * and returns an empty string for types PartitionTypeName does not name.
 */
#include "core/tavro/text/format.h"
#include "disk/partition/partition_entry.h"
#include "disk/source/disk_text.h"

std::string PartitionCaption(int tableIndex, const PartitionEntry& entry, int32_t bytesPerSector) {
    const char* name = PartitionTypeName(entry.Type);
    if (!name) return {};
    return DiskText(75, "Partition") + std::to_string(tableIndex + 1) + " - " + name + " (" +
           FormatSizeGb(entry.SectorCount, bytesPerSector) + ")  Sector " +
           std::to_string(entry.StartSector);
}
