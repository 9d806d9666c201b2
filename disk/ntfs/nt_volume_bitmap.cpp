/*
 * Reads the value of $DATA of MFT record 6 into a byte vector and keeps it on the drive.
 * NtReadVolumeBitmap reads and checks the record, then picks its unnamed data attribute. It asks
 * for the value's size first, then extracts the value whole and copies it out, and it restores
 * NT_Delta on every path once that has been saved. NtVolumeBitmapOf reads the bitmap while the
 * state is NotRead and moves it to Read or Unreadable; a cancelled read leaves NotRead, so the
 * next call reads again.
 */
#include "disk/ntfs/nt_volume_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"
#include "layout/mft_record.h"

namespace {

constexpr uint32_t kVolumeBitmapRecord = 6;

}  // namespace

std::vector<uint8_t> NtReadVolumeBitmap(VZ_Drive& drive) {
    const int32_t R = drive.MftRecordSize;
    // Record sizes outside 256..65536 bytes, or a sector size of zero or less, read nothing.
    if (R < 256 || R > 65536 || drive.BytesPerSector <= 0) return {};
    std::vector<uint8_t> record(size_t(R) + 2 * size_t(drive.BytesPerSector), 0);
    NtRecordLocator where{kVolumeBitmapRecord, 0};
    if (!drive.NtReadRecordAt(&where, record.data()) ||
        !layout::MftRecordIsValid(record.data(), size_t(R)))
        return {};
    NtAttrSearch search;
    drive.NtFindAttributes(record.data(), layout::kAttrData, &search, nullptr);
    // kNtChosenInList means the record holds no data attribute of its own, only an attribute list:
    // only a value held in record 6 itself is read.
    if (drive.NtSelectAttribute(&search, layout::kAttrData) == 0 ||
        search.chosen == kNtChosenInList)
        return {};
    // Read on the way to a file's data or a scan: the delta and the progress
    // display are the caller's.
    const int32_t delta = drive.NT_Delta;
    NtProgressAside aside(drive);
    // This first pass asks only for the size (OA_GET_DATA_SIZE) and returns no block to free.
    const int64_t size = drive.NtAllocAndExtractAttribute(record.data(), layout::kAttrData, &search,
                                                          OA_GET_DATA_SIZE, nullptr);
    if (size <= 0) {
        drive.NT_Delta = delta;
        return {};
    }
    // The extracted block holds the allocated bytes of a non-resident value;
    // a damaged header may claim more data than that.
    uint64_t bytes = uint64_t(size);
    const layout::MftAttr attr{search.chosen, search.chosenSize};
    if (attr.NonResident()) {
        layout::NonResidentHeader header;
        if (!layout::ParseNonResidentHeader(attr, header)) {
            drive.NT_Delta = delta;
            return {};
        }
        // A header claiming 10 MB of data over 8 MB allocated copies 8 MB.
        bytes = std::min<uint64_t>(bytes, header.allocatedSize);
    }
    const int64_t block =
        drive.NtAllocAndExtractAttribute(record.data(), layout::kAttrData, &search, 0, nullptr);
    drive.NT_Delta = delta;
    if (block <= 0) return {};
    // The returned integer is the address of a block allocated for the value, released with free
    // once copied.
    uint8_t* data = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(block));
    std::vector<uint8_t> bitmap;
    try {
        // Too little memory for the copy gives an empty vector, which NtVolumeBitmapOf takes as
        // unreadable.
        bitmap.assign(data, data + bytes);
    } catch (const std::bad_alloc&) {
        bitmap.clear();
    }
    std::free(data);
    return bitmap;
}

const std::vector<uint8_t>* NtVolumeBitmapOf(VZ_Drive& drive) {
    if (drive.NtBitmapState == VZ_Drive::NtBitmapNotRead) {
        drive.NtBitmap = NtReadVolumeBitmap(drive);
        // A read the user stopped holds zeros where it stopped, which would
        // pass for free clusters: it is not kept, and judges nothing.
        if (drive.Cancel) {
            // Swapping with an empty vector releases the storage, not only the contents.
            std::vector<uint8_t>().swap(drive.NtBitmap);
            return nullptr;
        }
        drive.NtBitmapState =
            drive.NtBitmap.empty() ? VZ_Drive::NtBitmapUnreadable : VZ_Drive::NtBitmapRead;
        if (drive.NtBitmapState == VZ_Drive::NtBitmapUnreadable)
            ReportDiskText(&drive, 604,
                           "The volume's bitmap ($Bitmap, MFT record 6) cannot be read, so "
                           "deleted files are judged only by what the volume's other records "
                           "claim: a cluster that a file holds now is not told where that file's "
                           "record cannot be read, and a deleted file may hold its data.");
    }
    return drive.NtBitmapState == VZ_Drive::NtBitmapRead ? &drive.NtBitmap : nullptr;
}
