#include "disk/source/vz_drive.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "disk/source/boot_copy.h"
#include "disk/source/boot_fields.h"
#include "disk/source/boot_sector.h"
#include "disk/source/disk_text.h"
#include "platform/win32/win32.h"

bool IsWinNT() { return GetVersion() < 0x80000000u; }

VZ_Drive::VZ_Drive() = default;

VZ_Drive::~VZ_Drive() {
    Close();
    std::free(NameBuffer);
    NameBuffer = nullptr;
}

void VZ_Drive::Close() {
    if ((Source.Flags & VZ_FILE) && Source.ImageFileName) {
        std::free(Source.ImageFileName);
        Source.ImageFileName = nullptr;
    }
    FileSystem = FS_NOT_LOADED;
    if (Handle) {
        CloseHandle(Handle);
        Handle = nullptr;
    }
}

bool VZ_Drive::InitSecurityAttributes() {
    SecurityAttributesPtr = nullptr;
    if (!IsWinNT()) return true;
    if (!InitializeSecurityDescriptor(&SecurityDescriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&SecurityDescriptor, TRUE, nullptr, FALSE)) {
        ReportSystemError(this);
        return false;
    }
    SecurityAttributes.nLength = 12;
    SecurityAttributes.lpSecurityDescriptor = &SecurityDescriptor;
    SecurityAttributes.bInheritHandle = TRUE;
    SecurityAttributesPtr = &SecurityAttributes;
    return true;
}

bool VZ_Drive::MakeOpenString(const VZ_Source* source) {
    if (source->Flags & VZ_FILE) {
        OpenString = source->ImageFileName ? source->ImageFileName : "";
        return true;
    }
    OpenString = "\\\\.\\";
    if (source->Flags & (VZ_PHYSICAL | VZ_CDROM)) {
        OpenString += (source->Flags & VZ_PHYSICAL) ? "PHYSICALDRIVE" : "CdRom";
        std::snprintf(NumberText, sizeof NumberText, "%u",
                      static_cast<unsigned>(source->PhysicalNumber));
        OpenString += NumberText;
    } else {
        OpenString += static_cast<char>(source->DriveLetter);
        OpenString += ':';
    }
    return true;
}

int VZ_Drive::DetectSectorSize(void* buffer) {
    int kept = BytesPerSector;
    for (int size = 512; size < VZ_BOOT_BUFFER_SIZE; size *= 2) {
        BytesPerSector = size;
        DWORD got = 0;
        if (ReadFile(Handle, buffer, static_cast<DWORD>(size), &got, nullptr)) return size;
    }
    BytesPerSector = kept;
    return -1;
}

bool VZ_Drive::SeekToByte(uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    // A position beyond any file is refused with the system's own code, so the
    // report never shows the text of an earlier error (or of success).
    if (offset > static_cast<uint64_t>(INT64_MAX)) SetLastError(ERROR_INVALID_PARAMETER);
    if (offset > static_cast<uint64_t>(INT64_MAX) ||
        !SetFilePointerEx(Handle, to, nullptr, FILE_BEGIN)) {
        ReportSystemError(this);
        return false;
    }
    return true;
}

bool VZ_Drive::SeekToSector(uint64_t sector) {
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    uint64_t absolute = StartSector + sector;
    if (absolute < sector || (bps && absolute > UINT64_MAX / bps)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportSystemError(this);
        return false;
    }
    return SeekToByte(absolute * bps);
}

uint64_t VZ_Drive::QuerySourceBytes() {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(Handle, &size) && size.QuadPart > 0)
        return static_cast<uint64_t>(size.QuadPart);
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (DeviceIoControl(Handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                        &returned, nullptr))
        return static_cast<uint64_t>(length.Length.QuadPart);
    return 0;
}

bool VZ_Drive::ReadBootSectorAndDetectFileSystem() {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[VZ_BOOT_BUFFER_SIZE]);
    if (!buffer) {
        ReportDiskText(this, 12, "Cannot allocate memory for bootsector");
        return false;
    }
    std::memset(buffer.get(), 0, VZ_BOOT_BUFFER_SIZE);
    if (!SeekToByte(0)) return false;
    int sectorSize = DetectSectorSize(buffer.get());
    if (sectorSize < 0) {
        ReportDiskText(this, 13,
                       "ReadBootSectorAndDetectFileSystem: Cannot detect sector size. may be "
                       "physical drive is damaged...");
        return false;
    }
    if (!SeekToSector(0)) {
        ReportDiskText(this, 14,
                       "ReadBootSectorAndDetectFileSystem: Cannot seek to partition offset");
        return false;
    }
    std::memset(buffer.get(), 0, VZ_BOOT_BUFFER_SIZE);
    if (!ReadSectors(buffer.get(), 1, 0, false)) return false;

    TotalSectors = 0;
    BootCopyRead = 0;
    BootSectorInfo info;
    // The boot sector's sector size must be one the device can read.
    bool device = (SourceFlags & (VZ_PHYSICAL | VZ_CDROM)) != 0;
    auto usable = [&](const uint8_t* sector) {
        return ParseBootSector(sector, static_cast<size_t>(sectorSize), info) &&
               (!device || info.BytesPerSector == sectorSize);
    };
    if (!usable(buffer.get())) {
        // A partition search may have met an intact copy of a damaged boot sector.
        const uint64_t copy = BootCopyOffset(Source);
        std::memset(buffer.get(), 0, VZ_BOOT_BUFFER_SIZE);
        if (copy == 0 || !SeekToSector(copy) || !ReadSectors(buffer.get(), 1, 0, false) ||
            !usable(buffer.get()) || !IsBootCopyAt(buffer.get(), info, copy)) {
            ReportDiskText(this, 15, "Cannot detect partition size. Unknown or damaged partition.");
            return false;
        }
        BootCopyRead = copy;
    }
    TakeBootSectorFields(*this, buffer.get(), info);
    uint64_t clusters = TotalSectors / static_cast<uint64_t>(SectorsPerCluster);
    TotalClusters = clusters > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(clusters);
    return true;
}
