/*
 * Two finders look at each imported buffer one sector at a time. X_PARTITION_SEARCH tests each
 * sector for a boot sector and builds a PartitionFind whose length comes from the parsed boot
 * sector. It then asks PlaceOfBootSector, which reads other sectors through ReadSector, whether
 * the sector is a copy: a copy of a boot sector also found is dropped, and a copy found alone is
 * moved to its volume's start and remembered. X_FAT_FOLDER_SEARCH sends a FolderFind for each
 * sector that starts a FAT folder. Prepare must set SectorSize and SectorsPerBuffer before any
 * ProcessBuffer call.
 */
#include <algorithm>
#include <string>

#include "core/tavro/text/format.h"
#include "disk/partition/boot_sector_place.h"
#include "disk/source/boot_copy.h"
#include "layout/boot_sector.h"
#include "layout/fat_dirent.h"
#include "layout/file_system.h"
#include "scan/tasks/finder_tasks.h"

namespace ZEMTA {

namespace {

// Every byte a boot-sector test reads lies in the first 512 bytes.
constexpr int32_t kBootSectorBytes = 512;

// Sectors of one buffer that the finder can look at whole.
int32_t SectorsInBuffer(uint32_t importSize, int32_t sectorSize, int32_t sectorsPerCluster) {
    // A zero or negative sector size gives no sectors, which also keeps the division below from
    // dividing by zero.
    if (sectorSize <= 0) return 0;
    // Only whole sectors count, capped at one cluster: for example, importSize 65536 and
    // sectorSize 512 give fit 128, and with 8 sectors per cluster the result is 8.
    const int64_t fit = importSize / static_cast<uint32_t>(sectorSize);
    return static_cast<int32_t>(std::min<int64_t>(fit, sectorsPerCluster));
}

}  // namespace

// Close runs only while the copy source's handle is set, so a Finish that already closed it is not
// repeated here.
X_PARTITION_SEARCH::~X_PARTITION_SEARCH() {
    if (CopySource.Handle.load()) CopySource.Close();
}

bool X_PARTITION_SEARCH::Prepare() {
    if (!WaitForSource()) return false;
    SectorSize = static_cast<int32_t>(Geometry.BytesPerSector());
    // A sector shorter than the 512 bytes the test reads gives zero sectors per buffer, so
    // ProcessBuffer then examines nothing.
    SectorsPerBuffer = SectorSize < kBootSectorBytes
                           ? 0
                           : SectorsInBuffer(ImportSize, SectorSize,
                                             static_cast<int32_t>(Geometry.SectorsPerCluster()));
    drive_ = Drive->Source.PhysicalNumber;
    // Only the low 16 bits are kept, which is the width of PartitionFind::SourceFlags and of the
    // low part of the message key.
    flags_ = static_cast<uint16_t>(Drive->Source.Flags & 0xFFFFu);
    // Without a source of its own the finder reads through the reader's. A
    // short source is the reader's to tell.
    CopySource.ReportShortSource = 0;
    CopySource.LoadDisk(&Drive->Source, 1);
    return true;
}

void X_PARTITION_SEARCH::Finish() {
    if (CopySource.Handle.load()) CopySource.Close();
}

bool X_PARTITION_SEARCH::ReadSector(uint64_t sector, uint8_t* out) {
    // Reads go through CopySource while its handle is set, and through Drive otherwise.
    X_Drive* source = CopySource.Handle.load() ? &CopySource : Drive;
    if (source == nullptr || SectorSize <= 0) return false;
    // The sum StartSector + sector may not exceed UINT64_MAX / SectorSize, so that sum times the
    // sector size stays inside 64 bits; both terms are checked so the sum itself cannot wrap.
    const uint64_t most = UINT64_MAX / static_cast<uint64_t>(SectorSize);
    if (Geometry.StartSector() > most || sector > most - Geometry.StartSector()) return false;
    return source->ReadAt(Geometry.SectorPosition(sector), out, 1);
}

int32_t X_PARTITION_SEARCH::DetectBootSector(const uint8_t* s) {
    return layout::PartitionFinderFileSystem(s, kBootSectorBytes);
}

bool X_PARTITION_SEARCH::MakeFoundItem(const uint8_t* s, int32_t kind, PartitionFind& item,
                                       int32_t index) {
    // The find's sector is the buffer's first sector plus the index within the buffer: first
    // sector 1000 and index 3 give 1003.
    item.BootSector = units::Sectors{ImportFirstSector() + static_cast<uint64_t>(index)};
    // NTFS takes its length from the NTFS parse, and every other detected kind is parsed as FAT.
    if (kind == FS_NTFS)
        item.Length = units::Sectors{layout::ParseNtfsBoot(s, kBootSectorBytes).totalSectors};
    else
        item.Length = units::Sectors{layout::ParseFatBoot(s, kBootSectorBytes).TotalSectors()};
    // A length with its top bit set is refused, and ProcessBuffer then skips the sector.
    if (static_cast<int64_t>(item.Length.value) < 0) return false;
    Label(kind, item);
    item.Drive = drive_;
    item.SourceFlags = flags_;
    return true;
}

void X_PARTITION_SEARCH::Label(int32_t kind, PartitionFind& item) const {
    item.Label = std::string(layout::FileSystemName(kind)) + " (" +
                 FormatSizeGb(item.Length.value, SectorSize) + ")  Sector " +
                 std::to_string(item.BootSector.value);
}

// A volume found through the copy of its boot sector is sent where it
// starts, and a copy of a boot sector found too is not sent again.
bool X_PARTITION_SEARCH::ProcessBuffer() {
    // PlaceOfBootSector reads further sectors through this lambda to compare the sector with the
    // other boot-sector places.
    const SectorReader read = [this](uint64_t sector, uint8_t* out) {
        return ReadSector(sector, out);
    };
    // With SectorsPerBuffer at zero the loop does not run at all.
    for (int32_t i = SectorsBeforeStart(); i < SectorsPerBuffer; ++i) {
        const uint8_t* sector =
            ImportBuffer + static_cast<size_t>(i) * static_cast<size_t>(SectorSize);
        const int32_t kind = DetectBootSector(sector);
        PartitionFind item;
        if (kind == FS_NONE || !MakeFoundItem(sector, kind, item, i)) continue;
        // Only NTFS and FAT32 get their own kind here; every other detected kind is passed as
        // Other.
        const BootSectorKind copies = kind == FS_NTFS    ? BootSectorKind::Ntfs
                                      : kind == FS_FAT32 ? BootSectorKind::Fat32
                                                         : BootSectorKind::Other;
        // A sector read elsewhere counts as matching only when it detects as the same file-system
        // kind.
        const BootSectorFind place = PlaceOfBootSector(
            sector, static_cast<uint32_t>(SectorSize), copies, item.BootSector.value, read,
            [kind](const uint8_t* other) { return DetectBootSector(other) == kind; });
        if (place.place == BootSectorPlace::CopyOfFound) continue;
        if (place.place == BootSectorPlace::CopyAlone) {
            // The find now points at the volume start instead of the copy, so the label is rebuilt
            // and the copy's offset is recorded for the drive and flags.
            item.BootSector = units::Sectors{place.volumeStart};
            Label(kind, item);
            RememberBootCopy(drive_, flags_, place.volumeStart, place.copyOffset);
        }
        // When SendFind fails, the rest of the buffer is left and false is returned.
        if (!SendFind(item)) return false;
    }
    return true;
}

bool X_FAT_FOLDER_SEARCH::Prepare() {
    if (!WaitForSource()) return false;
    SectorSize = static_cast<int32_t>(Geometry.BytesPerSector());
    // The test reads bytes up to 63.
    SectorsPerBuffer = SectorSize < 64
                           ? 0
                           : SectorsInBuffer(ImportSize, SectorSize,
                                             static_cast<int32_t>(Geometry.SectorsPerCluster()));
    return true;
}

bool X_FAT_FOLDER_SEARCH::IsFolderStart(const uint8_t* s) { return layout::IsFatFolderStart(s); }

bool X_FAT_FOLDER_SEARCH::ProcessBuffer() {
    for (int32_t i = SectorsBeforeStart(); i < SectorsPerBuffer; ++i) {
        const uint8_t* sector =
            ImportBuffer + static_cast<size_t>(i) * static_cast<size_t>(SectorSize);
        if (!IsFolderStart(sector)) continue;
        // Sector 4096 gives a start of 4096 times SectorSize bytes and the name "Folder 00004096".
        const units::Sectors s{ImportFirstSector() + static_cast<uint64_t>(i)};
        if (!SendFind(FolderFind{units::BytesOf(s, static_cast<uint32_t>(SectorSize)),
                                 FolderFindName(s)}))
            return false;
    }
    return true;
}

}  // namespace ZEMTA
