// The NTFS operations of the engine's source reader. The record checks, the
// attribute search, the runlists, LZNT1 and the walk over runs and
// compression units are the disk layer's shared core; what is the engine's
// own is where blocks come from (valloc), how clusters are read (the drive's
// read units, bad sectors skipped on request) and that attribute lists are
// not followed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/tavro/memory/valloc.h"
#include "disk/ntfs/extract_core.h"
#include "disk/ntfs/lznt1.h"
#include "disk/ntfs/nt_attr_value.h"
#include "disk/ntfs/nt_extract_rules.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/runlist.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/xdrive/x_drive.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

namespace {

// Sectors per ReadAt call, well inside its i32 count.
constexpr uint64_t kMaxSectorsPerCall = 1u << 20;

// Reads clusters by LCN relative to the partition start. It refuses any range whose end would pass
// VolumeBytes, using comparisons that cannot overflow. Example: a 1 MiB volume with 4096-byte
// clusters has 256 clusters. lcn 250 with 8 clusters fails because 1024000 > 1048576 − 32768.
class XClusterReader : public NtClusterReader {
public:
    explicit XClusterReader(X_Drive& drive) : drive_(drive) {}
    bool ReadClusters(int64_t lcn, uint64_t clusters, uint8_t* out) override {
        const uint64_t bpc = static_cast<uint64_t>(drive_.BytesPerCluster);
        const uint64_t bps = static_cast<uint64_t>(drive_.BytesPerSector);
        const uint64_t volume = drive_.VolumeBytes();
        if (lcn < 0 || bpc == 0 || bps == 0 || uint64_t(lcn) > volume / bpc ||
            clusters > volume / bpc || uint64_t(lcn) * bpc > volume - clusters * bpc) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        uint64_t position = drive_.StartSector * bps + uint64_t(lcn) * bpc;
        // With 4096-byte clusters and 512-byte sectors, each cluster is 8 sectors.
        uint64_t sectors = clusters * bpc / bps;
        // The read is split into calls of at most 2^20 sectors, which fits ReadAt's int32 count.
        // Each call zero-fills or fails on bad sectors as SkipBadSectors decides.
        while (sectors) {
            const uint64_t n = std::min(sectors, kMaxSectorsPerCall);
            if (!drive_.ReadAt(position, out, static_cast<int32_t>(n))) return false;
            position += n * bps;
            out += n * bps;
            sectors -= n;
        }
        return true;
    }

private:
    X_Drive& drive_;
};

class XHandleOutput : public NtOutput {
public:
    explicit XHandleOutput(HANDLE file) : file_(file) {}
    // Writes in pieces of at most kNtWritePieceBytes, since one WriteFile takes a DWORD count. It
    // stops at the first WriteFile that fails.
    bool Write(const uint8_t* data, size_t size) override {
        while (size) {
            const DWORD piece = static_cast<DWORD>(std::min(size, kNtWritePieceBytes));
            DWORD written = 0;
            if (!WriteFile(file_, data, piece, &written, nullptr)) return false;
            data += piece;
            size -= piece;
        }
        return true;
    }

private:
    HANDLE file_;
};

// The delta to cut from a value of `size` bytes. The drive's delta is used
// up either way.
uint64_t TakeDelta(std::atomic<int32_t>& delta, uint64_t size) {
    // exchange(0) clears the drive's delta whatever size is passed, so one delta applies to one
    // value only.
    return NtCutForDelta(delta.exchange(0), size).bytes;
}

}  // namespace

// A MftRecordSize that is not positive becomes a size of 0.
bool X_Drive::NtApplyFixups(uint8_t* record) {
    return layout::MftApplyFixups(record,
                                  static_cast<size_t>(MftRecordSize > 0 ? MftRecordSize : 0));
}

uint8_t* X_Drive::NtGetFileName(uint8_t* record, uint32_t type, char* name) {
    const uintptr_t v =
        NtGetFileNameIn(record, static_cast<size_t>(MftRecordSize > 0 ? MftRecordSize : 0), type,
                        name, name ? kNtEngineNameSize : 0);
    // The core's three status codes (not a FILE record, no such attribute, non-resident) all
    // become NULL. Any other value is the address of the name's attribute value.
    if (v == kNtNotFileRecord || v == kNtAttrNotFound || v == kNtAttrNonResident) return nullptr;
    return reinterpret_cast<uint8_t*>(v);
}

void X_Drive::NtFindAttributes(uint8_t* record, uint32_t type, NtAttrSearch* search,
                               VZ_ExtractParams* filter) {
    NtFindAttributesIn(record, static_cast<size_t>(MftRecordSize > 0 ? MftRecordSize : 0), type,
                       search, filter);
}

uintptr_t X_Drive::NtSelectAttribute(NtAttrSearch* search, uint32_t type) {
    return reinterpret_cast<uintptr_t>(NtSelectAttributeIn(search, type));
}

NtRunlistElement* X_Drive::NtDecompressMappingPairs(uint32_t bytesPerCluster, const uint8_t* attr,
                                                    size_t attrSize, NtRunlistElement* existing) {
    // The later extent is decoded alone first. If merging fails, that fresh list is freed here and
    // NULL is returned.
    NtRunlistElement* fresh = ::NtDecompressMappingPairs(bytesPerCluster, attr, attrSize, nullptr);
    if (!fresh || !existing) return fresh;
    NtRunlistElement* merged = NtRunlistsMerge(existing, fresh);
    if (!merged) std::free(fresh);
    return merged;
}

NtRunlistElement* X_Drive::NtRunlistsMerge(NtRunlistElement* destination,
                                           NtRunlistElement* source) {
    return ::NtRunlistsMerge(destination, source);
}

int X_Drive::NtDecompressLZNT1(uint8_t* destination, uint32_t destinationSize,
                               const uint8_t* source, uint32_t sourceSize, size_t* produced) {
    return NtLznt1Decode(destination, destinationSize, source, sourceSize, produced);
}

bool X_Drive::WriteToHandle(const uint8_t* data, HANDLE file, uint64_t size, uint32_t chunk) {
    XHandleOutput out(file);
    // Example for chunk 4096 and size 10000: three writes of 4096, 4096 and 1808 bytes, with no
    // delta cut.
    if (chunk == 0) {
        const uint64_t cut = TakeDelta(NtDelta, size);
        return out.Write(data + cut, static_cast<size_t>(size - cut));
    }
    for (uint64_t done = 0; done < size;) {
        const uint64_t piece = std::min<uint64_t>(chunk, size - done);
        if (!out.Write(data + done, static_cast<size_t>(piece))) return false;
        done += piece;
    }
    return true;
}

// The drive's sector and cluster sizes and its reach are combined with the job into a run job for
// the shared core. Clusters are read through XClusterReader. For file output, NtSkipOutput drops
// the delta from the front of the value. For memory output, Cursor and CursorRoom advance by what
// was produced even when extraction fails. Remaining becomes 0 only on success.
bool X_Drive::NtExtractNonResident(X_ExtractJob* job) {
    NtExtractVolume volume;
    volume.bytesPerSector = BytesPerSector > 0 ? uint32_t(BytesPerSector) : 0;
    volume.bytesPerCluster = BytesPerCluster > 0 ? uint32_t(BytesPerCluster) : 0;
    volume.reachBytes = VolumeBytes();
    NtRunRequest request;
    request.runlist = job->Runlist;
    request.remaining = job->Remaining;
    request.initialized = job->Initialized;
    request.compressionUnit = job->CompressionUnit;
    request.toFile = job->OutputFile != nullptr;
    request.decodeUnit = &X_Drive::NtDecompressLZNT1;
    const NtRunJob runs = NtRunJobFor(kXExtract, volume, request);
    XClusterReader reader(*this);
    NtExtractStatus status;
    if (job->OutputFile) {
        XHandleOutput file(job->OutputFile);
        NtSkipOutput out(file, TakeDelta(NtDelta, runs.dataSize));
        status = NtExtractRuns(runs, reader, out);
    } else {
        NtMemoryOutput memory(job->Cursor, static_cast<size_t>(job->CursorRoom));
        status = NtExtractRuns(runs, reader, memory);
        job->Cursor += memory.Used();
        job->CursorRoom -= memory.Used();
    }
    if (status != NtExtractStatus::Ok) return false;
    job->Remaining = 0;
    return true;
}

namespace {

// Where the engine's values go: blocks of its page allocator (callers vfree
// them), runs read through its read units; attribute lists are not followed.
class XValuePlace : public NtValuePlace {
public:
    explicit XValuePlace(X_Drive& drive) : drive_(drive) {}

    // bytes is narrowed to 32 bits for valloc.
    uint8_t* Allocate(uint64_t bytes) override {
        // The page allocator hands out zeroed pages.
        return static_cast<uint8_t*>(valloc(static_cast<uint32_t>(bytes)));
    }
    void Free(uint8_t* block) override { vfree(block); }
    bool BlockFits(uint64_t allocated) const override {
        return NtBlockFits(kXExtract, drive_.VolumeBytes(), allocated);
    }
    void NoMemory() override {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        drive_.ReportError("X_Drive::NtAllocAndExtractAttribute", UnicodeString(), false);
    }
    uint32_t BytesPerCluster() const override {
        return uint32_t(drive_.BytesPerCluster > 0 ? drive_.BytesPerCluster : 0);
    }
    // The multithreaded engine recovers no file: a damaged runlist is not
    // told to anyone, the value only fails.
    NtRunlistElement* DecodeRuns(const uint8_t* attr, size_t attrSize, NtFault*,
                                 NtFault*) override {
        return drive_.NtDecompressMappingPairs(BytesPerCluster(), attr, attrSize, nullptr);
    }
    int32_t Delta() const override { return drive_.NtDelta.load(); }
    void ClearDelta() override { drive_.NtDelta = 0; }
    // Chunk 0 makes resident values lose the delta from their front as well.
    bool WriteValue(HANDLE file, const uint8_t* value, size_t len) override {
        return drive_.WriteToHandle(value, file, len, 0);
    }
    Runs ReadRuns(NtRunlistElement* runlist, const NtAttrSizes& sizes, uint8_t* block,
                  HANDLE file) override {
        // CursorRoom is the whole allocated block when output goes to memory. It is 0 when output
        // goes to the file.
        X_ExtractJob job{runlist,
                         block,
                         int64_t(sizes.data),
                         sizes.compressionUnit,
                         file,
                         block ? sizes.allocated : 0,
                         int64_t(sizes.initialized)};
        return drive_.NtExtractNonResident(&job) ? Runs::Read : Runs::Failed;
    }

private:
    X_Drive& drive_;
};

}  // namespace

// Returns -1 without a chosen attribute or for one found in an attribute list. Otherwise it
// returns the shared core's result. NtDelta is set from params first, so a positive delta applies
// to this value.
int64_t X_Drive::NtAllocAndExtractAttribute(uint8_t*, uint32_t, NtAttrSearch* search, uint8_t flags,
                                            VZ_ExtractParams* params) {
    if (!search || !search->chosen) return -1;
    NtDelta = params && params->delta > 0 ? params->delta : 0;
    // Attribute lists are not followed here.
    if (search->chosen == kNtChosenInList) return -1;
    XValuePlace place(*this);
    uint8_t* attr = search->chosen;
    return NtExtractAttributeValue(place, attr, NtChosenAttributeBytes(search, attr), flags,
                                   params ? params->outputFile : nullptr);
}

}  // namespace ZEMTA
