// The buffer callbacks that look at each sector's first bytes: lost FAT
// folders, boot sectors of partitions, and the text search, which finds
// nothing.
#include <cstring>
#include <string>

#include "disk/source/le.h"
#include "scan/single/scanner.h"

namespace {

// A FAT boot sector laid out as the FAT standard lays it out: a jump, a
// plausible sector size and the type text where its layout keeps it. The
// label, or nullptr for any other sector.
const char* FatBootLabel(const uint8_t* s, size_t size) {
    if (size < 90) return nullptr;
    if (!((s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9)) return nullptr;
    const uint16_t bps = Le16(s + 11);
    if (bps < 512 || bps > 32768 || (bps & (bps - 1)) != 0) return nullptr;
    if (std::memcmp(s + 82, "FAT32", 5) == 0) return "FAT32";
    if (std::memcmp(s + 54, "FAT12", 5) == 0) return "FAT12";
    if (std::memcmp(s + 54, "FAT16", 5) == 0) return "FAT16";
    return nullptr;
}

}  // namespace

bool TScanner::OnBufferFatFolderSearch(void*, TScanner* s, uint8_t* buffer, int32_t sectors,
                                       uint64_t position) {
    if (s == nullptr || buffer == nullptr || sectors <= 0 || s->SectorSize < 64) return true;
    const size_t ss = s->SectorSize;
    for (int32_t i = 0; i < sectors; ++i) {
        const uint8_t* p = buffer + static_cast<size_t>(i) * ss;
        if (p[0] != '.' || p[32] != '.' || p[33] != '.' || Le32(p + 60) != 0) continue;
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
        if (p[3] == 'N') {
            if (p[0] != 0xEB || p[1] != 0x52 || p[2] != 0x90 || std::memcmp(p + 3, "NTFS", 4) != 0)
                continue;
            label = "NTFS";
            size = Le64(p + 40);
        } else {
            label = FatBootLabel(p, ss);
            if (label == nullptr) continue;
            // Small FAT volumes keep their size in the 16-bit field only.
            size = Le16(p + 19);
            if (size == 0) size = Le32(p + 32);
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
