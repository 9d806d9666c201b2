// VZ_Drive's extraction of attribute values: resident values, runs,
// compressed units and attributes spread over extents named by an
// $ATTRIBUTE_LIST, into a new memory block or an open file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_extract_rules.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/disk_text.h"
#include "disk/source/progress.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/source_end.h"
#include "disk/source/vz_drive.h"
#include "layout/mft_record.h"

using namespace ntfs;

void NtHideProgress(VZ_Drive& drive) {
    if (!drive.Progress) return;
    HideProgressIndicator(drive.Progress);
    drive.Progress = nullptr;
}

NtProgressAside::NtProgressAside(VZ_Drive& drive) : drive_(drive), kept_(drive.Progress) {
    drive.Progress = nullptr;
}

NtProgressAside::~NtProgressAside() { drive_.Progress = kept_; }

namespace {

void ReportDeltaDropped(VZ_Drive& drive) {
    ReportError(&drive,
                "VZ_Drive::WriteToHandle=> NT_Delta!=0 && BytesToWrite<=NT_Delta. NT_Delta -> 0 !");
}

}  // namespace

bool NtWriteWithDelta(VZ_Drive& drive, HANDLE file, const uint8_t* data, size_t size) {
    VzHandleOutput out(drive, file);
    const NtDeltaCut cut = NtCutForDelta(drive.NT_Delta, size);
    if (cut.dropped) ReportDeltaDropped(drive);
    drive.NT_Delta = 0;
    drive.AdvanceProgress(size - cut.bytes);
    return out.Write(data + cut.bytes, size_t(size - cut.bytes));
}

bool NtAttrSizes::Read(const uint8_t* attr, size_t size, NtFault* fault) {
    if (size < kAttrNonResidentHeader || !attr[kAttrNonResident]) return false;
    const int64_t allocatedField = LeI64(attr + kAttrAllocatedSize);
    const int64_t dataField = LeI64(attr + kAttrDataSize);
    const int64_t init = LeI64(attr + kAttrInitializedSize);
    if (allocatedField < 0 || dataField < 0) {
        if (fault) *fault = MakeNtSizesFault(allocatedField, dataField, init);
        return false;
    }
    allocated = uint64_t(allocatedField);
    // A data size above the allocation is damage: only allocated bytes exist.
    data = std::min(uint64_t(dataField), allocated);
    recordedData = uint64_t(dataField) > allocated ? uint64_t(dataField) : 0;
    // An initialized size that cannot be (above the data size, or below 0)
    // says nothing of where the written data ends: the whole data size is
    // read. The Sleuth Kit reads one above the data size so too; one below 0
    // it reads as nothing written, which would make the file zeros.
    initializedDamaged = init < 0 || uint64_t(init) > uint64_t(dataField);
    recordedInitialized = init;
    highestVcn = LeI64(attr + kAttrHighestVcn);
    initialized = initializedDamaged ? data : std::min(uint64_t(init), data);
    // Sparse attributes carry a compression unit too; only the compressed
    // flag says that the units hold LZNT1 data.
    const bool compressed = Le16(attr + kAttrFlags) & layout::kAttrFlagCompressed;
    compressionUnit = compressed ? attr[kAttrCompressionUnit] : 0;
    // Only the first extent carries the unit; a later one may give 0.
    compressedWithoutUnit = compressed && compressionUnit == 0 && LeI64(attr + kAttrLowestVcn) == 0;
    return true;
}

int64_t NtResidentOrDataSize(const uint8_t* attr, size_t size) {
    if (attr[kAttrNonResident]) {
        NtAttrSizes s;
        return s.Read(attr, size) ? int64_t(s.data) : -1;
    }
    const layout::MftAttr ref{attr, size};
    const uint8_t* value = nullptr;
    size_t len = 0;
    return layout::MftResidentValue(ref, value, len) ? int64_t(len) : -1;
}

namespace {

// Reads clusters keeping what can be read, at the sector: a bad sector costs
// its own bytes only, and the drive reports nothing per read, so a damaged
// file gives one report. Past the end of the source nothing is read: the
// extraction ends the file there, and a read that meets an end the source's
// size did not tell (a partial last sector, an image cut since it was
// opened) moves that end, its missing bytes not counted as unreadable.
class VzKeepingReader : public VzClusterReader {
public:
    explicit VzKeepingReader(VZ_Drive& drive)
        : VzClusterReader(drive), drive_(drive), held_(SourceReachBytes(drive)) {}
    uint64_t HeldBytes() override { return held_; }
    uint64_t ReadClustersKeeping(int64_t lcn, uint64_t clusters, uint64_t bpc, uint8_t* out,
                                 uint64_t& firstLost) override {
        if (lcn < 0 || bpc == 0 || clusters > UINT64_MAX / bpc ||
            uint64_t(lcn) > UINT64_MAX / bpc) {
            std::memset(out, 0, size_t(clusters * bpc));
            firstLost = 0;
            return clusters * bpc;
        }
        const uint64_t at = uint64_t(lcn) * bpc, bytes = clusters * bpc;
        VZ_ReadLoss loss;
        drive_.ReadKeeping(at, out, bytes, loss);
        if (loss.End < bytes) {
            loss.Bytes -= bytes - loss.End;
            held_ = std::min(held_, at + loss.End);
        }
        if (loss.Bytes) firstLost = loss.First;
        return loss.Bytes;
    }

private:
    VZ_Drive& drive_;
    uint64_t held_;
};

void ReportDamage(VZ_Drive& drive, NtExtractStatus status, const NtExtractOutcome& outcome,
                  uint64_t size, bool toFile) {
    std::string text =
        std::string("VZ_Drive::NtExtractNonResident=> ") + NtExtractStatusText(status);
    if (outcome.complete && toFile) {
        text += outcome.cut == NtExtractCut::None         ? ": the file is written whole"
                : outcome.cut == NtExtractCut::SourceEnds ? ": the file is written as far as the "
                                                            "disk or image holds it"
                                                          : ": the file is written as far as the "
                                                            "volume holds it";
        if (outcome.zeroedBytes)
            text += ", " + std::to_string(std::min(outcome.zeroedBytes, size)) + " bytes of its " +
                    std::to_string(size) + " bytes as zeros";
        else if (outcome.cut == NtExtractCut::None)
            text += ", with zeros where it could not be decoded";
    }
    ReportError(&drive, text.c_str());
}

}  // namespace

bool VZ_Drive::NtExtractNonResident(NtExtractJob* job) {
    NtExtractVolume volume;
    volume.bytesPerSector = uint32_t(BytesPerSector);
    volume.bytesPerCluster = uint32_t(BytesPerCluster);
    volume.reachBytes = NtVolumeBytes(*this);
    if (VolumeSectors && BytesPerSector > 0)
        volume.claimedBytes = VolumeSectors * uint64_t(BytesPerSector);
    NtRunRequest request;
    request.runlist = job->runlist;
    request.remaining = job->remaining;
    request.initialized = job->initialized;
    request.compressionUnit = job->compressionUnit;
    request.bufferSectors = job->bufferSize;
    request.toFile = job->outputFile != nullptr;
    request.decodeUnit = &VZ_Drive::NtDecompressLZNT1;
    const NtRunJob run = NtRunJobFor(kVzExtract, volume, request);
    VzKeepingReader reader(*this);
    NtExtractStatus status;
    NtExtractOutcome outcome;
    if (job->outputFile) {
        VzHandleOutput file(*this, job->outputFile);
        const NtDeltaCut cut = NtCutForDelta(NT_Delta, run.dataSize);
        if (cut.dropped) ReportDeltaDropped(*this);
        NT_Delta = 0;
        NtSkipOutput out(file, cut.bytes);
        status = NtExtractRuns(run, reader, out, &outcome);
    } else {
        NtMemoryOutput memory(job->cursor, size_t(job->cursorRoom));
        status = NtExtractRuns(run, reader, memory, &outcome);
        job->cursor += memory.Used();
        job->cursorRoom -= memory.Used();
    }
    if (status == NtExtractStatus::Ok) {
        job->remaining = 0;
        return true;
    }
    // A damaged file written to a target is kept: what could not be read is
    // zeros, and where the volume holds no more of it, it ends. The caller
    // that asked for the outcome tells the user. A preview of a damaged file
    // is no preview: its block is not handed back, and the outcome says why.
    bool told = job->outcome && outcome.complete && status != NtExtractStatus::Cancelled &&
                status != NtExtractStatus::WriteFailed;
    // A value of which the volume holds no byte (its runs point past the
    // volume, or end before the value begins) is no file kept: it fails,
    // and the caller names its runs.
    if (told && outcome.cutAt == 0 && outcome.zeroedBytes == 0 &&
        (outcome.cut == NtExtractCut::PastVolumeEnd || outcome.cut == NtExtractCut::RunsEnd)) {
        told = false;
        status = NtExtractStatus::BadRunlist;
        if (outcome.cut == NtExtractCut::PastVolumeEnd)
            for (const NtRunlistElement* r = job->runlist; r && r->length; ++r)
                if (r->LCN >= 0 && uint64_t(r->LCN) + uint64_t(r->length) > run.volumeClusters) {
                    job->outcome->Ntfs.Fail(MakeNtFault(NtFaultKind::ClusterOutside, r->LCN));
                    break;
                }
    }
    if (told) {
        RecoverOutcome& o = *job->outcome;
        o.AddUnreadable(outcome.firstZeroed, outcome.zeroedBytes);
        if (outcome.cut != NtExtractCut::None)
            o.CutAt(outcome.cutAt,
                    outcome.cut == NtExtractCut::PastVolumeEnd ? RecoverCut::PastVolumeEnd
                    : outcome.cut == NtExtractCut::SourceEnds  ? RecoverCut::SourceEnds
                                                               : RecoverCut::RunsEnd);
        if (!job->outputFile) return false;
        job->remaining = 0;
        return true;
    }
    job->status = status;
    // A failed write has been reported with the system's text already; the
    // caller that asked for the outcome names damaged runs or sizes on the
    // file's own line, from the status.
    const bool named = job->outcome && (status == NtExtractStatus::BadSize ||
                                        status == NtExtractStatus::BadRunlist);
    if (status != NtExtractStatus::Cancelled && status != NtExtractStatus::WriteFailed && !named)
        ReportDamage(*this, status, outcome, run.dataSize, job->outputFile != nullptr);
    return false;
}
