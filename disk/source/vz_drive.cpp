/*
 * Opens and positions the older engine's source: Close releases the image-name copy and the
 * handle, the security attributes and open string are made before the handle is opened, and the
 * sector-size trials and seeks all work on the handle's own file position. SeekToSector counts
 * from StartSector in BytesPerSector-byte sectors, the size DetectSectorSize keeps when one of its
 * trials reads.
 */
#include "disk/source/vz_drive.h"

#include <cstdio>
#include <cstdlib>

#include "disk/source/disk_text.h"
#include "disk/source/source_open.h"
#include "platform/win32/win32.h"

// The high bit of GetVersion's result is clear only on the NT line of Windows.
bool IsWinNT() { return GetVersion() < 0x80000000u; }

VZ_Drive::VZ_Drive() : DriveGeometry(kVzOpening) {}

VZ_Drive::~VZ_Drive() {
    Close();
    std::free(NameBuffer);
    NameBuffer = nullptr;
}

void VZ_Drive::Close() {
    // Only an image source owns ImageFileName, the copy LoadDisk makes with strdup; a device
    // source's pointer is left alone.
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
    // Before NT, no security descriptor is built and the handle is opened with null attributes.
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
    OpenString = OpenStringOf(*source);
    // NumberText is rewritten only for a physical disk or CD drive; for an image or a logical
    // drive it keeps what it held before.
    if (!(source->Flags & VZ_FILE) && (source->Flags & (VZ_PHYSICAL | VZ_CDROM)))
        std::snprintf(NumberText, sizeof NumberText, "%u",
                      static_cast<unsigned>(source->PhysicalNumber));
    return true;
}

// Trials at the handle's position: a device refuses a length that is not a
// multiple of its sector and leaves the position alone.
int VZ_Drive::DetectSectorSize(void* buffer) {
    const int size = ProbeSectorSize(kVzOpening, [&](uint32_t bytes) {
        DWORD got = 0;
        return ReadFile(Handle, buffer, bytes, &got, nullptr) != FALSE;
    });
    // A failed probe (-1) leaves BytesPerSector as it was.
    if (size > 0) BytesPerSector = size;
    return size;
}

bool VZ_Drive::SeekToByte(uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    // A position beyond any file is refused with the system's own code, so the
    // report never shows the text of an earlier error (or of success).
    if (offset > static_cast<uint64_t>(INT64_MAX)) SetLastError(ERROR_INVALID_PARAMETER);
    // An offset above INT64_MAX would turn negative as a LONGLONG, so it is refused before
    // SetFilePointerEx sees it.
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
    // The first test catches the addition wrapping, the second the multiplication; a zero size
    // skips the division. Example: StartSector 2048, sector 10, 512-byte sectors give byte
    // 1053696.
    if (absolute < sector || (bps && absolute > UINT64_MAX / bps)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportSystemError(this);
        return false;
    }
    return SeekToByte(absolute * bps);
}

uint64_t VZ_Drive::QuerySourceBytes() { return SourceBytesOf(Handle); }
