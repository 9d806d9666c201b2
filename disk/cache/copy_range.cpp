/*
 * Copies a byte range of a drive into a new file piece by piece: each piece is read with
 * ReadKeeping, which notes the unreadable bytes and where the source ends, and is then written
 * with WriteFile. The buffer and the file handle belong to two local guards, so every return frees
 * and closes them. The RecoverOutcome, either the caller's or a local one, collects the size, the
 * unreadable bytes and a cut. A loss turns into a report and a false result only when the caller
 * gives no outcome.
 */
#include "disk/cache/copy_range.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/tavro/errors/report.h"
#include "disk/source/disk_text.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/target_name.h"
#include "disk/source/vz_drive.h"
#include "platform/win32/win32.h"

namespace {

struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
};

struct CloseFile {
    HANDLE handle;
    ~CloseFile() {
        if (handle) CloseHandle(handle);
    }
};

}  // namespace

bool CopyRangeToFile(VZ_Drive& drive, uint64_t offset, uint64_t size, const char* name,
                     const char* folder, uint32_t chunkSectors, RecoverOutcome* outcome) {
    drive.Cancel.Clear();
    // A drive that reports no sector size is read in 512-byte sectors, and a chunkSectors of 0 is
    // taken as 1.
    const uint64_t bps =
        drive.BytesPerSector > 0 ? static_cast<uint64_t>(drive.BytesPerSector) : 512;
    const uint64_t chunk = static_cast<uint64_t>(chunkSectors ? chunkSectors : 1) * bps;
    std::unique_ptr<uint8_t, FreeBlock> buffer(static_cast<uint8_t*>(std::malloc(chunk)));
    if (!buffer) {
        ReportDiskText(&drive, 20, "Cannot allocate memory for <copy data to file> buffer");
        return false;
    }
    // For example, size 5000 with a 2048-byte chunk gives whole 2 and tail 904. The loop runs
    // whole + 1 times, the last time for the tail, which may be 0. A size under one chunk gives
    // whole 0, with the whole size as the tail.
    const uint64_t whole = chunk > size ? 0 : size / chunk;
    const uint64_t tail = size - whole * chunk;

    const std::string path = JoinTargetPath(folder ? folder : "", name ? name : "");
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                drive.SecurityAttributesPtr, CREATE_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE || !handle) {
        ReportSystemError(&drive);
        return false;
    }
    // From here on, the guard closes the handle on every return.
    CloseFile target{handle};
    // What cannot be read (a bad sector) is written as zeros; past the end
    // of the source there is nothing of the file, and it ends there.
    RecoverOutcome ignored;
    RecoverOutcome& noted = outcome ? *outcome : ignored;
    noted.Size = size;
    for (uint64_t i = 0; i <= whole; ++i) {
        // Stopped before its end: the file is not whole, and the caller
        // decides what becomes of the part written.
        if (drive.Cancel) {
            noted.Stopped = true;
            break;
        }
        const uint64_t position = offset + i * chunk;
        uint64_t length = i < whole ? chunk : tail;
        // The read is rounded up to whole sectors. For example, a 904-byte tail with 512-byte
        // sectors reads 2 sectors (1024 bytes). The buffer always has room for this, because the
        // chunk is a whole number of sectors.
        const uint64_t sectors = (length + bps - 1) / bps;
        VZ_ReadLoss loss;
        loss.Counted = length;
        if (sectors) drive.ReadKeeping(position, buffer.get(), sectors * bps, loss);
        drive.AdvanceProgress(length);
        // When loss.End is below length, the source ends inside this piece: the unreadable count
        // loses the bytes past the end, and only the bytes before the end are written.
        const bool ends = loss.End < length;
        if (ends) {
            loss.Bytes -= length - loss.End;
            length = loss.End;
        }
        // Positions in the outcome count from the start of the range, not from the start of the
        // partition.
        if (loss.Bytes) noted.AddUnreadable(i * chunk + loss.First, loss.Bytes);
        DWORD written = 0;
        if (length &&
            (!WriteFile(handle, buffer.get(), static_cast<DWORD>(length), &written, nullptr) ||
             written != length)) {
            ReportSystemError(&drive);
            return false;
        }
        // After a short final piece the loop ends, so no later piece is read past the source's
        // end.
        if (ends) {
            noted.CutAt(i * chunk + length, RecoverCut::SourceEnds);
            break;
        }
    }
    // When there is no caller's outcome, any unreadable bytes or a cut make the copy fail with one
    // report that gives the counts.
    if (!outcome && !noted.Whole()) {
        std::string text = "VZ_Drive::CopyRangeToFile=> " + std::to_string(noted.Unreadable) +
                           " bytes of " + std::to_string(size) + " bytes could not be read";
        if (noted.Cut != RecoverCut::None)
            text += ", and the source ends after " + std::to_string(noted.Written) + " bytes";
        text += ".";
        ReportError(&drive, text.c_str());
        return false;
    }
    return true;
}
