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
    std::memset(table, 0, sizeof(PartitionEntry) * PARTITION_TABLE_SIZE);
    if (!(SourceFlags & (VZ_PHYSICAL | VZ_CDROM)) || (SourceFlags & VZ_FILE)) {
        LogText(
            status, 34,
            "VZ_Drive::UpdateExistingPartitionsList => диск должен открыт в режиме физич. диска");
        return false;
    }
    auto read = [this](uint64_t sector, uint8_t* buffer) {
        return SeekToSector(sector) && ReadSectors(buffer, 1, 0, false);
    };
    int leftOut = 0;
    const PartitionReadResult result =
        ReadPartitionTable(read, static_cast<uint32_t>(BytesPerSector), table, &leftOut);
    if (leftOut > 0) {
        const std::string text =
            std::to_string(leftOut) +
            " logical partition(s) beyond the partition table's room are not shown.";
        StatusLogWarning(status, text.c_str());
    }
    switch (result) {
        case PartitionReadResult::Ok:
            return true;
        case PartitionReadResult::MbrReadFailed:
            LogText(status, 35, "VZ_Drive::UpdateExistingPartitionsList => ошибка чтения MBR");
            return false;
        case PartitionReadResult::BadMbrSignature:
            LogText(status, 36,
                    "VZ_Drive::UpdateExistingPartitionsList => Not valid MBR signature!");
            return false;
        case PartitionReadResult::EbrReadFailed:
            LogText(status, 38,
                    "VZ_Drive::UpdateExistingPartitionsList => ошибка считывания SMBR, находящейся "
                    "по смещению seek "
                    "от начала диска");
            return false;
        case PartitionReadResult::BadEbrSignature:
            LogText(status, 38,
                    "VZ_Drive::UpdateExistingPartitionsList => ошибка считывания SMBR, находящейся "
                    "по смещению seek "
                    "от начала диска");
            return false;
    }
    return false;
}
