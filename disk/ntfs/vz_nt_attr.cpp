// VZ_Drive::NtAllocAndExtractAttribute and the attribute-list side of it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_attr_value.h"
#include "disk/ntfs/nt_cluster_claims.h"
#include "disk/ntfs/nt_extract_rules.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/ntfs/nt_record_damage.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/nt_volume_bitmap.h"
#include "disk/ntfs/nt_volume_claims.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/disk_text.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

namespace {

// What the first extent (starting VCN 0) of a listed attribute says.
struct ListedAttribute {
    NtRunlistPtr runlist;
    NtAttrSizes sizes;
    bool haveSizes = false;
    // The first record of its extents that was read torn, and its torn stride.
    uint64_t tornRecord = 0;
    uint32_t tornStride = 0;
};

bool Wanted(uint32_t type, const NtAttrListEntry& e) {
    // Of the $DATA streams only the unnamed one is the file's data.
    return e.type == type && (type != layout::kAttrData || e.nameLength == 0);
}

// Of the clusters of a deleted file's non-resident attribute list, those
// other files hold now or wrote again since (`taken`), as the bitmap and
// the volume's other records tell; none where neither can be had.
struct ListClusters {
    uint64_t taken = 0, clusters = 0;
};

ListClusters JudgeDeletedList(VZ_Drive& drive, const uint8_t* record, size_t R, const uint8_t* list,
                              size_t listSize) {
    const uint64_t bpc = drive.BytesPerCluster > 0 ? uint64_t(drive.BytesPerCluster) : 0;
    NtAttrSizes sizes;
    if (bpc == 0 || !sizes.Read(list, listSize)) return {};
    // Runs that do not decode are the read's to tell.
    NtRunlistPtr runs(NtDecompressMappingPairs(uint32_t(bpc), list, listSize, nullptr));
    if (!runs) return {};
    NtClusterJudging file;
    if (const std::vector<uint8_t>* bitmap = NtVolumeBitmapOf(drive)) {
        file.bitmap = bitmap->data();
        file.bitmapBytes = bitmap->size();
    }
    file.claims = NtClusterClaimsOf(drive);
    file.volumeClusters = NtVolumeBytes(drive) / bpc;
    file.runlist = runs.get();
    file.bytesPerCluster = bpc;
    file.dataBytes = sizes.initialized;
    file.record = NtRecordOwnNumber(record, R);
    file.times = NtTimesOfRecord(record, R);
    const NtClusterVerdict verdict = NtJudgeClusters(file);
    return {verdict.inUse.clusters + verdict.rewritten.clusters, verdict.clusters};
}

}  // namespace

bool VZ_Drive::NtCollectAttributeList(uint8_t* record, uint32_t type, NtAttrListEntries* out) {
    out->count = 0;
    out->overflow = false;
    out->truncated = false;
    const size_t R = size_t(MftRecordSize > 0 ? MftRecordSize : 0);
    if (!layout::MftRecordIsValid(record, R)) return false;
    NtAttrSearch search;
    NtFindAttributesIn(record, R, layout::kAttrAttributeList, &search, nullptr);
    if (!NtSelectAttributeIn(&search, layout::kAttrAttributeList) ||
        search.chosen == kNtChosenInList)
        return false;
    // A list is one extent, read from its start to its end. One whose runs
    // begin further on, or end before its allocation does, is damaged: the
    // rest of it would have to come through an attribute list, its own, and
    // so on without end. It is left out, and what the record itself holds
    // is read.
    if (search.chosen[kAttrNonResident] && search.chosenSize >= kAttrNonResidentHeader &&
        BytesPerCluster > 0) {
        const uint8_t* list = search.chosen;
        const int64_t lowest = LeI64(list + kAttrLowestVcn),
                      highest = LeI64(list + kAttrHighestVcn);
        const uint64_t allocated = Le64(list + kAttrAllocatedSize), bpc = uint64_t(BytesPerCluster);
        const uint64_t clusters = allocated / bpc + (allocated % bpc != 0);
        if (lowest != 0) {
            NtNoteDamagedList(*this, NtRecordOwnNumber(record, R), NtDamageKind::ListNotFromStart,
                              uint64_t(lowest), 0);
            return false;
        }
        // The decoder reads a highest VCN of 0 as "as far as the runs go".
        if (highest > 0 && uint64_t(highest) < clusters - 1) {
            NtNoteDamagedList(*this, NtRecordOwnNumber(record, R), NtDamageKind::ListEndsEarly,
                              uint64_t(highest) + 1, clusters);
            return false;
        }
        // A deleted file's list lies in clusters NTFS freed with it: where
        // other files hold them now or wrote them again since, the list's
        // bytes are theirs, and its entries would lead into their records.
        if (!(Le16(record + kRecFlags) & layout::kMftInUse)) {
            const ListClusters taken =
                JudgeDeletedList(*this, record, R, search.chosen, search.chosenSize);
            if (taken.taken) {
                NtNoteDamagedList(*this, NtRecordOwnNumber(record, R),
                                  NtDamageKind::ListOverwritten, taken.taken, taken.clusters);
                return false;
            }
        }
    }
    const uint64_t number = NtRecordOwnNumber(record, R);
    // A list that cannot be read (its runs, its sizes or its resident flag
    // damaged) leaves out all it would lead to. A real list is never empty:
    // it names at least the attributes of the record itself.
    auto unreadable = [&] {
        NtNoteDamagedList(*this, number, NtDamageKind::ListUnreadable, 0, 0);
        return false;
    };
    // The list is read on the way to the file's own data.
    NtProgressAside aside(*this);
    const int64_t size = NtAllocAndExtractAttribute(record, layout::kAttrAttributeList, &search,
                                                    OA_GET_DATA_SIZE, nullptr);
    // A damaged size must not make a listing ask for gigabytes: a real list
    // stays far below the cap, and the block read is its allocation.
    NtAttrSizes sizes;
    if (size <= 0 || uint64_t(size) > kNtMaxAttrListBytes) return unreadable();
    if (search.chosen[kAttrNonResident] &&
        (!sizes.Read(search.chosen, search.chosenSize) || sizes.allocated > kNtMaxAttrListBytes))
        return unreadable();
    const int64_t block =
        NtAllocAndExtractAttribute(record, layout::kAttrAttributeList, &search, 0, nullptr);
    if (block == -1) return unreadable();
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
    // An entry whose length is 0, or reaches past the list, hides those
    // after it: they are left out, and the ones before it are taken.
    if (walker.EndedEarly()) {
        out->truncated = true;
        NtNoteDamagedList(*this, number, NtDamageKind::ListEntryLength, walker.Position(),
                          walker.BrokenLength());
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
        const NtAttrListEntry e = NtCollectedEntry(list->entries[i]);
        if (!NtRecordNumberFits(e.record)) continue;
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
        const NtAttrListEntry e = NtCollectedEntry(list->entries[i]);
        if (e.startVcn != 0 || !NtRecordNumberFits(e.record)) continue;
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
    // The runs an extent record holds are as good as the record: one read
    // torn may give clusters that are not the file's.
    for (uint32_t i = 0; i < list->count && !out.tornStride; ++i) {
        NtAttrListWalker walker(list->entries[i], 32);
        NtAttrListEntry e;
        if (!walker.Next(e) || !NtRecordNumberFits(e.record)) continue;
        out.tornRecord = e.record;
        out.tornStride = NtTornStride(drive, uint32_t(e.record));
    }
    return out;
}

}  // namespace

namespace {

// Where the older engine's values go: blocks of the C allocator (callers
// free them), runs read with the status-bar progress and the Cancel button,
// a value's later extents taken from its attribute list.
class VzValuePlace : public NtValuePlace {
public:
    VzValuePlace(VZ_Drive& drive, uint8_t* record, uint32_t type, bool followList,
                 uint32_t bufferSize, RecoverOutcome* outcome, VZ_ExtractParams* judged = nullptr)
        : drive_(drive),
          record_(record),
          type_(type),
          followList_(followList),
          bufferSize_(bufferSize),
          outcome_(outcome),
          judged_(judged) {}

    uint8_t* Allocate(uint64_t bytes) override {
        return static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    }
    void Free(uint8_t* block) override { std::free(block); }
    bool BlockFits(uint64_t allocated) const override {
        return NtBlockFits(kVzExtract, NtVolumeBytes(drive_), allocated);
    }
    void NoMemory() override { ReportSystemError(&drive_); }
    uint32_t BytesPerCluster() const override { return uint32_t(drive_.BytesPerCluster); }
    int32_t Delta() const override { return drive_.NT_Delta; }
    void ClearDelta() override { drive_.NT_Delta = 0; }
    bool WriteValue(HANDLE file, const uint8_t* value, size_t len) override {
        return NtWriteWithDelta(drive_, file, value, len);
    }
    Runs ReadRuns(NtRunlistElement* runlist, const NtAttrSizes& sizes, uint8_t* block,
                  HANDLE file) override {
        if (judged_ && Overwritten(runlist, sizes)) {
            judged_->overwritten = true;
            return Runs::Failed;
        }
        drive_.ProgressMax = sizes.data;
        drive_.ProgressPos = 0;
        NtExtractJob job{};
        job.runlist = runlist;
        job.cursor = block;
        job.cursorRoom = block ? sizes.allocated : 0;
        job.remaining = int64_t(sizes.data);
        job.initialized = int64_t(sizes.initialized);
        job.compressionUnit = sizes.compressionUnit;
        job.bufferSize = bufferSize_;
        job.outputFile = file;
        job.outcome = outcome_;
        const bool ok = drive_.NtExtractNonResident(&job);
        NtHideProgress(drive_);
        if (!ok && outcome_) NameStatus(job.status, runlist, sizes);
        return ok ? Runs::Read : drive_.Cancel ? Runs::Stopped : Runs::Failed;
    }
    // Later extents of a base extent live in other records, named only by
    // the attribute list: the whole file comes from all of them.
    void CompleteRunlist(NtRunlistPtr& runlist) override {
        if (!followList_ || NtRunlistIsComplete(runlist.get())) return;
        ListedAttribute listed = ReadListed(drive_, record_, type_);
        if (!listed.runlist) return;
        runlist = std::move(listed.runlist);
        TornExtent(listed);
    }
    void TornExtent(const ListedAttribute& listed) {
        if (outcome_) outcome_->Ntfs.Torn(listed.tornRecord, listed.tornStride);
    }
    void Damaged(const NtFault& fault) override {
        if (outcome_) outcome_->Ntfs.Fail(fault);
    }
    void Spared(const NtFault& fault) override {
        if (outcome_) outcome_->Ntfs.Spare(fault);
    }
    // Sizes that contradict each other are kept beside the ones read.
    void SizesTaken(const NtAttrSizes& sizes) override {
        if (!outcome_) return;
        NtRecordOutcome& o = outcome_->Ntfs;
        o.recordedSize = sizes.recordedData;
        o.allocatedSize = sizes.allocated;
        o.initializedDamaged = sizes.initializedDamaged;
        o.recordedInitialized = sizes.recordedInitialized;
        o.dataSize = sizes.data;
    }
    void CompressedWithDelta() override {
        ReportError(
            &drive_,
            "VZ_Drive::NtAllocAndExtractAttribute => p.CompressionUnit!=0 && NT_Delta!=0 !");
    }
    void ShiftingByDelta() override {
        ReportError(&drive_,
                    "VZ_Drive::NtAllocAndExtractAttribute=> Correcting memory by Delta bytes (?)");
    }

private:
    // Whether every cluster of a deleted file that holds its data belongs to
    // another file now, as the volume's bitmap marks it, or was written
    // again since for a file whose record claims it; where some are, or a
    // file whose order against it cannot be told claims them too, or a live
    // file's runs lead into clusters another live file holds, the outcome
    // says how many, which bytes and whose. Sparse runs and runs past the
    // volume are not judged: the extraction treats them as ever. Where the
    // bitmap cannot be read or the claims cannot be gathered, a deleted file
    // is judged by what is left, and its outcome carries the volume's note,
    // which every recovery that meets it says.
    bool Overwritten(const NtRunlistElement* runlist, const NtAttrSizes& sizes) {
        const uint64_t bpc = drive_.BytesPerCluster > 0 ? uint64_t(drive_.BytesPerCluster) : 0;
        if (bpc == 0 || drive_.MftRecordSize <= 0) return false;
        NtClusterJudging file;
        file.live = !judged_->deletedFile;
        // A live file holds its clusters: the bitmap marks them in use.
        const std::vector<uint8_t>* bitmap = file.live ? nullptr : NtVolumeBitmapOf(drive_);
        if (bitmap) {
            file.bitmap = bitmap->data();
            file.bitmapBytes = bitmap->size();
        }
        file.claims = NtClusterClaimsOf(drive_);
        if (!file.live && outcome_) {
            if (!bitmap && NtVolumeBitmapUnreadable(drive_))
                outcome_->NoteVolume(VolumeNote::BitmapUnreadable);
            if (!file.claims && NtClusterClaimsUnknown(drive_))
                outcome_->NoteVolume(VolumeNote::ClaimsUnknown);
        }
        if (!file.bitmap && !file.claims) return false;
        file.volumeClusters = NtVolumeBytes(drive_) / bpc;
        file.runlist = runlist;
        file.bytesPerCluster = bpc;
        file.dataBytes = sizes.initialized;
        file.compressionUnit = sizes.compressionUnit;
        file.record = judged_->record;
        file.times = NtTimesOfRecord(record_, size_t(drive_.MftRecordSize));
        const NtClusterVerdict verdict = NtJudgeClusters(file);
        if (outcome_) Tell(verdict);
        return !file.live && verdict.Overwritten();
    }

    void Tell(const NtClusterVerdict& verdict) {
        RecoverOutcome& o = *outcome_;
        const NtClaimSpan& inUse = verdict.inUse;
        o.ClustersTaken(inUse.clusters, verdict.clusters, inUse.firstByte);
        if (inUse.clusters) {
            o.LastTaken = inUse.endByte - 1;
            o.TakenToEnd = inUse.toEnd;
        }
        Claimed(verdict.rewritten, verdict.clusters, o.Rewritten);
        Claimed(verdict.shared, verdict.clusters, o.Shared);
        if (judged_->deletedFile) {
            if (verdict.Overwritten()) o.Overwritten = true;
        } else {
            o.Crossed = o.Shared;
            o.Shared = {};
        }
    }
    // The span's clusters and bytes, and the name of the file that claims
    // its first one (the record window moves).
    void Claimed(const NtClaimSpan& span, uint64_t own, RecoverOutcome::Claimed& out) {
        if (span.clusters == 0) return;
        out.clusters = span.clusters;
        out.first = span.firstByte;
        out.last = span.endByte - 1;
        out.toEnd = span.toEnd;
        out.by = NtFirstNameOf(drive_, span.with);
        if (out.by.empty()) out.by = "[record " + std::to_string(span.with) + "]";
        outcome_->OwnClusters = own;
    }

    // What in the value's runs or sizes stopped the walk over them.
    void NameStatus(NtExtractStatus status, const NtRunlistElement* runlist,
                    const NtAttrSizes& sizes) {
        const uint64_t bpc = drive_.BytesPerCluster > 0 ? uint64_t(drive_.BytesPerCluster) : 1;
        if (status == NtExtractStatus::BadSize) {
            Damaged(MakeNtFault(NtFaultKind::CompressionUnit, sizes.compressionUnit));
        } else if (status == NtExtractStatus::BadRunlist) {
            // More of the value than the volume holds lies where no run
            // says: the runs cover too little of what the record allocates.
            int64_t first = -1, last = -1;
            for (const NtRunlistElement* r = runlist; r && r->length; ++r)
                if (r->LCN >= kNtLcnHole) {
                    if (first < 0) first = r->VCN;
                    last = r->VCN + r->length - 1;
                }
            const int64_t clusters =
                int64_t(std::min<uint64_t>((sizes.allocated + bpc - 1) / bpc, uint64_t(INT64_MAX)));
            Damaged(MakeNtCoverageFault(first, last, sizes.highestVcn, int64_t(sizes.allocated),
                                        clusters - 1));
        }
    }

    VZ_Drive& drive_;
    uint8_t* record_;
    uint32_t type_;
    bool followList_;
    uint32_t bufferSize_;
    RecoverOutcome* outcome_;
    VZ_ExtractParams* judged_;  // the parameters of a recovered file's data; NULL otherwise
};

}  // namespace

int64_t VZ_Drive::NtAllocAndExtractAttribute(uint8_t* record, uint32_t type, NtAttrSearch* search,
                                             uint8_t flags, VZ_ExtractParams* params) {
    if (!search || !search->chosen) return -1;
    NT_Delta = params && params->delta > 0 ? params->delta : 0;
    HANDLE file = params ? params->outputFile : nullptr;
    // The later extents of a value are named by the record's attribute list;
    // the list itself is never completed through a list.
    const bool followList = search->attributeList != nullptr && type != layout::kAttrAttributeList;
    VzValuePlace place(*this, record, type, followList, params ? params->bufferSize : 16,
                       params ? params->outcome : nullptr,
                       params && params->recovered ? params : nullptr);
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
        // Neither the record nor an extension record its list names gives
        // the first piece of the value; a list another file's data took
        // names none.
        if (!listed.haveSizes) {
            const uint64_t number = NtRecordOwnNumber(record, size_t(MftRecordSize));
            place.Damaged(
                MakeNtFault(number <= UINT32_MAX && NtListOverwritten(*this, uint32_t(number))
                                ? NtFaultKind::ListOverwritten
                                : NtFaultKind::NoData));
            return -1;
        }
        if (flags & OA_GET_DATA_SIZE) return int64_t(listed.sizes.data);
        if (!file) {
            ReportError(this,
                        "VZ_Drive::NtAllocAndExtractAttribute=> File stream from attribute list is "
                        "too large "
                        "to store it in memory");
            return -1;
        }
        if (!listed.runlist) {
            place.Damaged(MakeNtFault(NtFaultKind::NoData));
            return -1;
        }
        place.SizesTaken(listed.sizes);
        place.TornExtent(listed);
        return NtExtractRunsValue(place, listed.runlist.get(), listed.sizes, file);
    }
    uint8_t* attr = search->chosen;
    return NtExtractAttributeValue(place, attr, NtChosenAttributeBytes(search, attr), flags, file);
}

namespace {

// A copy of a resident value, in a block of the C allocator.
uint8_t* CopyOf(const uint8_t* value, size_t bytes) {
    auto* block = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (block && bytes) std::memcpy(block, value, bytes);
    return block;
}

// The value of an attribute that lies wholly in extension records its
// record's attribute list names (a folder's index on a record full of
// names): a resident one from the record that holds it, a non-resident one
// along the runs of all its extents.
uint8_t* ReadListedValue(VZ_Drive& drive, uint8_t* record, size_t R, uint32_t type, uint64_t cap,
                         uint64_t& size) {
    std::unique_ptr<NtAttrListEntries> list(new (std::nothrow) NtAttrListEntries{});
    if (!list || !drive.NtCollectAttributeList(record, type, list.get())) return nullptr;
    const uint64_t base = NtRecordOwnNumber(record, R);
    for (uint32_t i = 0; i < list->count; ++i) {
        const NtAttrListEntry e = NtCollectedEntry(list->entries[i]);
        if (e.startVcn != 0 || !NtRecordNumberFits(e.record)) continue;
        const uint8_t* extent = drive.NtGetMftRecord(uint32_t(e.record));
        if (!extent || !layout::MftRecordIsValid(extent, R) ||
            !NtExtentBelongsTo(extent, R, e.record, base))
            return nullptr;
        layout::MftAttrWalker walker(extent, R);
        layout::MftAttr a;
        bool found = false;
        while (!found && walker.Next(a)) found = a.Type() == type && a.Id() == e.id;
        if (!found) return nullptr;
        if (!a.NonResident()) {
            const uint8_t* value = nullptr;
            size_t bytes = 0;
            if (!layout::MftResidentValue(a, value, bytes) || bytes > cap) return nullptr;
            uint8_t* block = CopyOf(value, bytes);
            if (block) size = bytes;
            return block;
        }
        break;
    }
    ListedAttribute listed = ReadListed(drive, record, type);
    if (!listed.runlist || listed.sizes.allocated > cap) return nullptr;
    VzValuePlace place(drive, record, type, false, 16, nullptr);
    NtProgressAside aside(drive);
    const int64_t block = NtExtractRunsValue(place, listed.runlist.get(), listed.sizes, nullptr);
    if (block == -1) return nullptr;
    size = listed.sizes.data;
    return reinterpret_cast<uint8_t*>(block);
}

}  // namespace

uint8_t* NtReadSmallValue(VZ_Drive& drive, uint8_t* record, size_t R, uint32_t type, uint64_t cap,
                          uint64_t& size) {
    NtAttrSearch search;
    NtFindAttributesIn(record, R, type, &search, nullptr);
    const uint8_t* chosen = NtSelectAttributeIn(&search, type);
    if (!chosen) return nullptr;
    if (chosen == kNtChosenInList) return ReadListedValue(drive, record, R, type, cap, size);
    const int64_t bytes =
        drive.NtAllocAndExtractAttribute(record, type, &search, OA_GET_DATA_SIZE, nullptr);
    if (bytes < 0 || uint64_t(bytes) > cap) return nullptr;
    if (chosen[kAttrNonResident]) {
        NtAttrSizes sizes;
        if (!sizes.Read(chosen, search.chosenSize) || sizes.allocated > cap) return nullptr;
    }
    NtProgressAside aside(drive);
    const int64_t block = drive.NtAllocAndExtractAttribute(record, type, &search, 0, nullptr);
    if (block == -1) return nullptr;
    size = uint64_t(bytes);
    return reinterpret_cast<uint8_t*>(block);
}
