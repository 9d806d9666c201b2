// The buffer callbacks that look at each sector's first bytes: lost FAT
// folders, boot sectors of partitions, and the text search, which finds
// nothing.
#include <cstring>
#include <string>

#include "disk/ntfs/vz_nt_io.h"
#include "disk/partition/boot_sector_place.h"
#include "disk/source/boot_copy.h"
#include "disk/source/vz_drive.h"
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

namespace {

// The label of a boot sector this search finds, with its volume's size in
// sectors; nullptr for any other sector.
const char* BootLabel(const uint8_t* p, size_t ss, uint64_t& size) {
    const uint8_t* oem = p + offsetof(layout::NtfsBootLayout, oemName);
    if (oem[0] == 'N') {
        if (p[0] != 0xEB || p[1] != 0x52 || p[2] != 0x90 || std::memcmp(oem, "NTFS", 4) != 0)
            return nullptr;
        size = layout::ParseNtfsBoot(p, ss).totalSectors;
        return "NTFS";
    }
    const char* label = FatBootLabel(p, ss);
    if (label != nullptr) size = layout::ParseFatBoot(p, ss).TotalSectors();
    return label;
}

}  // namespace

// A volume found through the copy of its boot sector is listed where it
// starts, and a copy of a boot sector found too is not listed again. The
// other sectors this takes are read from the source, past the buffer.
bool TScanner::OnBufferPartitionSearch(void*, TScanner* s, uint8_t* buffer, int32_t sectors,
                                       uint64_t position) {
    if (s == nullptr || buffer == nullptr || sectors <= 0 || s->SectorSize < 512) return true;
    const size_t ss = s->SectorSize;
    const SectorReader read = [s, ss](uint64_t sector, uint8_t* out) {
        if (s->Source == nullptr || sector > UINT64_MAX / ss) return false;
        const uint64_t at = sector * ss;
        return at >= s->PartitionStart &&
               NtReadVolumeQuiet(s->Source->Drive, at - s->PartitionStart, out, ss);
    };
    for (int32_t i = 0; i < sectors; ++i) {
        const uint8_t* p = buffer + static_cast<size_t>(i) * ss;
        uint64_t size = 0;
        const char* label = BootLabel(p, ss, size);
        if (label == nullptr || static_cast<int64_t>(size) < 0) continue;
        const uint64_t start = position + static_cast<uint32_t>(static_cast<size_t>(i) * ss);
        const BootSectorKind kind = std::strcmp(label, "NTFS") == 0    ? BootSectorKind::Ntfs
                                    : std::strcmp(label, "FAT32") == 0 ? BootSectorKind::Fat32
                                                                       : BootSectorKind::Other;
        auto alike = [&](const uint8_t* other) {
            uint64_t otherSize = 0;
            const char* otherLabel = BootLabel(other, ss, otherSize);
            return otherLabel != nullptr && std::strcmp(otherLabel, label) == 0;
        };
        const BootSectorFind place =
            PlaceOfBootSector(p, static_cast<uint32_t>(ss), kind, start / ss, read, alike);
        if (place.place == BootSectorPlace::CopyOfFound) continue;
        s->FoundStart = place.volumeStart * ss;
        if (place.place == BootSectorPlace::CopyAlone && s->FoundStart >= s->PartitionStart)
            RememberBootCopy(static_cast<uint8_t>(s->PartitionDrive & 0xFF), s->PartitionFlags,
                             (s->FoundStart - s->PartitionStart) / ss, place.copyOffset);
        s->FoundSize = size;
        s->SetFoundName(label);
        s->RegisterFileGeneric();
    }
    return true;
}

bool TScanner::OnBufferTextSearch(void*, TScanner*, uint8_t*, int32_t, uint64_t) { return true; }
