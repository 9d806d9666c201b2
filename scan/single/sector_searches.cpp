// The buffer callbacks that look at each sector's first bytes: lost FAT
// folders, boot sectors of partitions, and the text search, which finds
// nothing.
#include <string>

#include "disk/ntfs/vz_nt_io.h"
#include "disk/partition/boot_sector_place.h"
#include "disk/source/boot_copy.h"
#include "disk/source/vz_drive.h"
#include "layout/boot_sector.h"
#include "layout/fat_dirent.h"
#include "layout/file_system.h"
#include "layout/le.h"
#include "scan/single/scanner.h"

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

// The file system of a boot sector this search finds (FS_NONE for any other
// sector), with its volume's size in sectors.
int32_t BootFileSystem(const uint8_t* p, size_t ss, uint64_t& size) {
    const int32_t fs = layout::PartitionSearchFileSystem(p, ss);
    if (fs == FS_NTFS)
        size = layout::ParseNtfsBoot(p, ss).totalSectors;
    else if (fs != FS_NONE)
        size = layout::ParseFatBoot(p, ss).TotalSectors();
    return fs;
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
        const int32_t fs = BootFileSystem(p, ss, size);
        if (fs == FS_NONE || static_cast<int64_t>(size) < 0) continue;
        const uint64_t start = position + static_cast<uint32_t>(static_cast<size_t>(i) * ss);
        const BootSectorKind kind = fs == FS_NTFS    ? BootSectorKind::Ntfs
                                    : fs == FS_FAT32 ? BootSectorKind::Fat32
                                                     : BootSectorKind::Other;
        auto alike = [&](const uint8_t* other) {
            return layout::PartitionSearchFileSystem(other, ss) == fs;
        };
        const BootSectorFind place =
            PlaceOfBootSector(p, static_cast<uint32_t>(ss), kind, start / ss, read, alike);
        if (place.place == BootSectorPlace::CopyOfFound) continue;
        s->FoundStart = place.volumeStart * ss;
        if (place.place == BootSectorPlace::CopyAlone && s->FoundStart >= s->PartitionStart)
            RememberBootCopy(static_cast<uint8_t>(s->PartitionDrive & 0xFF), s->PartitionFlags,
                             (s->FoundStart - s->PartitionStart) / ss, place.copyOffset);
        s->FoundSize = size;
        s->SetFoundName(layout::FileSystemName(fs));
        s->RegisterFileGeneric();
    }
    return true;
}

bool TScanner::OnBufferTextSearch(void*, TScanner*, uint8_t*, int32_t, uint64_t) { return true; }
