#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "disk/source/disk_text.h"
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
    Cancel = 0;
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
