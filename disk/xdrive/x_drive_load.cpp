// Opening a source: the open string, the sector size, the boot sector and
// the geometry.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/tavro/memory/valloc.h"
#include "disk/source/boot_copy.h"
#include "disk/source/boot_fields.h"
#include "disk/source/boot_sector.h"
#include "disk/source/disk_text.h"
#include "disk/source/geometry.h"
#include "disk/xdrive/x_drive.h"
#include "layout/le.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

namespace {

const char16_t* const kText15 = u"Cannot detect partition size. Unknown or damaged partition.";
constexpr uint32_t kRawClusterBytes = 8192;
constexpr uint32_t kReadUnitBytes = 8192;

struct ValBlock {
    explicit ValBlock(uint32_t size) : p(static_cast<uint8_t*>(valloc(size))) {}
    ~ValBlock() { vfree(p); }
    uint8_t* p;
};

bool IsDevice(uint32_t flags) { return (flags & (VZ_PHYSICAL | VZ_CDROM)) != 0; }

// The boot sector this reader takes: a file system it knows (the first
// signature that matches decides), fields that pass the shared checks and,
// on a device, the device's own sector size.
bool Usable(const uint8_t* sector, size_t size, int sectorSize, bool device, BootSectorInfo& info) {
    return ParseBootSectorAs(layout::SignatureFileSystemFirstWins(sector, size), sector, size,
                             info) &&
           (!device || info.BytesPerSector == sectorSize);
}

}  // namespace

struct X_Drive::SourceFields {
    const char* name;
    uint8_t letter;
    uint8_t number;
    uint32_t flags;
    uint64_t start;
};

X_Drive::X_Drive() = default;

X_Drive::~X_Drive() {
    if (Handle.load()) {
        ReportError("X_Drive::~X_Drive", UnicodeString(u"Source is not closed. Closing hard."),
                    false);
        FileSystem = FS_NOT_LOADED;
        reader_.reset();
        CloseHandle(Handle.exchange(nullptr));
    }
    if (FatTable) {
        ReportError("X_Drive::~X_Drive",
                    UnicodeString(u"File allocation data (FAT) is not freed. Releasing hard."),
                    false);
        vfree(FatTable);
        FatTable = nullptr;
    }
}

void X_Drive::Close() {
    FileSystem = FS_NOT_LOADED;
    {
        std::lock_guard<std::mutex> hold(readerLock_);
        reader_.reset();
    }
    HANDLE h = Handle.exchange(nullptr);
    if (h) CloseHandle(h);
    vfree(FatTable);
    FatTable = nullptr;
}

bool X_Drive::LoadDisk(const X_SOURCE* source, uint32_t mode) {
    return Load({source->ImageFileName, source->DriveLetter, source->PhysicalNumber, source->Flags,
                 source->StartSector},
                mode);
}

bool X_Drive::LoadDisk(const VZ_Source* source, uint32_t mode) {
    return Load({source->ImageFileName, source->DriveLetter, source->PhysicalNumber, source->Flags,
                 source->StartSector},
                mode);
}

bool X_Drive::Load(const SourceFields& s, uint32_t mode) {
    Ready = 0;
    if (Handle.load()) Close();  // loaded again: the old handle must not leak
    Source.DriveLetter = s.letter;
    Source.PhysicalNumber = s.number;
    Source.StartSector = s.start;
    Source.Flags = s.flags;
    SourceFlags = s.flags;
    StartSector = s.start;
    InSectorOffset = 0;
    TotalSectors = 0;
    BootCopyRead = 0;
    if ((s.flags & VZ_FILE) && IsDevice(s.flags)) {
        ReportError("X_Drive::LoadDisk",
                    UnicodeString(u"Mode VZ_PHYSICAL|VZ_FILE is unsupported for now ..."), false);
        return false;
    }
    if ((s.flags & VZ_FILE) && !Source.SetImageFileName(s.name)) {
        SetLastError(!Source.ImageFileName ? ERROR_NOT_ENOUGH_MEMORY
                     : s.name              ? ERROR_FILENAME_EXCED_RANGE
                                           : ERROR_INVALID_PARAMETER);
        ReportError("X_Drive::LoadDisk", UnicodeString(), false);
        return false;
    }
    MakeOpenString(&Source);
    DWORD flags = mode == 0   ? (FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN)
                  : mode == 1 ? FILE_FLAG_RANDOM_ACCESS
                              : mode;
    HANDLE h = CreateFileW(OpenString.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        Handle = nullptr;
        ReportError("X_Drive::LoadDisk", UnicodeString(), false);
        return false;
    }
    Handle = h;
    {
        std::lock_guard<std::mutex> hold(readerLock_);
        reader_ = MakeHandleReader(h, OpenString.ToNarrow());
    }
    ResetPositions(0);
    if (!OpenAndMeasure()) {
        Close();
        return false;
    }
    Ready = 1;
    return true;
}

bool X_Drive::OpenAndMeasure() {
    if (IsDevice(SourceFlags) && StartSector == 0) {
        FileSystem = FS_NONE;
    } else if (!ReadBootSectorAndDetectFileSystem()) {
        return false;
    }
    if (MftRecordSize == 0) MftRecordSize = 1024;
    if (!MeasureSize()) return false;
    if (IsDevice(SourceFlags) && FileSystem == FS_NONE) {
        // Scans of a raw disk work in clusters of 8 KiB (one sector when sectors are larger).
        uint32_t bps = static_cast<uint32_t>(BytesPerSector);
        BytesPerCluster = static_cast<int32_t>(bps > kRawClusterBytes ? bps : kRawClusterBytes);
        SectorsPerCluster = BytesPerCluster / BytesPerSector;
        // A disk need not end on such a cluster: its last sectors make one
        // more, partial cluster, read as far as the disk goes.
        const uint64_t spc = static_cast<uint64_t>(SectorsPerCluster);
        TotalClusters = TotalSectors / spc + (TotalSectors % spc != 0 ? 1 : 0);
    }
    ReadUnit = BytesPerSector >= static_cast<int32_t>(kReadUnitBytes)
                   ? 1
                   : kReadUnitBytes / BytesPerSector;
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    if (StartSector > UINT64_MAX / bps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportError("X_Drive::Seek", UnicodeString(), false);
        return false;
    }
    ResetPositions(StartSector * bps);
    return true;
}

// A source may end before its volume does (a dump of a failing disk, a
// partition cut short, a damaged size in the boot sector): it opens with one
// report of how far the volume reaches, its size is what it holds, and the
// clusters stay the volume's.
bool X_Drive::MeasureSize() {
    const uint64_t volume = TotalSectors;
    uint64_t held = 0;  // bytes the source holds from the start sector on
    if (SourceFlags & VZ_FILE) {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(Handle.load(), &size)) {
            ReportError("X_Drive::GetDriveSize", UnicodeString(), false);
            return false;
        }
        // A tail past the file system (the backup boot sector of NTFS) is no
        // cluster of it.
        held = static_cast<uint64_t>(size.QuadPart);
        TotalSectors = held / static_cast<uint64_t>(BytesPerSector);
    } else if (IsDevice(SourceFlags)) {
        uint64_t diskSectors = 0;
        uint32_t sectorSize = 0;
        if (!QueryDiskGeometry(Handle.load(), diskSectors, sectorSize)) {
            ReportError("X_Drive::GetDriveSize", UnicodeString(), false);
            TotalSectors = 0;
            return false;
        }
        if (!layout::IsPowerOfTwo(sectorSize) ||
            sectorSize > static_cast<uint32_t>(VZ_MAX_SECTOR_SIZE) ||
            (StartSector && StartSector >= diskSectors)) {
            ReportError("X_Drive::TranslateBootSector", UnicodeString(kText15), false);
            return false;
        }
        if (StartSector == 0) {
            TotalSectors = diskSectors;
            BytesPerSector = static_cast<int32_t>(sectorSize);
            return true;
        }
        // A partition keeps its own size, as far as the disk holds it.
        TotalSectors = std::min(TotalSectors, diskSectors - StartSector);
        held = diskSectors - StartSector > UINT64_MAX / sectorSize
                   ? UINT64_MAX
                   : (diskSectors - StartSector) * sectorSize;
    } else {
        LARGE_INTEGER size{};
        GET_LENGTH_INFORMATION length{};
        DWORD returned = 0;
        if (GetFileSizeEx(Handle.load(), &size) && size.QuadPart > 0)
            held = static_cast<uint64_t>(size.QuadPart);
        else if (DeviceIoControl(Handle.load(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                                 sizeof length, &returned, nullptr))
            held = static_cast<uint64_t>(length.Length.QuadPart);
        // A logical drive: the boot sector's total stands, as far as the volume holds it.
        if (held)
            TotalSectors = std::min(TotalSectors, held / static_cast<uint64_t>(BytesPerSector));
    }
    if (TotalSectors < volume && ReportShortSource)
        ReportError(
            "X_Drive::GetDriveSize",
            UnicodeString::FromAnsi(
                ShortSourceText(volume, static_cast<uint64_t>(BytesPerSector), held).c_str()),
            false);
    return true;
}

void X_Drive::MakeOpenString(const X_SOURCE* source) {
    if (source->Flags & VZ_FILE) {
        OpenString = UnicodeString::FromAnsi(source->ImageFileName ? source->ImageFileName : "");
        return;
    }
    std::string name = "\\\\.\\";
    if (source->Flags & VZ_PHYSICAL)
        name += "PHYSICALDRIVE" + std::to_string(source->PhysicalNumber);
    else if (source->Flags & VZ_CDROM)
        name += "CdRom" + std::to_string(source->PhysicalNumber);
    else
        name += std::string(1, static_cast<char>(source->DriveLetter)) + ":";
    OpenString = UnicodeString::FromAnsi(name.c_str());
}

int X_Drive::DetectSectorSize(void* buffer) {
    int kept = BytesPerSector;
    auto reader = CurrentReader();
    if (!reader) return -1;
    uint64_t at = Position();
    for (int size = 64; size < VZ_BOOT_BUFFER_SIZE; size *= 2) {
        uint32_t got = 0;
        if (reader->ReadAt(at, buffer, static_cast<uint32_t>(size), &got)) {
            BytesPerSector = size;
            return size;
        }
    }
    BytesPerSector = kept;
    return -1;
}

bool X_Drive::ReadBootSectorAndDetectFileSystem() {
    const char* where = "X_Drive::ReadBootSectorAndDetectFileSystem";
    if (!Seek(0)) return false;
    ValBlock buffer(VZ_BOOT_BUFFER_SIZE);
    if (!buffer.p) {
        ReportError(where, UnicodeString(u"Cannot allocate memory for bootsector"), false);
        return false;
    }
    int sectorSize = 512;
    if (SourceFlags & VZ_FILE) {
        BytesPerSector = 512;
    } else if ((sectorSize = DetectSectorSize(buffer.p)) < 0) {
        ReportError(
            where, UnicodeString(u"Cannot detect sector size. may be physical drive is damaged..."),
            false);
        return false;
    }
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    if (StartSector > static_cast<uint64_t>(INT64_MAX) / bps || !Seek(StartSector * bps)) {
        if (StartSector > static_cast<uint64_t>(INT64_MAX) / bps) {
            SetLastError(ERROR_INVALID_PARAMETER);
            ReportError("X_Drive::Seek", UnicodeString(), false);
        }
        ReportError(
            where,
            UnicodeString(u"ReadBootSectorAndDetectFileSystem: Cannot seek to partition offset"),
            false);
        return false;
    }
    ReadUnit = 16;
    if (!Read(buffer.p, 1)) return false;
    const size_t size = static_cast<size_t>(sectorSize);
    BootSectorInfo info;
    if (!Usable(buffer.p, size, sectorSize, IsDevice(SourceFlags), info)) {
        // A partition search may have met an intact copy of a damaged boot sector.
        const VZ_Source source{nullptr, Source.DriveLetter, Source.PhysicalNumber, Source.Flags,
                               StartSector};
        const uint64_t copy = BootCopyOffset(source);
        ValBlock copied(VZ_BOOT_BUFFER_SIZE);
        if (copy != 0 && copied.p && copy <= static_cast<uint64_t>(INT64_MAX) / bps - StartSector &&
            ReadAt((StartSector + copy) * bps, copied.p, 1) &&
            Usable(copied.p, size, sectorSize, IsDevice(SourceFlags), info) &&
            IsBootCopyAt(copied.p, info, copy)) {
            BootCopyRead = copy;
            return TranslateBootSector(copied.p, size, sectorSize);
        }
    }
    return TranslateBootSector(buffer.p, size, sectorSize);
}

bool X_Drive::TranslateBootSector(const uint8_t* sector, size_t size, int sectorSize) {
    TotalSectors = 0;
    BootSectorInfo info;
    // The boot sector's sector size must be one the device reads.
    if (!Usable(sector, size, sectorSize, IsDevice(SourceFlags), info)) {
        ReportError("X_Drive::TranslateBootSector", UnicodeString(kText15), false);
        return false;
    }
    TakeBootSectorFields(*this, sector, info);
    TotalClusters = TotalSectors / static_cast<uint64_t>(SectorsPerCluster);
    return true;
}

namespace {

// Both source descriptions load through the same steps.
template <class Source>
X_SourceSize QuerySizeOf(const Source* source) {
    X_Drive drive;
    drive.ReportShortSource = 0;  // the drive that reads the source says it
    X_SourceSize out{0, 0};
    if (drive.LoadDisk(source, 0)) {
        out = {static_cast<uint32_t>(drive.BytesPerSector),
               static_cast<uint32_t>(drive.BytesPerCluster)};
        drive.Close();
    }
    return out;
}

}  // namespace

X_SourceSize X_Drive::QuerySourceSize(const X_SOURCE* source) { return QuerySizeOf(source); }

X_SourceSize X_Drive::QuerySourceSize(const VZ_Source* source) { return QuerySizeOf(source); }

uint16_t X_Drive::FatReservedSectors() const { return FatFields.reservedSectors; }
uint8_t X_Drive::FatNumberOfFats() const { return FatFields.numberOfFats; }
uint16_t X_Drive::FatRootEntries() const { return FatFields.rootEntries; }
uint16_t X_Drive::FatSectorsPerFat16() const { return FatFields.sectorsPerFat16; }
uint32_t X_Drive::FatSectorsPerFat32() const { return FatFields.sectorsPerFat32; }
uint64_t X_Drive::NtMftCluster() const {
    return layout::ParseNtfsBoot(NtBoot, sizeof NtBoot).mftCluster;
}

uint64_t X_Drive::VolumeBytes() const {
    if (BytesPerSector <= 0) return 0;
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    return TotalSectors > UINT64_MAX / bps ? UINT64_MAX : TotalSectors * bps;
}

}  // namespace ZEMTA
