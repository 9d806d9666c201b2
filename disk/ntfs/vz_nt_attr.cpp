// VZ_Drive::NtAllocAndExtractAttribute and the attribute-list side of it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

namespace {

// What the first extent (starting VCN 0) of a listed attribute says.
struct ListedAttribute {
    NtRunlistPtr runlist;
    NtAttrSizes sizes;
    bool haveSizes = false;
};

bool Wanted(uint32_t type, const NtAttrListEntry& e) {
    // Of the $DATA streams only the unnamed one is the file's data.
    return e.type == type && (type != kTypeData || e.nameLength == 0);
}

}  // namespace

bool VZ_Drive::NtCollectAttributeList(uint8_t* record, uint32_t type, NtAttrListEntries* out) {
    out->count = 0;
    out->overflow = false;
    const size_t R = size_t(MftRecordSize > 0 ? MftRecordSize : 0);
    if (!layout::MftRecordIsValid(record, R)) return false;
    NtAttrSearch search;
    NtFindAttributesIn(record, R, kTypeAttributeList, &search, nullptr);
    if (!NtSelectAttributeIn(&search, kTypeAttributeList) || search.chosen == kNtChosenInList)
        return false;
    // The list is read on the way to the file's own data: its extraction
    // must neither show progress nor end the display (and detach the record)
    // that the file's extraction is about to use.
    struct ProgressAside {
        VZ_Drive& drive;
        ShowProgressRecord* kept;
        ~ProgressAside() { drive.Progress = kept; }
    } aside{*this, Progress};
    Progress = nullptr;
    const int64_t size =
        NtAllocAndExtractAttribute(record, kTypeAttributeList, &search, OA_GET_DATA_SIZE, nullptr);
    // A damaged size must not make a listing ask for gigabytes: a real list
    // stays far below the cap, and the block read is its allocation.
    NtAttrSizes sizes;
    if (size <= 0 || uint64_t(size) > kNtMaxAttrListBytes) return false;
    if (search.chosen[kAttrNonResident] &&
        (!sizes.Read(search.chosen, search.chosenSize) || sizes.allocated > kNtMaxAttrListBytes))
        return false;
    const int64_t block =
        NtAllocAndExtractAttribute(record, kTypeAttributeList, &search, 0, nullptr);
    if (block == -1) return false;
    std::unique_ptr<uint8_t, decltype(&std::free)> value(reinterpret_cast<uint8_t*>(block),
                                                         &std::free);
    NtAttrListWalker walker(value.get(), size_t(size));
    NtAttrListEntry e;
    while (walker.Next(e)) {
        if (!Wanted(type, e)) continue;
        if (out->count == kNtAttrListRoom) {
            out->overflow = true;
            return false;
        }
        std::memcpy(out->entries[out->count++], e.raw, sizeof(e.raw));
    }
    return true;
}

NtRunlistElement* VZ_Drive::NtBuildRunlistFromList(uint8_t* record, uint32_t type,
                                                   NtAttrListEntries* list) {
    if (!list || list->count == 0) return nullptr;
    const size_t R = size_t(MftRecordSize > 0 ? MftRecordSize : 0);
    NtRunlistPtr runlist;
    list->dataSize = -1;
    const uint64_t base = NtRecordOwnNumber(record, R);
    // An extent that cannot be taken (its record unreadable, damaged or now
    // another file's, its entry, attribute or runs broken) is left out: its
    // clusters stay not mapped, and read as unreadable zeros, while every
    // other extent still gives its data.
    for (uint32_t i = 0; i < list->count; ++i) {
        NtAttrListWalker walker(list->entries[i], 32);
        NtAttrListEntry e;
        if (!walker.Next(e) || !NtRecordNumberFits(e.record)) continue;
        // The extent records come through the record window; `record` may be
        // stale from here on.
        uint8_t* extent = NtGetMftRecord(uint32_t(e.record));
        if (!extent || !layout::MftRecordIsValid(extent, R) ||
            !NtExtentBelongsTo(extent, R, e.record, base))
            continue;
        VZ_ExtractParams filter;
        filter.lowestVcnFilter = e.startVcn;
        NtAttrSearch search;
        NtFindAttributesIn(extent, R, type, &search, &filter);
        const uint8_t* header = NtSelectAttributeIn(&search, type);
        if (!header || header == kNtChosenInList) continue;
        NtAttrSizes sizes;
        if (e.startVcn == 0 && !sizes.Read(header, search.chosenSize)) continue;
        // Without an earlier runlist the extent's own stands; with one, a
        // failed merge (runs that overlap those taken) leaves that one whole.
        NtRunlistElement* merged = NtDecompressMappingPairs(uint32_t(BytesPerCluster), header,
                                                            search.chosenSize, runlist.get());
        if (!merged) continue;
        if (e.startVcn == 0) list->dataSize = int64_t(sizes.data);
        runlist.release();
        runlist.reset(merged);
    }
    return runlist.release();
}

namespace {

// Everything about a listed attribute that the extraction needs, taken from
// its extents; NULL runlist on failure.
ListedAttribute ReadListed(VZ_Drive& drive, uint8_t* record, uint32_t type) {
    ListedAttribute out;
    const size_t R = size_t(drive.MftRecordSize);
    const uint64_t base = NtRecordOwnNumber(record, R);
    std::unique_ptr<NtAttrListEntries> list(new (std::nothrow) NtAttrListEntries{});
    if (!list || !drive.NtCollectAttributeList(record, type, list.get())) return out;
    // The first extent's header carries the sizes and the compression unit.
    for (uint32_t i = 0; i < list->count && !out.haveSizes; ++i) {
        NtAttrListWalker walker(list->entries[i], 32);
        NtAttrListEntry e;
        if (!walker.Next(e) || e.startVcn != 0 || !NtRecordNumberFits(e.record)) continue;
        uint8_t* extent = drive.NtGetMftRecord(uint32_t(e.record));
        // Sizes from another file's record would be that file's.
        if (!extent || !layout::MftRecordIsValid(extent, R) ||
            !NtExtentBelongsTo(extent, R, e.record, base))
            break;
        VZ_ExtractParams filter;
        filter.lowestVcnFilter = 0;
        NtAttrSearch search;
        NtFindAttributesIn(extent, R, type, &search, &filter);
        const uint8_t* header = NtSelectAttributeIn(&search, type);
        if (header && header != kNtChosenInList)
            out.haveSizes = out.sizes.Read(header, search.chosenSize);
    }
    if (!out.haveSizes) return out;
    out.runlist.reset(drive.NtBuildRunlistFromList(record, type, list.get()));
    return out;
}

}  // namespace

namespace {

int64_t Address(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }

// A resident value: written with the delta cut, or copied into a new block.
int64_t ExtractResident(VZ_Drive& drive, const uint8_t* attr, size_t attrSize, HANDLE file) {
    const uint8_t* value = nullptr;
    size_t len = 0;
    if (!layout::MftResidentValue(layout::MftAttr{attr, attrSize}, value, len)) return -1;
    if (file) return NtWriteWithDelta(drive, file, value, len) ? 1 : -1;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(len ? len : 1));
    if (!block) {
        ReportSystemError(&drive);
        return -1;
    }
    if (len) std::memcpy(block, value, len);
    return Address(block);
}

// Runs the extraction of a non-resident value along its runlist.
int64_t ExtractRuns(VZ_Drive& drive, NtRunlistElement* runlist, const NtAttrSizes& sizes,
                    HANDLE file, uint32_t bufferSize, RecoverOutcome* outcome) {
    uint8_t* block = nullptr;
    if (!file) {
        if (sizes.allocated > NtVolumeBytes(drive) || sizes.allocated > SIZE_MAX - 1) return -1;
        // Zeroed by the allocator: the bytes past what is read (the slack of
        // the allocation, a cancelled tail) cost no memory until touched.
        block =
            static_cast<uint8_t*>(std::calloc(size_t(sizes.allocated ? sizes.allocated : 1), 1));
        if (!block) {
            ReportSystemError(&drive);
            return -1;
        }
    }
    drive.ProgressMax = sizes.data;
    drive.ProgressPos = 0;
    NtExtractJob job{};
    job.runlist = runlist;
    job.cursor = block;
    job.cursorRoom = block ? sizes.allocated : 0;
    job.remaining = int64_t(sizes.data);
    job.initialized = int64_t(sizes.initialized);
    job.compressionUnit = sizes.compressionUnit;
    job.bufferSize = bufferSize;
    job.outputFile = file;
    job.outcome = outcome;
    const int32_t delta = drive.NT_Delta;
    if (block) drive.NT_Delta = 0;  // memory is moved by the delta afterwards
    const bool ok = drive.NtExtractNonResident(&job);
    NtHideProgress(drive);
    if (file) return ok ? 1 : -1;
    // Into memory, a cancel still hands back the block; what was not read is zeros.
    if (!ok && !drive.Cancel) {
        std::free(block);
        return -1;
    }
    if (delta > 0) {
        ReportError(&drive,
                    "VZ_Drive::NtAllocAndExtractAttribute=> Correcting memory by Delta bytes (?)");
        const uint64_t d = std::min<uint64_t>(uint64_t(delta), sizes.data);
        std::memmove(block, block + d, size_t(sizes.data - d));
    }
    return Address(block);
}

}  // namespace

int64_t VZ_Drive::NtAllocAndExtractAttribute(uint8_t* record, uint32_t type, NtAttrSearch* search,
                                             uint8_t flags, VZ_ExtractParams* params) {
    if (!search || !search->chosen) return -1;
    NT_Delta = params && params->delta > 0 ? params->delta : 0;
    HANDLE file = params ? params->outputFile : nullptr;
    const uint32_t bufferSize = params ? params->bufferSize : 16;

    NtRunlistPtr runlist;
    NtAttrSizes sizes;
    if (search->chosen == kNtChosenInList) {
        if (flags & OA_GET_ATTRIBUTE_INFO) {
            ReportError(this,
                        "VZ_Drive::NtAllocAndExtractAttribute=> Flag OA_GET_ATTRIBUTE_INFO is not "
                        "compatible "
                        "with attribute list's");
            return -1;
        }
        NT_Delta = 0;
        ListedAttribute listed = ReadListed(*this, record, type);
        if (!listed.haveSizes) return -1;
        if (flags & OA_GET_DATA_SIZE) return int64_t(listed.sizes.data);
        if (!file) {
            ReportError(this,
                        "VZ_Drive::NtAllocAndExtractAttribute=> File stream from attribute list is "
                        "too large "
                        "to store it in memory");
            return -1;
        }
        if (!listed.runlist) return -1;
        runlist = std::move(listed.runlist);
        sizes = listed.sizes;
    } else {
        uint8_t* attr = search->chosen;
        const size_t attrSize = search->chosenSize ? search->chosenSize : Le32(attr + kAttrLength);
        if (flags & OA_GET_ATTRIBUTE_INFO) return Address(attr);
        if (flags & OA_GET_DATA_SIZE) return NtResidentOrDataSize(attr, attrSize);
        if (!attr[kAttrNonResident]) return ExtractResident(*this, attr, attrSize, file);
        if (!sizes.Read(attr, attrSize)) return -1;
        if (sizes.compressionUnit && NT_Delta) {
            ReportError(
                this,
                "VZ_Drive::NtAllocAndExtractAttribute => p.CompressionUnit!=0 && NT_Delta!=0 !");
            return -1;
        }
        runlist.reset(NtDecompressMappingPairs(uint32_t(BytesPerCluster), attr, attrSize, nullptr));
        if (!runlist) return -1;
        // Later extents of a base extent live in other records, named only
        // by the attribute list: the whole file comes from all of them.
        if (!NtRunlistIsComplete(runlist.get()) && search->attributeList) {
            ListedAttribute listed = ReadListed(*this, record, type);
            if (listed.runlist) runlist = std::move(listed.runlist);
        }
    }
    return ExtractRuns(*this, runlist.get(), sizes, file, bufferSize,
                       params ? params->outcome : nullptr);
}
