#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/tavro/text/format.h"
#include "scan/tasks/finder_tasks.h"

namespace ZEMTA {

namespace {

// Every byte a boot-sector test reads lies in the first 512 bytes.
constexpr int32_t kBootSectorBytes = 512;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(Le16(p)) | (static_cast<uint32_t>(Le16(p + 2)) << 16);
}
uint64_t Le64(const uint8_t* p) {
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// Sectors of one buffer that the finder can look at whole.
int32_t SectorsInBuffer(uint32_t importSize, int32_t sectorSize, int32_t sectorsPerCluster) {
    if (sectorSize <= 0) return 0;
    const int64_t fit = importSize / static_cast<uint32_t>(sectorSize);
    return static_cast<int32_t>(std::min<int64_t>(fit, sectorsPerCluster));
}

}  // namespace

bool X_PARTITION_SEARCH::Prepare() {
    if (!WaitForSource()) return false;
    SectorSize = static_cast<int32_t>(Geometry.BytesPerSector);
    SectorsPerBuffer = SectorSize < kBootSectorBytes
                           ? 0
                           : SectorsInBuffer(ImportSize, SectorSize,
                                             static_cast<int32_t>(Geometry.SectorsPerCluster));
    key_ = static_cast<uint32_t>(Drive->Source.PhysicalNumber) * 65536u +
           (Drive->Source.Flags & 0xFFFFu);
    return true;
}

int32_t X_PARTITION_SEARCH::DetectBootSector(const uint8_t* s) {
    if (s[0] != 0xEB || s[510] != 0x55 || s[511] != 0xAA) return 0;
    if (std::memcmp(s + 54, "FAT", 3) == 0) {
        if (std::memcmp(s + 57, "12", 2) == 0) return 2;
        if (std::memcmp(s + 57, "16", 2) == 0) return 3;
    }
    if (std::memcmp(s + 82, "FAT32", 5) == 0) return 4;
    if (s[36] == 0x80 && s[37] == 0x00 && s[38] == 0x80 && s[39] == 0x00) return 1;
    return 0;
}

bool X_PARTITION_SEARCH::MakeFoundItem(const uint8_t* s, int32_t kind, FoundItemMsg& item,
                                       int32_t index) {
    item.Position = ImportFirstSector() + static_cast<uint64_t>(index);
    if (kind == 1) {
        item.Size = Le64(s + 40);
    } else {
        const uint16_t small = Le16(s + 19);
        item.Size = small ? small : Le32(s + 32);
    }
    static const char* const kPrefix[] = {"", "NTFS (", "FAT12 (", "FAT16 (", "FAT32 ("};
    std::string label = std::string(kPrefix[kind]) + FormatSizeGb(item.Size, SectorSize) +
                        ")  Sector " + std::to_string(item.Position);
    std::snprintf(LabelText, sizeof LabelText, "%s", label.c_str());
    if (static_cast<int64_t>(item.Size) < 0) return false;
    item.Key = key_;
    item.Name = LabelText;
    return true;
}

bool X_PARTITION_SEARCH::ProcessBuffer() {
    for (int32_t i = 0; i < SectorsPerBuffer; ++i) {
        const uint8_t* sector =
            ImportBuffer + static_cast<size_t>(i) * static_cast<size_t>(SectorSize);
        const int32_t kind = DetectBootSector(sector);
        FoundItemMsg item;
        if (kind == 0 || !MakeFoundItem(sector, kind, item, i)) continue;
        if (!SendEngineMessage(WM_TASK_FOUND, reinterpret_cast<WPARAM>(&item), 0)) return false;
    }
    return true;
}

bool X_FAT_FOLDER_SEARCH::Prepare() {
    if (!WaitForSource()) return false;
    SectorSize = static_cast<int32_t>(Geometry.BytesPerSector);
    // The test reads bytes up to 63.
    SectorsPerBuffer = SectorSize < 64
                           ? 0
                           : SectorsInBuffer(ImportSize, SectorSize,
                                             static_cast<int32_t>(Geometry.SectorsPerCluster));
    return true;
}

bool X_FAT_FOLDER_SEARCH::IsFolderStart(const uint8_t* s) {
    return s[0] == '.' && s[32] == '.' && s[33] == '.' && Le32(s + 60) == 0;
}

bool X_FAT_FOLDER_SEARCH::ProcessBuffer() {
    for (int32_t i = 0; i < SectorsPerBuffer; ++i) {
        const uint8_t* sector =
            ImportBuffer + static_cast<size_t>(i) * static_cast<size_t>(SectorSize);
        if (!IsFolderStart(sector)) continue;
        const uint64_t s = ImportFirstSector() + static_cast<uint64_t>(i);
        std::snprintf(LabelText, sizeof LabelText, "Folder %08llu",
                      static_cast<unsigned long long>(s));
        FoundItemMsg item;
        item.Key = 0;
        item.Name = LabelText;
        item.Size = 0;
        item.Position = s * static_cast<uint64_t>(SectorSize);
        if (!SendEngineMessage(WM_TASK_FOUND, reinterpret_cast<WPARAM>(&item), 0)) return false;
    }
    return true;
}

}  // namespace ZEMTA
