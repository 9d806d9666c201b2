// VZ_Drive's extraction of attribute values: resident values, runs,
// compressed units and attributes spread over extents named by an
// $ATTRIBUTE_LIST, into a new memory block or an open file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/disk_text.h"
#include "disk/source/progress.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

void NtHideProgress(VZ_Drive& drive)
{
    if (!drive.Progress) return;
    HideProgressIndicator(drive.Progress);
    drive.Progress = nullptr;
}

bool NtWriteWithDelta(VZ_Drive& drive, HANDLE file, const uint8_t* data, size_t size)
{
    VzHandleOutput out(drive, file);
    size_t cut = drive.NT_Delta > 0 ? size_t(drive.NT_Delta) : 0;
    if (cut && cut >= size) {
        ReportError(&drive, "VZ_Drive::WriteToHandle=> NT_Delta!=0 && BytesToWrite<=NT_Delta. NT_Delta -> 0 !");
        cut = 0;
    }
    drive.NT_Delta = 0;
    drive.AdvanceProgress(size - cut);
    return out.Write(data + cut, size - cut);
}

bool NtAttrSizes::Read(const uint8_t* attr, size_t size)
{
    if (size < kAttrNonResidentHeader || !attr[kAttrNonResident]) return false;
    const int64_t allocated = LeI64(attr + kAttrAllocatedSize), data = LeI64(attr + kAttrDataSize);
    const int64_t init = LeI64(attr + kAttrInitializedSize);
    if (allocated < 0 || data < 0) return false;
    this->allocated = uint64_t(allocated);
    // A data size above the allocation is damage: only allocated bytes exist.
    this->data = std::min(uint64_t(data), this->allocated);
    this->initialized = init < 0 ? 0 : std::min(uint64_t(init), this->data);
    // Sparse attributes carry a compression unit too; only the compressed
    // flag says that the units hold LZNT1 data.
    compressionUnit = (Le16(attr + kAttrFlags) & kAttrFlagCompressed) ? attr[kAttrCompressionUnit] : 0;
    return true;
}

int64_t NtResidentOrDataSize(const uint8_t* attr, size_t size)
{
    if (attr[kAttrNonResident]) {
        NtAttrSizes s;
        return s.Read(attr, size) ? int64_t(s.data) : -1;
    }
    NtAttrRef ref{attr, size};
    const uint8_t* value = nullptr;
    size_t len = 0;
    return NtResidentValue(ref, value, len) ? int64_t(len) : -1;
}

bool VZ_Drive::NtExtractNonResident(NtExtractJob* job)
{
    NtRunJob run;
    run.runlist = job->runlist;
    run.dataSize = job->remaining > 0 ? uint64_t(job->remaining) : 0;
    run.initializedSize = job->initialized >= 0 ? uint64_t(job->initialized) : run.dataSize;
    run.compressionUnit = job->compressionUnit;
    run.bytesPerCluster = uint32_t(BytesPerCluster);
    run.pieceBytes = NtPieceBytes(*this, job->bufferSize);
    if (job->outputFile) run.copyBytes = kNtCopyPieceBytes;
    VzClusterReader reader(*this);
    NtExtractStatus status;
    if (job->outputFile) {
        VzHandleOutput file(*this, job->outputFile);
        uint64_t cut = NT_Delta > 0 ? uint64_t(NT_Delta) : 0;
        if (cut && cut >= run.dataSize) {
            ReportError(this, "VZ_Drive::WriteToHandle=> NT_Delta!=0 && BytesToWrite<=NT_Delta. NT_Delta -> 0 !");
            cut = 0;
        }
        NT_Delta = 0;
        NtSkipOutput out(file, cut);
        status = NtExtractRuns(run, reader, out);
    } else {
        NtMemoryOutput memory(job->cursor, size_t(job->cursorRoom));
        status = NtExtractRuns(run, reader, memory);
        job->cursor += memory.Used();
        job->cursorRoom -= memory.Used();
    }
    if (status == NtExtractStatus::Ok) {
        job->remaining = 0;
        return true;
    }
    // A failed write has been reported with the system's text already.
    if (status != NtExtractStatus::Cancelled && status != NtExtractStatus::WriteFailed) {
        std::string text = std::string("VZ_Drive::NtExtractNonResident=> ") + NtExtractStatusText(status);
        ReportError(this, text.c_str());
    }
    return false;
}
