#include "disk/ntfs/vz_nt_io.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "disk/ntfs/extract_core.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"
#include "platform/win32/copy_range.h"
#include "platform/win32/win32.h"

namespace {

// Largest single read; bigger ones go in pieces.
constexpr uint64_t kMaxRead = 1u << 30;

}  // namespace

uint64_t NtVolumeBytes(const VZ_Drive& drive) {
    const uint64_t bps = uint64_t(drive.BytesPerSector > 0 ? drive.BytesPerSector : 512);
    uint64_t sectors = drive.TotalSectors;
    // The NTFS boot sector's count leaves out the backup boot sector; the
    // source's size (an image file, a disk) bounds it from above.
    return sectors > UINT64_MAX / bps ? UINT64_MAX : sectors * bps;
}

namespace {

// Whole sectors at a byte position of the volume, through the drive's
// position (reporting a failure) or quietly at the position.
bool ReadSectorsAt(VZ_Drive& drive, uint64_t position, uint8_t* out, uint64_t len, bool quiet) {
    const uint64_t bps = uint64_t(drive.BytesPerSector);
    if (!quiet) return drive.SeekToSector(position / bps) && drive.ReadRaw(out, len);
    if (drive.StartSector > (UINT64_MAX - position) / bps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    uint64_t at = drive.StartSector * bps + position;
    const uint64_t piece = kMaxRead - kMaxRead % bps;
    while (len) {
        const DWORD want = DWORD(std::min(len, piece));
        DWORD got = 0;
        if (!win32::ReadFileAt(drive.Handle, at, out, want, &got)) return false;
        if (got < want) {  // the end of the source: the rest reads as zeros
            std::memset(out + got, 0, size_t(len - got));
            return true;
        }
        at += got;
        out += got;
        len -= got;
    }
    return true;
}

bool ReadVolume(VZ_Drive& drive, uint64_t position, uint8_t* out, size_t len, bool quiet) {
    if (len == 0) return true;
    const uint64_t bps = uint64_t(drive.BytesPerSector);
    const uint64_t limit = NtVolumeBytes(drive);
    if (bps == 0 || position > limit || len > limit - position) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint64_t skip = position % bps;
    if (skip == 0 && len % bps == 0) return ReadSectorsAt(drive, position, out, len, quiet);
    const uint64_t span = (skip + len + bps - 1) / bps * bps;
    std::unique_ptr<uint8_t[]> bounce(new (std::nothrow) uint8_t[span]);
    if (!bounce) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!ReadSectorsAt(drive, position - skip, bounce.get(), span, quiet)) return false;
    std::memcpy(out, bounce.get() + skip, len);
    return true;
}

}  // namespace

bool NtReadVolumeBytes(VZ_Drive& drive, uint64_t position, uint8_t* out, size_t len) {
    return ReadVolume(drive, position, out, len, false);
}

bool NtReadVolumeQuiet(VZ_Drive& drive, uint64_t position, uint8_t* out, size_t len) {
    return ReadVolume(drive, position, out, len, true);
}

bool VzClusterReader::ReadClusters(int64_t lcn, uint64_t clusters, uint8_t* out) {
    const uint64_t bpc = uint64_t(drive_.BytesPerCluster);
    if (lcn < 0 || bpc == 0 || clusters > UINT64_MAX / bpc || uint64_t(lcn) > UINT64_MAX / bpc)
        return false;
    return NtReadVolumeBytes(drive_, uint64_t(lcn) * bpc, out, size_t(clusters * bpc));
}

bool VzClusterReader::Cancelled() { return drive_.Cancel.Raised(); }

void VzClusterReader::Progress(uint64_t done, uint64_t total) {
    // The update serves the window messages; a Cancel clicked meanwhile sets
    // the drive's cancel byte, which the next poll sees.
    drive_.ProgressMax = total;
    drive_.AdvanceProgress(done - std::min(done, drive_.ProgressPos));
}

bool VzHandleOutput::Write(const uint8_t* data, size_t size) {
    if (lost_) return false;
    while (size) {
        // Writes of a megabyte or more can spend several times longer in the
        // page cache than the same bytes in 64 KiB pieces.
        const DWORD piece = DWORD(std::min(size, kNtWritePieceBytes));
        drive_.TransferCount = piece;
        DWORD written = 0;
        if (!WriteFile(file_, data, piece, &written, nullptr)) {
            ReportSystemError(&drive_);
            return false;
        }
        drive_.TransferCount = written;
        data += piece;
        size -= piece;
    }
    return true;
}

bool VzHandleOutput::CopyClusters(int64_t lcn, uint64_t size) {
    const uint64_t bpc = uint64_t(drive_.BytesPerCluster > 0 ? drive_.BytesPerCluster : 0);
    const uint64_t bps = uint64_t(drive_.BytesPerSector > 0 ? drive_.BytesPerSector : 0);
    const uint64_t limit = NtVolumeBytes(drive_);
    // Only what a read could reach: anything else takes the read's way and
    // fails there as it always did.
    if (lost_ || lcn < 0 || bpc == 0 || bps == 0 || uint64_t(lcn) > limit / bpc) return false;
    const uint64_t position = uint64_t(lcn) * bpc;
    if (size > limit - position || drive_.StartSector > (UINT64_MAX - position) / bps) return false;
    LARGE_INTEGER zero{}, start{};
    if (!SetFilePointerEx(file_, zero, &start, FILE_CURRENT)) return false;
    uint64_t copied = 0;
    if (win32::CopyFileRange(drive_.Handle, drive_.StartSector * bps + position, file_, size,
                             &copied) &&
        copied == size)
        return true;
    // A short copy (the end of the source) or a failed one is done again
    // through the buffer from the piece's start: it zeroes what lies past the
    // source's end and reports errors as every other write does.
    if (copied && !SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) {
        ReportSystemError(&drive_);
        lost_ = true;
    }
    return false;
}
