/*
 * Fills a VZ_Drive's partition table from the disk through ReadPartitionTable, reading each sector
 * by seeking to it and reading one sector. It logs a text-coded error for each failed outcome and
 * a warning when logical partitions did not fit the table.
 */
#include <cstring>
#include <string>

#include "disk/partition/partition_entry.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"

namespace {

void LogText(ThreadStatus* status, int code, const char* defaultText) {
    StatusLogError(status, DiskText(code, defaultText).c_str());
}

}  // namespace

bool VZ_Drive::UpdateExistingPartitionsList(ThreadStatus* status, PartitionEntry* table) {
    // The table is zeroed first, so a caller sees no entries after a rejected source.
    std::memset(table, 0, sizeof(PartitionEntry) * PARTITION_TABLE_SIZE);
    if (!(SourceFlags & (VZ_PHYSICAL | VZ_CDROM)) || (SourceFlags & VZ_FILE)) {
        LogText(status, 34,
                "VZ_Drive::UpdateExistingPartitionsList => The disk must be opened as a physical "
                "disk");
        return false;
    }
    // Each call moves the drive's read position.
    auto read = [this](uint64_t sector, uint8_t* buffer) {
        return SeekToSector(sector) && ReadSectors(buffer, 1, 0, false);
    };
    int leftOut = 0;
    const PartitionReadResult result =
        ReadPartitionTable(read, static_cast<uint32_t>(BytesPerSector), table, &leftOut);
    if (leftOut > 0) {
        StatusLogWarning(status, LeftOutPartitionsText(leftOut).c_str());
    }
    switch (result) {
        case PartitionReadResult::Ok:
            return true;
        case PartitionReadResult::MbrReadFailed:
            LogText(status, 35, "VZ_Drive::UpdateExistingPartitionsList => Cannot read the MBR");
            return false;
        case PartitionReadResult::BadMbrSignature:
            LogText(status, 36,
                    "VZ_Drive::UpdateExistingPartitionsList => Not valid MBR signature!");
            return false;
        case PartitionReadResult::EbrReadFailed:
            LogText(status, 38,
                    "VZ_Drive::UpdateExistingPartitionsList => Cannot read the extended boot "
                    "record at its offset from the start of the disk");
            return false;
        // A record without its signature is logged with the same text as one that cannot be read.
        case PartitionReadResult::BadEbrSignature:
            LogText(status, 38,
                    "VZ_Drive::UpdateExistingPartitionsList => Cannot read the extended boot "
                    "record at its offset from the start of the disk");
            return false;
    }
    // Reached only by a value outside the enumeration.
    return false;
}
