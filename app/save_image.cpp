#include "app/save_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/engine_types.h"
#include "app/main_form.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/strings/msgbox.h"
#include "core/tavro/text/lang.h"
#include "disk/partition/partition_entry.h"
#include "disk/source/file_system_ops.h"
#include "disk/source/geometry.h"
#include "disk/source/progress.h"
#include "disk/source/vz_source.h"
#include "platform/win32/devices.h"
#include "platform/win32/win32.h"

namespace {

// More than this in one buffer is refused as an allocation failure would be.
constexpr uint64_t kMaxBufferBytes = 256ull << 20;

struct FileCloser {
    HANDLE handle;
    ~FileCloser() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file or device behind the opened source.
std::string SourcePath(const VZ_Drive& drive) {
    win32::DeviceEntry entry;
    if (win32::LookUpDevice(drive.OpenString, &entry)) return entry.path;
    return win32::NativePath(drive.OpenString.c_str());
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A name beside the target that nothing holds yet.
std::string FreshNameBeside(const std::string& target) {
    for (int i = 0;; ++i) {
        const std::string name =
            target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(i);
        if (!Exists(name)) return name;
    }
}

// The sectors of a partition of a disk as its partition table gives them; 0
// when the table does not list a partition starting there (one the partition
// search found).
uint64_t PartitionTableSectors(const VZ_Drive& drive, uint32_t sectorSize) {
    auto read = [&](uint64_t sector, uint8_t* buffer) {
        if (sector > UINT64_MAX / sectorSize) return false;
        DWORD got = 0;
        return win32::ReadFileAt(drive.Handle, sector * sectorSize, buffer, sectorSize, &got) &&
               got == sectorSize;
    };
    PartitionEntry table[PARTITION_TABLE_SIZE] = {};
    const PartitionReadResult result = ReadPartitionTable(read, sectorSize, table);
    if (result == PartitionReadResult::MbrReadFailed ||
        result == PartitionReadResult::BadMbrSignature)
        return 0;
    for (const PartitionEntry& entry : table)
        if (entry.StartSector == drive.StartSector && entry.SectorCount != 0 &&
            !IsExtendedPartitionType(entry.Type))
            return entry.SectorCount;
    return 0;
}

// One block as far as it can be read: `error` is the system's code of the
// first sector that cannot be read (ERROR_SUCCESS when none), `got` the
// bytes before it, which are whole sectors. A block that ends early without
// an error is the end of the source.
struct BlockRead {
    DWORD got = 0;
    DWORD error = ERROR_SUCCESS;
};

BlockRead ReadBlock(HANDLE source, uint64_t offset, uint8_t* buffer, DWORD want,
                    uint32_t sectorSize) {
    BlockRead read;
    if (win32::ReadFileAt(source, offset, buffer, want, &read.got)) return read;
    // A failed read of many sectors may hand back none of them, so the
    // sectors from the failure on are read one by one to find the one that
    // fails; a block that then reads whole was a passing failure.
    read.got = std::min(read.got, want) / sectorSize * sectorSize;
    while (read.got < want) {
        const DWORD one = std::min<DWORD>(sectorSize, want - read.got);
        DWORD got = 0;
        if (!win32::ReadFileAt(source, offset + read.got, buffer + read.got, one, &got)) {
            read.error = GetLastError();
            if (read.error == ERROR_SUCCESS) read.error = ERROR_READ_FAULT;
            return read;
        }
        read.got += std::min(got, one);
        if (got < one) return read;  // the end of the source
    }
    return read;
}

}  // namespace

std::optional<SourceExtent> MeasureSource(VZ_Drive& drive, std::string* why) {
    const bool device =
        (drive.SourceFlags & (VZ_PHYSICAL | VZ_CDROM)) != 0 && !(drive.SourceFlags & VZ_FILE);
    if (!device || IsWholeDevice(drive.SourceFlags, drive.StartSector)) {
        // An image file or a logical drive: everything the system holds for it.
        const uint64_t sectorSize =
            drive.BytesPerSector > 0 ? static_cast<uint64_t>(drive.BytesPerSector) : 512;
        uint64_t bytes = drive.QuerySourceBytes();
        if (bytes == 0 && drive.TotalSectors <= UINT64_MAX / sectorSize)
            bytes = drive.TotalSectors * sectorSize;
        if (bytes == 0) {
            *why = "The size of the source cannot be found";
            return std::nullopt;
        }
        SourceExtent extent{0, bytes, static_cast<uint32_t>(sectorSize)};
        if (drive.VolumeSectors > bytes / sectorSize) extent.ClaimedSectors = drive.VolumeSectors;
        return extent;
    }
    uint64_t diskSectors = 0;
    uint32_t sectorSize = 0;
    if (!QueryDiskGeometry(drive.Handle, diskSectors, sectorSize) || sectorSize == 0) {
        *why = "The size of the disk cannot be found";
        return std::nullopt;
    }
    // A volume at the disk's first sector has no table: its boot sector is there.
    uint64_t sectors = drive.StartSector != 0 ? PartitionTableSectors(drive, sectorSize) : 0;
    // Not in the table (a partition the partition search found): the size its
    // boot sector gives, with the sectors after it that still belong to the
    // volume (NTFS keeps its boot sector's copy there). The drive's own total
    // is cut where the disk ends, so it would not say what the volume claims.
    uint64_t past = 0;
    if (sectors == 0) {
        const FileSystemOps* ops = FileSystemOpsOf(drive.FileSystem);
        past = ops ? ops->SectorsPastVolume : 0;
        const uint64_t volume = drive.VolumeSectors != 0 ? drive.VolumeSectors : drive.TotalSectors;
        sectors = volume <= UINT64_MAX - past ? volume + past : UINT64_MAX;
    }
    if (drive.StartSector >= diskSectors) {
        *why = "The partition from sector " + std::to_string(drive.StartSector) +
               " starts past the end of the disk (" + std::to_string(diskSectors) + " sectors)";
        return std::nullopt;
    }
    // A partition that runs past the end of its disk (a cut disk image) is
    // saved as far as the disk holds it.
    SourceExtent extent{drive.StartSector * sectorSize, 0, sectorSize};
    const uint64_t held = diskSectors - drive.StartSector;
    if (sectors > held) {
        extent.ClaimedSectors = sectors;
        extent.BootCopySectors = past;
    }
    extent.Bytes = std::min(sectors, held) * sectorSize;
    return extent;
}

ImageTarget CheckImageTarget(const std::string& target, const VZ_Drive& source) {
    win32::DeviceEntry entry;
    if (win32::LookUpDevice(target, &entry)) return ImageTarget::NotAFile;
    const std::string path = win32::NativePath(target.c_str());
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0) return ImageTarget::Usable;  // a new file
    if (!S_ISREG(wanted.st_mode)) return ImageTarget::NotAFile;
    struct stat opened {};
    if (::stat(SourcePath(source).c_str(), &opened) == 0 && SameFile(wanted, opened))
        return ImageTarget::IsSource;
    return ImageTarget::Usable;
}

bool SaveSourceToFile(VZ_Drive* drive, const char* fileName, int bufferSectors, SavedPart* saved) {
    SavedPart ignored;
    SavedPart& part = saved ? *saved : ignored;
    part = SavedPart{};
    drive->Cancel.Clear();
    std::string why;
    const std::optional<SourceExtent> extent = MeasureSource(*drive, &why);
    if (!extent) {
        ReportError(drive, ("SaveSourceToFile=> " + why).c_str());
        return false;
    }
    part.SectorSize = extent->SectorSize;
    part.SourceBytes = extent->Bytes;
    part.ClaimedBytes = extent->ClaimedSectors <= UINT64_MAX / extent->SectorSize
                            ? extent->ClaimedSectors * extent->SectorSize
                            : UINT64_MAX;
    part.BootCopyBytes = std::min(extent->BootCopySectors * extent->SectorSize, part.ClaimedBytes);
    // Always a file of our own: an existing name is replaced by the caller
    // only once the copy is complete.
    FileCloser file{CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        ReportError(drive, nullptr);
        return false;
    }
    part.FileMade = true;
    const uint64_t bytesPerSector = extent->SectorSize;
    const uint64_t perBlock = static_cast<uint64_t>(bufferSectors > 0 ? bufferSectors : 1);
    std::unique_ptr<uint8_t[]> buffer;
    if (perBlock <= kMaxBufferBytes / bytesPerSector)
        buffer.reset(new (std::nothrow) uint8_t[perBlock * bytesPerSector]);
    if (!buffer) {
        ReportError(drive, g(27, "Cannot allocate buffer for saving image ...").c_str());
        return false;
    }
    const uint64_t blockBytes = perBlock * bytesPerSector;
    const uint64_t blocks = extent->Bytes / blockBytes + (extent->Bytes % blockBytes != 0 ? 1 : 0);
    // The indicator counts in int: large counts are scaled down together.
    const uint64_t scale = blocks / 0x7FFFFFFF + 1;
    for (uint64_t i = 0; i < blocks && !drive->Cancel; ++i) {
        UpdateProgressIndicator(drive->Progress, static_cast<int>(i / scale),
                                static_cast<int>(blocks / scale));
        const uint64_t done = i * blockBytes;
        const DWORD want = static_cast<DWORD>(std::min(blockBytes, extent->Bytes - done));
        // Positioned reads: no seek can fail unseen. What could be read before
        // a failure is written, so the partial image ends at the failure.
        const BlockRead read =
            ReadBlock(drive->Handle, extent->Offset + done, buffer.get(), want, extent->SectorSize);
        DWORD written = 0;
        if (read.got != 0 && !WriteFile(file.handle, buffer.get(), read.got, &written, nullptr)) {
            ReportError(drive, nullptr);
            return false;
        }
        part.Bytes += read.got;
        if (read.error != ERROR_SUCCESS) {
            ReportError(drive, LangFill(g(290, "Sector %1 of the source cannot be read: %2."),
                                        {std::to_string((done + read.got) / bytesPerSector),
                                         TAVRO::System::Strings::SystemErrorReason(read.error)})
                                   .c_str());
            return false;
        }
        if (read.got != want) {
            ReportError(drive,
                        LangFill(g(291, "The source ends after %1 bytes of its %2 bytes."),
                                 {std::to_string(done + read.got), std::to_string(extent->Bytes)})
                            .c_str());
            return false;
        }
    }
    return true;
}

void TForm1::x4Click(TObject* Sender) {
    if (Busy.SavingImage) {
        // A second click cancels the running save.
        if (SavingSlot) static_cast<VZPluginSlot*>(SavingSlot)->Drive.Cancel.Raise();
        ToolButton10->Down = false;
        return;
    }
    if (!TryBeginImageSave()) return;
    BusyGuard saving{Busy.SavingImage};
    ToolButton10->Down = true;
    struct Release {
        TToolButton* button;
        ~Release() { button->Down = false; }
    } release{ToolButton10};

    TTreeNode* node = trDrives->Selected;
    const TreeNodeData* record = node ? TreeNodeDataOf(node) : nullptr;
    if (record == nullptr || record->ItemType == ITEM_TYPE_GROUP ||
        record->ItemType == ITEM_TYPE_SEPARATOR || record->ItemType == ITEM_TYPE_NEW) {
        MessageBoxA(GetHandle(), g(103, "Please select or/and scan target drive...").c_str(), "",
                    MB_OK);
        return;
    }
    if (IsWholeDevice(record->Source)) {
        MessageBoxA(
            GetHandle(),
            g(99,
              "This version cannot save physical disk images, please choose a partition to save")
                .c_str(),
            "", MB_OK);
        return;
    }
    if (record->ItemType == ITEM_TYPE_COMMAND && record->Param == CMD_ADD_IMAGE) {
        AddLogInfo(g(103, "Please select or/and scan target drive...").c_str());
        return;
    }
    if (!SaveImageDialog->Execute()) return;
    const std::string target = SaveImageDialog->FileName.str();

    VZPluginSlot* slot = SourceCache->GetSourceFromCache(&record->Source, false, false);
    if (slot == nullptr) {
        AddLogError(g(102, "Cannot save drive image...").c_str());
        return;
    }
    VZ_Drive* drive = &slot->Drive;
    switch (CheckImageTarget(target, *drive)) {
        case ImageTarget::Usable:
            break;
        case ImageTarget::IsSource:
        case ImageTarget::NotAFile:
            MessageBoxA(GetHandle(),
                        LangFill(g(240,
                                   "The image cannot be written there: choose a new file that is "
                                   "not the source itself.\n%1"),
                                 {target})
                            .c_str(),
                        "", MB_OK | MB_ICONERROR);
            return;
    }

    // A file that is there already is replaced only by a complete copy, so a
    // failed or cancelled save leaves it as it was.
    const bool replacing = Exists(win32::NativePath(target.c_str()));
    const std::string written = replacing ? FreshNameBeside(target) : target;
    SavingSlot = slot;
    ShowProgressRecord* previous = drive->Progress;
    drive->Progress = &StatusProgress;
    int bufferSectors = Settings::ReadInt(Settings::Keys::CoreIOBufferSizeClusters, 512);
    if (bufferSectors <= 0) bufferSectors = 512;
    SavedPart part;
    const bool copied = SaveSourceToFile(drive, written.c_str(), bufferSectors, &part);
    drive->Progress = previous;
    SavingSlot = nullptr;

    if (!copied) {
        HideProgressIndicator(&StatusProgress);
        // What was copied before the failure is kept (under its own name when
        // a file was to be replaced): a failing disk may not give it again.
        if (part.FileMade && part.Bytes == 0) DeleteFileA(written.c_str());
        if (part.Bytes != 0)
            AddLogInfo(LangFill(g(292,
                                  "The partial image stays in %1: the source's first %2 "
                                  "sectors."),
                                {written, std::to_string(part.Bytes / part.SectorSize)})
                           .c_str());
        AddLogError(g(101, "SaveSourceToFile failed.").c_str());
        return;
    }
    HideProgressIndicator(&StatusProgress);
    if (drive->Cancel) {
        // A file that was there before is never replaced by an unfinished copy.
        if (Settings::ReadBool(Settings::Keys::CoreDiskImageDeleteAfterCancel, true)) {
            DeleteFileA(written.c_str());
            AddLogInfo(
                g(238, "Saving the drive image was cancelled; the unfinished file was deleted.")
                    .c_str());
        } else {
            AddLogInfo(LangFill(g(239,
                                  "Saving the drive image was cancelled; the unfinished file was "
                                  "kept: %1"),
                                {written})
                           .c_str());
        }
        return;
    }
    // The volume's claim is the one its listing states; the sector NTFS keeps
    // its boot sector's copy in is named apart.
    if (part.ClaimedBytes != 0 && part.BootCopyBytes != 0)
        AddLogWarning(
            LangFill(g(460,
                       "The volume claims %1 bytes, and the copy of its boot sector the "
                       "%2 bytes after them, but the source ends after %3 bytes: the "
                       "image holds the source's bytes only, without zeros for the "
                       "rest."),
                     {std::to_string(part.ClaimedBytes - part.BootCopyBytes),
                      std::to_string(part.BootCopyBytes), std::to_string(part.SourceBytes)})
                .c_str());
    else if (part.ClaimedBytes != 0)
        AddLogWarning(
            LangFill(g(293,
                       "The volume or partition claims %1 bytes, but the source "
                       "ends after %2 bytes: the image holds the source's bytes only, "
                       "without zeros for the rest."),
                     {std::to_string(part.ClaimedBytes), std::to_string(part.SourceBytes)})
                .c_str());
    if (replacing && !MoveFileExA(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ReportError(this, nullptr);
        DeleteFileA(written.c_str());
        AddLogError(g(101, "SaveSourceToFile failed.").c_str());
        return;
    }
    AddLogInfo((g(100, "Drive image was successfully saved to file") + " " + target).c_str());
}
