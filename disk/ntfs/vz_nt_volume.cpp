/*
 * Loads the state a VZ_Drive needs to read MFT records. It reads record 0 and decodes the $DATA
 * runlist of $MFT from it. When that runlist is incomplete and record 0 has an attribute list, it
 * merges the extents held in other records. It then allocates the record window, caps the record
 * count at what the runlist maps inside the volume, and sets the window and buffer sizes.
 * NtLoadMftState releases earlier state first, reports marked records after each attempt and turns
 * an allocation failure into a reported system error. NtReleaseMftState frees the runlist and
 * window and resets the caches it names, so a later load starts empty.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "disk/ntfs/nt_mft_read.h"
#include "disk/ntfs/nt_tree_builder.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"
#include "platform/win32/win32.h"

using namespace ntfs;

namespace {

// Merges the $DATA extents of $MFT held in other records. Those records are
// themselves found through the runlist built so far, so an extent that the
// current runlist cannot reach yet is tried again after the others.
bool MergeMftExtents(VZ_Drive& drive, uint8_t* record0, NtRunlistPtr& runlist) {
    // A failed allocation or attribute-list collection returns false, and LoadMftState then drops
    // the runlist and reports the $MFT as damaged.
    std::unique_ptr<NtAttrListEntries> list(new (std::nothrow) NtAttrListEntries{});
    if (!list || !drive.NtCollectAttributeList(record0, layout::kAttrData, list.get()))
        return false;
    const size_t R = size_t(drive.MftRecordSize);
    // One record plus one sector of slack, sized like record0 in LoadMftState.
    std::vector<uint8_t> buffer(R + size_t(drive.BytesPerSector));
    std::vector<bool> done(list->count, false);
    // Each pass that makes progress settles at least one entry, so list->count passes are enough.
    // The loop stops early once the runlist covers the whole stream.
    for (uint32_t pass = 0; pass < list->count && !NtRunlistIsComplete(runlist.get()); ++pass) {
        bool progress = false;
        for (uint32_t i = 0; i < list->count; ++i) {
            NtAttrListWalker walker(list->entries[i], 32);
            NtAttrListEntry e;
            if (done[i] || !walker.Next(e)) continue;
            if (e.record == 0) {  // the base extent, decoded already
                done[i] = true;
                continue;
            }
            // The partial runlist is set on the drive only for this read and cleared right after,
            // so the drive holds no runlist pointer while the runlist is replaced below.
            drive.NtMftRunlist = runlist.get();
            NtRecordLocator where{e.record, 0};
            const bool read = drive.NtReadRecordAt(&where, buffer.data());
            drive.NtMftRunlist = nullptr;
            if (!read || !layout::MftRecordIsValid(buffer.data(), R)) continue;
            VZ_ExtractParams filter;
            // Only the $DATA attribute whose extent starts at this entry's VCN is selected, not
            // another one in the same record.
            filter.lowestVcnFilter = e.startVcn;
            NtAttrSearch search;
            NtFindAttributesIn(buffer.data(), R, layout::kAttrData, &search, &filter);
            const uint8_t* header = NtSelectAttributeIn(&search, layout::kAttrData);
            // No header here: the entry stays undone and is tried again on a later pass.
            if (!header || header == kNtChosenInList) continue;
            NtRunlistElement* merged = NtDecompressMappingPairs(
                uint32_t(drive.BytesPerCluster), header, search.chosenSize, runlist.get());
            // A decode failure ends the whole merge as a failure.
            if (!merged) return false;
            runlist.release();
            runlist.reset(merged);
            done[i] = progress = true;
        }
        // A pass that decodes nothing means the remaining extents lie beyond what the runlist
        // reaches, so another pass would only repeat it.
        if (!progress) break;
    }
    return true;
}

// Bytes of the $MFT stream up to the end of its last cluster that the
// runlist maps inside the volume.
uint64_t MappedBytes(const VZ_Drive& drive) {
    const uint64_t bpc = uint64_t(drive.BytesPerCluster);
    const uint64_t clusters = NtVolumeBytes(drive) / bpc;
    uint64_t end = 0;
    for (const NtRunlistElement* r = drive.NtMftRunlist; r && r->length != 0; ++r) {
        // Runs with a negative LCN or one starting past the volume's last cluster add nothing.
        if (r->LCN < 0 || uint64_t(r->LCN) >= clusters) continue;
        // A run is cut at the volume's end. Example: a volume of 1000 clusters and a run at LCN
        // 990 of length 20, VCN 0, counts 10 clusters, so end becomes 10.
        const uint64_t inside =
            std::min<uint64_t>(uint64_t(r->length), clusters - uint64_t(r->LCN));
        end = std::max(end, uint64_t(r->VCN) + inside);
    }
    // The multiplication saturates instead of wrapping.
    return end > UINT64_MAX / bpc ? UINT64_MAX : end * bpc;
}

bool LoadMftState(VZ_Drive& drive, uint32_t windowRecords, uint32_t bufferClusters) {
    const int32_t R = drive.MftRecordSize;
    // The record must hold at least the header. Cluster and sector sizes must be positive because
    // they size buffers and divide below.
    if (R < int32_t(layout::kMftHeaderMin) || drive.BytesPerCluster <= 0 ||
        drive.BytesPerSector <= 0)
        return false;
    std::vector<uint8_t> record0(size_t(R) + size_t(drive.BytesPerSector));
    NtRecordLocator where{0, 0};
    if (!drive.NtReadRecordAt(&where, record0.data()) ||
        !layout::MftRecordIsValid(record0.data(), size_t(R)))
        return false;

    NtAttrSearch search;
    NtFindAttributesIn(record0.data(), size_t(R), layout::kAttrData, &search, nullptr);
    const uint8_t* data = NtSelectAttributeIn(&search, layout::kAttrData);
    NtAttrSizes sizes;
    // An absent attribute, the list sentinel, unreadable sizes or an empty $MFT stream all fail
    // the load.
    if (!data || data == kNtChosenInList || !sizes.Read(data, search.chosenSize) || sizes.data == 0)
        return false;
    NtRunlistPtr runlist(NtDecompressMappingPairs(uint32_t(drive.BytesPerCluster), data,
                                                  search.chosenSize, nullptr));
    // Extents are merged only when record 0's runlist is incomplete and it has an attribute list.
    // A failed merge drops the runlist into the error report below.
    if (runlist && !NtRunlistIsComplete(runlist.get()) && search.attributeList &&
        !MergeMftExtents(drive, record0.data(), runlist))
        runlist.reset();
    if (!runlist) {
        ReportDiskText(&drive, 26, "$MFT contains errors. Please run disk check utility...");
        return false;
    }

    // The window holds between 1 and kNtMaxWindowRecords records.
    const uint32_t W = std::clamp<uint32_t>(windowRecords, 1, kNtMaxWindowRecords);
    const uint64_t windowBytes = uint64_t(W) * uint64_t(R);
    drive.NtWindowBuffer = static_cast<uint8_t*>(std::malloc(size_t(windowBytes) * 2));
    // The runlist is still owned by the unique pointer here, so unwinding frees it. NtLoadMftState
    // catches the exception.
    if (!drive.NtWindowBuffer) throw std::bad_alloc();
    drive.NtMftRunlist = runlist.release();
    // A damaged $MFT size must not make the trees allocate for records that
    // no cluster holds: only what the runlist maps inside the volume counts.
    const uint64_t mftBytes = std::min<uint64_t>(sizes.data, MappedBytes(drive));
    // Example: with R = 1024 and mftBytes = 262144, there are 256 records. The count never exceeds
    // 0xFFFFFFF0.
    drive.NtRecordCount = uint32_t(std::min<uint64_t>(mftBytes / uint64_t(R), 0xFFFFFFF0u));
    drive.NtWindowRecords = W;
    // Example: with W = 16, R = 1024 and 4096-byte clusters, windowBytes is 16384, giving 4
    // clusters and remainder 0. With 65536-byte clusters it gives 0 clusters and remainder 16384.
    drive.NtWindowClusters = uint32_t(windowBytes / uint64_t(drive.BytesPerCluster));
    drive.NtWindowRemainder =
        uint32_t(windowBytes - uint64_t(drive.NtWindowClusters) * uint64_t(drive.BytesPerCluster));
    drive.NtBufferSize = bufferClusters;
    drive.NtBufferBytes = uint32_t(
        std::min<uint64_t>(uint64_t(bufferClusters) * uint64_t(drive.BytesPerCluster), UINT32_MAX));
    // All ones marks that no window is loaded yet, as NtReleaseMftState also sets.
    drive.NtWindowStart = 0xFFFFFFFFu;
    return true;
}

}  // namespace

bool NtLoadMftState(VZ_Drive& drive, uint32_t windowRecords, uint32_t bufferClusters) {
    // Releasing first keeps a reload from leaking or mixing in the previous volume's runlist,
    // window and caches.
    NtReleaseMftState(drive);
    try {
        const bool loaded = LoadMftState(drive, windowRecords, bufferClusters);
        // Record 0 and the records of $MFT's own extents, when marked BAAD.
        NtReportMarkedRecords(drive);
        return loaded;
    } catch (const std::bad_alloc&) {
        // Frees whatever the failed load had already handed to the drive.
        NtReleaseMftState(drive);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ReportSystemError(&drive);
        return false;
    }
}

void NtReleaseMftState(VZ_Drive& drive) {
    std::free(drive.NtMftRunlist);
    drive.NtMftRunlist = nullptr;
    std::free(drive.NtWindowBuffer);
    drive.NtWindowBuffer = nullptr;
    drive.NtWindowStart = 0xFFFFFFFFu;
    drive.NtRecordCount = 0;
    drive.NtBadRecords.clear();
    drive.NtTornRecords.clear();
    drive.NtMarkedRecords.clear();
    drive.NtDamagedRecords.clear();
    drive.NtBitmapState = VZ_Drive::NtBitmapNotRead;
    // Swapping with an empty vector frees the bitmap's memory, which clear alone would keep.
    std::vector<uint8_t>().swap(drive.NtBitmap);
    drive.NtClaimsState = VZ_Drive::NtClaimsNotGathered;
    drive.NtClaims.Clear();
    NtFreeTree(drive.NtTree);
}
