#include "disk/ntfs/nt_volume_claims.h"

#include <algorithm>
#include <new>

#include "disk/ntfs/nt_cluster_claims.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/runlist.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/progress.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

namespace {

// What one record claims: the runs of each of its non-resident attributes
// that hold the attribute's bytes below its initialised size (clusters past
// it were allocated, never written), for its base record's file.
class Gathering {
public:
    Gathering(VZ_Drive& drive, NtClusterClaims& claims)
        : claims_(claims),
          records_(drive.NtRecordCount),
          size_(size_t(drive.MftRecordSize)),
          bytesPerCluster_(uint64_t(drive.BytesPerCluster)),
          clusters_(NtVolumeBytes(drive) / bytesPerCluster_) {}

    void Take(uint32_t n, const uint8_t* record) {
        if (!layout::MftRecordIsValid(record, size_)) return;
        const bool live = Le16(record + kRecFlags) & layout::kMftInUse;
        const uint64_t base = Le64(record + kRecBaseRecord);
        const uint64_t owner = base != 0 ? base & layout::kMftRecordNumberMask : n;
        // A base reference past $MFT names no file.
        if (owner >= records_) return;
        bool claims = false, listed = false;
        layout::MftAttrWalker walker(record, size_);
        layout::MftAttr a;
        while (walker.Next(a)) {
            if (a.Type() == layout::kAttrAttributeList) listed = true;
            if (a.NonResident()) claims |= TakeRuns(uint32_t(owner), a);
        }
        // A base record with an attribute list may own runs its extension
        // records hold; its times are kept for them.
        if (base == 0 && (claims || listed))
            claims_.AddFile({uint32_t(owner), live, NtTimesOfRecord(record, size_)}, true);
        else if (base != 0 && claims)
            claims_.AddFile({uint32_t(owner), live, {}}, false);
    }

private:
    bool TakeRuns(uint32_t owner, const layout::MftAttr& a) {
        // Runs that do not decode claim nothing: their clusters are unknown.
        NtRunlistPtr runs(
            NtDecompressMappingPairs(uint32_t(bytesPerCluster_), a.p, a.size, nullptr));
        if (!runs) return false;
        // Only the first extent gives the attribute's sizes; a later one's
        // runs are taken whole.
        uint64_t vcnEnd = UINT64_MAX;
        if (LeI64(a.p + kAttrLowestVcn) == 0) {
            const int64_t allocated = LeI64(a.p + kAttrAllocatedSize);
            const int64_t initialized = LeI64(a.p + kAttrInitializedSize);
            const uint64_t bytes = uint64_t(std::clamp<int64_t>(initialized, 0, allocated));
            const unsigned cu = a.p[kAttrCompressionUnit];
            const uint64_t unit = cu != 0 && cu < 32 && bytesPerCluster_ <= (UINT64_MAX >> cu)
                                      ? uint64_t(1) << cu
                                      : 1;
            const uint64_t unitBytes = unit * bytesPerCluster_;
            const uint64_t units = bytes / unitBytes + (bytes % unitBytes != 0);
            vcnEnd = units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
        }
        bool any = false;
        for (const NtRunlistElement* r = runs.get(); r->length > 0; ++r) {
            if (r->LCN < 0 || r->VCN < 0) continue;
            const uint64_t vcn = uint64_t(r->VCN), lcn = uint64_t(r->LCN);
            if (vcn >= vcnEnd || lcn >= clusters_) continue;
            claims_.AddRun(owner, lcn,
                           std::min({uint64_t(r->length), vcnEnd - vcn, clusters_ - lcn}));
            any = true;
        }
        return any;
    }

    NtClusterClaims& claims_;
    uint32_t records_;
    size_t size_;
    uint64_t bytesPerCluster_, clusters_;
};

enum class Gathered { Whole, Stopped, Unknown };

// The walk is a job of its own on the progress display, counted in records:
// the window is served while it reads, so that a Stop ends it. The job the
// drive was showing starts the display anew after it.
class WalkProgress {
public:
    WalkProgress(VZ_Drive& drive, uint32_t records)
        : drive_(drive), position_(drive.ProgressPos), maximum_(drive.ProgressMax) {
        drive.ProgressMax = records;
        drive.ProgressPos = 0;
    }
    ~WalkProgress() {
        drive_.ProgressPos = position_;
        drive_.ProgressMax = maximum_;
        HideProgressIndicator(drive_.Progress);
    }
    void At(uint32_t record) {
        drive_.ProgressPos = record;
        drive_.ShowProgress();
    }

private:
    VZ_Drive& drive_;
    uint64_t position_, maximum_;
};

Gathered Gather(VZ_Drive& drive, NtClusterClaims& claims) {
    const uint32_t N = drive.NtRecordCount;
    const size_t R = drive.MftRecordSize > 0 ? size_t(drive.MftRecordSize) : 0;
    if (!drive.NtMftRunlist || N == 0 || R < layout::kMftHeaderMin || drive.BytesPerCluster <= 0)
        return Gathered::Unknown;
    Gathering gathering(drive, claims);
    const uint32_t piece = std::min(N, NtRecordsPerPiece(R));
    NtRecordReader reader(drive, piece);
    WalkProgress progress(drive, N);
    for (uint32_t n = 0; n < N; ++n) {
        if (n % piece == 0) {
            progress.At(n);
            if (drive.Cancel) return Gathered::Stopped;
        }
        if (const uint8_t* record = reader.Get(n, N - 1)) gathering.Take(n, record);
    }
    // The bar is not filled at the end: a full bar is the file's own, once
    // it is written.
    if (drive.Cancel) return Gathered::Stopped;
    return claims.Seal() ? Gathered::Whole : Gathered::Unknown;
}

}  // namespace

const NtClusterClaims* NtClusterClaimsOf(VZ_Drive& drive) {
    if (drive.NtClaimsState == VZ_Drive::NtClaimsNotGathered) {
        Gathered gathered = Gathered::Unknown;
        try {
            gathered = Gather(drive, drive.NtClaims);
        } catch (const std::bad_alloc&) {
            gathered = Gathered::Unknown;
        }
        if (gathered != Gathered::Whole) drive.NtClaims.Clear();
        // Claims gathered in part would pass the rest for clusters no
        // record claims: nothing is kept, and the next file asks anew.
        if (gathered == Gathered::Stopped) return nullptr;
        drive.NtClaimsState =
            gathered == Gathered::Whole ? VZ_Drive::NtClaimsGathered : VZ_Drive::NtClaimsUnknown;
    }
    return drive.NtClaimsState == VZ_Drive::NtClaimsGathered ? &drive.NtClaims : nullptr;
}

bool NtClusterClaimsUnknown(const VZ_Drive& drive) {
    return drive.NtClaimsState == VZ_Drive::NtClaimsUnknown;
}
