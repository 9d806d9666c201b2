/*
 * Loads the older engine's source from a VZ_Source. LoadDisk keeps its own copy of the source,
 * opens the handle and hands the shared opening steps of source_open.h a VzOpening, which turns
 * that interface into the drive's own seeks, one-sector reads and language-table reports.
 * ReadBootSectorAndDetectFileSystem and OpenAndMeasure each store in FileSystem what those
 * templates return. After a FAT volume opens, its placement is settled once, and the remaining
 * methods derive the FAT boot-sector figures from FatFields through layout::FatGeometryOf.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "disk/source/boot_fields.h"
#include "disk/source/disk_text.h"
#include "disk/source/source_open.h"
#include "disk/source/vz_drive.h"
#include "layout/file_system.h"
#include "platform/win32/win32.h"

namespace {

// The older engine's side of the opening: reads at the handle's own
// position, and the texts of its language table.
class VzOpening final : public SourceOpening {
public:
    explicit VzOpening(VZ_Drive& drive) : d_(drive) {}

    HANDLE SourceHandle() override { return d_.Handle; }
    bool Rewind() override { return d_.SeekToByte(0); }
    int DetectSectorSize(void* buffer) override { return d_.DetectSectorSize(buffer); }
    bool SeekToStart() override { return d_.SeekToSector(0); }
    bool ReadSector(uint8_t* buffer) override { return d_.ReadSectors(buffer, 1, 0, false); }
    bool ReadSectorAt(uint64_t offset, uint8_t* buffer) override {
        // The read runs only when the seek worked; a failed seek has already been reported by
        // SeekToSector.
        return d_.SeekToSector(offset) && d_.ReadSectors(buffer, 1, 0, false);
    }
    int32_t ReadBootSector() override {
        // On success the method has already stored the file system in FileSystem, so that field is
        // the result.
        return d_.ReadBootSectorAndDetectFileSystem() ? d_.FileSystem : FS_NOT_LOADED;
    }
    void Report(OpenFailure failure) override {
        // Several failures share one text; the last three show the thread's last system error
        // through ReportSystemError.
        switch (failure) {
            case OpenFailure::NoBootBuffer:
                ReportDiskText(&d_, 12, "Cannot allocate memory for bootsector");
                return;
            case OpenFailure::NoSectorSize:
                ReportDiskText(&d_, 13,
                               "ReadBootSectorAndDetectFileSystem: Cannot detect sector size. may "
                               "be physical drive is damaged...");
                return;
            case OpenFailure::NoStartPosition:
                ReportDiskText(
                    &d_, 14, "ReadBootSectorAndDetectFileSystem: Cannot seek to partition offset");
                return;
            case OpenFailure::UnusableBootSector:
            case OpenFailure::StartPastDiskEnd:
                ReportDiskText(&d_, 15,
                               "Cannot detect partition size. Unknown or damaged partition.");
                return;
            case OpenFailure::NoImageSize:
            case OpenFailure::NoDiskGeometry:
            case OpenFailure::UnusableDiskSectorSize:
                ReportSystemError(&d_);
                return;
        }
    }

private:
    VZ_Drive& d_;
};

}  // namespace

bool VZ_Drive::LoadDisk(const VZ_Source* source) {
    // Close frees an image copy and nulls the pointer, so the next test frees only a copy left
    // while no handle was open.
    if (Handle) Close();
    if ((Source.Flags & VZ_FILE) && Source.ImageFileName) std::free(Source.ImageFileName);
    Source = *source;
    if (Source.Flags & VZ_FILE) {
        if (!Source.ImageFileName) {
            ReportDiskText(this, 17,
                           "VZ_Drive::LoadDisk=> Internal error: the source is flagged as an image "
                           "(VZ_FILE) but names no image file");
            return false;
        }
        // The drive keeps its own copy, so the caller's string may go once LoadDisk returns; a
        // failed copy returns false with no report.
        Source.ImageFileName = strdup(Source.ImageFileName);
        if (!Source.ImageFileName) return false;
    }
    BeginLoad(Source.Flags, Source.StartSector);
    InSectorOffset = 0;
    // Judged anew for each load: a slot loaded again may hold another volume.
    FatPlace = FatPlacement{};
    if (!InitSecurityAttributes()) {
        Close();
        return false;
    }
    if ((SourceFlags & VZ_FILE) && (SourceFlags & (VZ_PHYSICAL | VZ_CDROM))) {
        ReportDiskText(this, 18, "Flag: VZ_PHYSICAL|VZ_FILE is unsupported for now ...");
        Close();
        return false;
    }
    MakeOpenString(&Source);
    HANDLE handle =
        CreateFileA(OpenString.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    SecurityAttributesPtr, OPEN_EXISTING, 0, nullptr);
    // Either value is taken as a failed open; Handle stays null, so Close does not close it.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        ReportSystemError(this);
        Close();
        return false;
    }
    Handle = handle;
    if (!OpenAndMeasure()) {
        Close();
        return false;
    }
    // Placement is judged only for a FAT code, and only after the whole opening has succeeded.
    if (layout::IsFatCode(FileSystem)) FatSettlePlacement();
    return true;
}

void VZ_Drive::FatSettlePlacement() {
    FatPlace = SettleFatPlacement(*this, FileSystem,
                                  [this](uint64_t offset, uint8_t* out, uint64_t bytes) {
                                      VZ_ReadLoss loss;
                                      ReadKeeping(offset, out, bytes, loss);
                                      // A piece counts as read only when none of its bytes became
                                      // zeros.
                                      return loss.Bytes == 0;
                                  });
}

bool VZ_Drive::ReadBootSectorAndDetectFileSystem() {
    // The nothrow form leaves the pointer null when memory runs out; LoadBootSector then reports
    // NoBootBuffer. The unique_ptr frees the buffer on every return.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[VZ_BOOT_BUFFER_SIZE]);
    VzOpening io(*this);
    const int32_t fs = LoadBootSector(kVzOpening, io, Source, buffer.get(), *this);
    if (fs == FS_NOT_LOADED) return false;
    FileSystem = fs;
    return true;
}

// A source may end before its volume does (a dump of a failing disk, a
// partition cut short, a damaged size in the boot sector): it opens, its
// size is what it holds, and the source cache says how far the volume
// reaches.
bool VZ_Drive::OpenAndMeasure() {
    VzOpening io(*this);
    const int32_t fs = OpenVolume(kVzOpening, io, *this);
    if (fs == FS_NOT_LOADED) return false;
    FileSystem = fs;
    // The opening ends at the start sector, where later sector reads count from.
    return SeekToSector(0);
}

uint32_t VZ_Drive::FatSectorsPerFat() const {
    // FAT32 takes the 32-bit sectors-per-FAT field, FAT12 and FAT16 the 16-bit one.
    return FatFields.SectorsPerFat(FileSystem == FS_FAT32);
}
uint32_t VZ_Drive::FatRootCluster() const { return FatFields.rootCluster; }

layout::FatGeometry VZ_Drive::FatGeometry() const {
    return layout::FatGeometryOf(FatFields, FileSystem == FS_FAT32);
}
uint64_t VZ_Drive::FatRootDirSectors() const { return FatGeometry().rootFolderSectors; }
uint64_t VZ_Drive::FatFirstRootSector() const { return FatGeometry().firstRootSector; }
uint64_t VZ_Drive::FatFirstDataSector() const { return FatGeometry().firstDataSector; }

uint64_t VZ_Drive::FatClusterSector(uint64_t cluster) const {
    // Clusters 0 and 1 map to the start of the data area, and a negative SectorsPerCluster counts
    // as 0. Example: first data sector 1000, 8 sectors per cluster, cluster 5 gives 1000 + 3 × 8 =
    // 1024.
    return FatFirstDataSector() +
           (cluster < 2 ? 0
                        : (cluster - 2) * static_cast<uint64_t>(std::max(SectorsPerCluster, 0)));
}
