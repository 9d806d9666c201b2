// The buffer callbacks that look at each sector's first bytes: lost FAT
// folders, boot sectors of partitions, and the text search, which finds
// nothing.
#include <cstring>
#include <string>

#include "layout/boot_sector.h"
#include "layout/fat_dirent.h"
#include "layout/le.h"
#include "scan/single/scanner.h"

namespace {

// A FAT boot sector laid out as the FAT standard lays it out: a jump, a
// plausible sector size and the type text where its layout keeps it. The
// label, or nullptr for any other sector.
const char* FatBootLabel(const uint8_t* s, size_t size) {
    if (size < sizeof(layout::Fat32BootLayout)) return nullptr;
    if (!((s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9)) return nullptr;
    const uint16_t bps = layout::ParseFatBoot(s, size).bytesPerSector;
    if (bps < 512 || bps > 32768 || !layout::IsPowerOfTwo(bps)) return nullptr;
    if (std::memcmp(s + layout::kFat32TypeOffset, "FAT32", 5) == 0) return "FAT32";
    if (std::memcmp(s + layout::kFat16TypeOffset, "FAT12", 5) == 0) return "FAT12";
    if (std::memcmp(s + layout::kFat16TypeOffset, "FAT16", 5) == 0) return "FAT16";
    return nullptr;
}

}  // namespace

bool TScanner::OnBufferFatFolderSearch(void*, TScanner* s, uint8_t* buffer, int32_t sectors,
                                       uint64_t position) {
    if (s == nullptr || buffer == nullptr || sectors <= 0 || s->SectorSize < 64) return true;
    const size_t ss = s->SectorSize;
    for (int32_t i = 0; i < sectors; ++i) {
        const uint8_t* p = buffer + static_cast<size_t>(i) * ss;
        if (!layout::IsFatFolderStart(p)) continue;
        s->FoundStart = position + static_cast<uint32_t>(static_cast<size_t>(i) * ss);
        s->FoundSize = 0;
        s->SetFoundName("folder " + std::to_string(s->FoundStart));
        s->SetFoundExtension("");
        s->RegisterFileGeneric();
    }
    return true;
}

bool TScanner::OnBufferPartitionSearch(void*, TScanner* s, uint8_t* buffer, int32_t sectors,
                                       uint64_t position) {
    if (s == nullptr || buffer == nullptr || sectors <= 0 || s->SectorSize < 512) return true;
    const size_t ss = s->SectorSize;
    for (int32_t i = 0; i < sectors; ++i) {
        const uint8_t* p = buffer + static_cast<size_t>(i) * ss;
        const char* label = nullptr;
        uint64_t size = 0;
        const uint8_t* oem = p + offsetof(layout::NtfsBootLayout, oemName);
        if (oem[0] == 'N') {
            if (p[0] != 0xEB || p[1] != 0x52 || p[2] != 0x90 || std::memcmp(oem, "NTFS", 4) != 0)
                continue;
            label = "NTFS";
            size = layout::ParseNtfsBoot(p, ss).totalSectors;
        } else {
            label = FatBootLabel(p, ss);
            if (label == nullptr) continue;
            size = layout::ParseFatBoot(p, ss).TotalSectors();
        }
        if (static_cast<int64_t>(size) < 0) continue;
        s->FoundStart = position + static_cast<uint32_t>(static_cast<size_t>(i) * ss);
        s->FoundSize = size;
        s->SetFoundName(label);
        s->RegisterFileGeneric();
    }
    return true;
}

bool TScanner::OnBufferTextSearch(void*, TScanner*, uint8_t*, int32_t, uint64_t) { return true; }
