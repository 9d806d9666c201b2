#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "disk/source/disk_text.h"
#include "disk/source/file_system_ops.h"
#include "disk/source/progress.h"
#include "disk/source/vz_drive.h"
#include "platform/win32/win32.h"

namespace {

// Largest single ReadFile; bigger reads go in pieces, never cut to 32 bits.
constexpr uint64_t kMaxPiece = 1u << 30;

}  // namespace

// Reads `bytes` at the current position. A short read (the end of the source)
// zeroes the rest, so no stale bytes stay in the buffer, and succeeds.
bool VZ_Drive::ReadRaw(uint8_t* dst, uint64_t bytes) {
    uint64_t done = 0;
    TransferCount = 0;
    uint64_t bps = BytesPerSector > 0 ? static_cast<uint64_t>(BytesPerSector) : 512;
    uint64_t piece = kMaxPiece - kMaxPiece % bps;
    while (done < bytes) {
        uint64_t want = bytes - done < piece ? bytes - done : piece;
        DWORD got = 0;
        if (!ReadFile(Handle, dst + done, static_cast<DWORD>(want), &got, nullptr)) {
            ReportSystemError(this);
            return false;
        }
        done += got;
        TransferCount = got;
        if (got < want) {
            std::memset(dst + done, 0, bytes - done);
            break;
        }
    }
    return true;
}

// A read that fails stops at the first bad sector with what precedes it
// read; the read goes on after that sector, so a bad spot costs one sector
// and one more read, and a run of bad sectors one read each.
uint64_t VZ_Drive::ReadKeeping(uint64_t offset, uint8_t* out, uint64_t bytes) {
    VZ_ReadLoss loss;
    return ReadKeeping(offset, out, bytes, loss);
}

uint64_t VZ_Drive::ReadKeeping(uint64_t offset, uint8_t* out, uint64_t bytes, VZ_ReadLoss& loss) {
    const uint64_t bps = BytesPerSector > 0 ? static_cast<uint64_t>(BytesPerSector) : 512;
    DWORD firstError = 0;
    uint64_t lost = 0, done = 0;
    const uint64_t base = StartSector > UINT64_MAX / bps ? UINT64_MAX : StartSector * bps;
    while (done < bytes) {
        const uint64_t want = std::min(bytes - done, kMaxPiece - kMaxPiece % bps);
        const uint64_t at = base + offset + done;
        DWORD got = 0;
        BOOL ok = FALSE;
        if (base <= UINT64_MAX - offset && at <= static_cast<uint64_t>(INT64_MAX) - want)
            ok = win32::ReadFileAt(Handle, at, out + done, static_cast<DWORD>(want), &got);
        else
            SetLastError(ERROR_INVALID_PARAMETER);
        if (got > want) got = static_cast<DWORD>(want);
        if (ok && got == want) {
            done += want;
            continue;
        }
        if (ok) {
            // The end of the source: nothing lies past it.
            if (!firstError) firstError = ERROR_HANDLE_EOF;
            std::memset(out + done + got, 0, static_cast<size_t>(bytes - done - got));
            lost += bytes - done - got;
            loss.End = done + got;
            loss.Add(done + got, bytes - done - got);
            break;
        }
        if (!firstError) firstError = GetLastError();
        // Whole sectors before the bad one are kept; the bad one is zeros.
        const uint64_t good = got / bps * bps;
        const uint64_t bad = std::min(bps, want - good);
        std::memset(out + done + good, 0, static_cast<size_t>(bad));
        lost += bad;
        loss.Add(done + good, bad);
        done += good + bad;
    }
    if (firstError) SetLastError(firstError);
    return lost;
}

void VZ_Drive::AdvanceProgress(uint64_t bytes) {
    ProgressPos += bytes;
    ShowProgress();
}

void VZ_Drive::ShowProgress() {
    if (!Progress) return;
    uint64_t position = ProgressPos;
    uint64_t maximum = ProgressMax;
    // The bar counts in an int: a job of 2 GiB or more is shown scaled, as
    // its low 32 bits would give a negative or wrapped maximum.
    if (maximum > static_cast<uint64_t>(INT32_MAX)) {
        while (maximum > static_cast<uint64_t>(INT32_MAX)) {
            maximum >>= 1;
            position >>= 1;
        }
        if (position > maximum) position = maximum;
    }
    UpdateProgressIndicator(Progress, static_cast<int>(static_cast<uint32_t>(position)),
                            static_cast<int>(static_cast<uint32_t>(maximum)));
}

bool VZ_Drive::ReadSectors(void* buffer, int count, int chunk, bool progress) {
    if (count <= 0) return true;
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    if (chunk <= 0) return ReadRaw(dst, static_cast<uint64_t>(count) * bps);
    int pieces = count / chunk;
    int rest = count - pieces * chunk;
    for (int i = 0; i <= pieces; ++i) {
        uint64_t bytes = static_cast<uint64_t>(i < pieces ? chunk : rest) * bps;
        if (progress) AdvanceProgress(bytes);
        if (bytes && !ReadRaw(dst, bytes)) return false;
        dst += bytes;
    }
    return true;
}

bool VZ_Drive::ReadBytes(void* buffer, int64_t size, int chunk, bool progress) {
    if (size <= 0) return true;
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    if (chunk <= 0) return ReadRaw(dst, static_cast<uint64_t>(size));
    Cancel.Clear();
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    uint64_t piece = static_cast<uint64_t>(chunk) * bps;
    uint64_t pieces = static_cast<uint64_t>(size) / piece;
    uint64_t rest = static_cast<uint64_t>(size) - pieces * piece;
    for (uint64_t i = 0; i < pieces; ++i) {
        if (Cancel) return true;
        if (progress) AdvanceProgress(piece);
        if (!ReadRaw(dst, piece)) return false;
        dst += piece;
    }
    if (Cancel) return true;
    uint64_t whole = rest / bps * bps;
    if (whole && !ReadRaw(dst, whole)) return false;
    dst += whole;
    uint64_t tail = rest - whole;
    if (tail == 0) return true;
    std::unique_ptr<uint8_t[]> sector(new (std::nothrow) uint8_t[bps]);
    if (!sector) return false;
    if (!ReadRaw(sector.get(), bps)) return false;
    std::memcpy(dst, sector.get(), tail);
    return true;
}

bool VZ_Drive::GotoCluster(uint64_t cluster) {
    const FileSystemOps* ops = FileSystemOpsOf(FileSystem);
    if (!ops) {
        ReportDiskText(this, 21, "GotoCluster: Unknown file system");
        return false;
    }
    if (!ops->HoldsCluster(*this, cluster)) return false;
    return SeekToSector(
        ops->FirstSectorOfCluster(FatFields, static_cast<uint32_t>(SectorsPerCluster), cluster));
}
