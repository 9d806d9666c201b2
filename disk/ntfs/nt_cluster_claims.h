// The clusters that the records of an NTFS volume claim through the runs of
// their non-resident attributes, live files' records and deleted ones'
// alike. NTFS frees a deleted file's clusters but leaves its runs in its
// record, so where two records claim one cluster, one of them was written
// there after the other had let it go: the volume's bitmap, which marks only
// what live files hold, cannot tell a cluster written and freed again, but
// the two records can. The claims are gathered once per volume
// (nt_volume_claims.h) into sorted pieces of the volume, each with the
// records that claim it, and asked once per file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct NtRunlistElement;

// When a file was made, as its base record tells: the creation time and the
// time its record last changed, from its $STANDARD_INFORMATION, and the
// creation time of its first $FILE_NAME (FILETIMEs; 0 where the record
// holds none that can be read).
struct NtRecordTimes {
    uint64_t created = 0;
    uint64_t changed = 0;
    uint64_t named = 0;
    bool Known() const { return created != 0 && changed != 0; }
    bool operator==(const NtRecordTimes&) const = default;
};

// The times a base record gives; none for an extension record.
NtRecordTimes NtTimesOfRecord(const uint8_t* record, size_t size);

// Whether a file of times `a` was made after one of times `b`, or before
// it. A record that took another's clusters was written there after the
// other let them go, which is after the other file was made and after its
// record last changed; so one is told to come after the other only where
// each of its times is later: it was made later, its record changed later,
// and its name, where both records give one, was written later. A file
// created early that grew into clusters freed since was made first but
// changed last: neither is told. So is a pair whose times are equal, or a
// record without them.
enum class NtMadeOrder : uint8_t { Before, After, Unknown };
NtMadeOrder NtMadeOrderOf(const NtRecordTimes& a, const NtRecordTimes& b);

// A file whose record claims clusters: its base record's number, whether it
// is in use, and its times (none where only extension records of it were
// found).
struct NtClaimOwner {
    uint32_t record = 0;
    bool live = false;
    NtRecordTimes times;
};

class NtClusterClaims {
public:
    // --- Gathering, record by record. -------------------------------------
    // The file of base record `owner.record`. From one of its extension
    // records (`fromBase` false) only whether it is live is known; a base
    // record's own word wins.
    void AddFile(const NtClaimOwner& owner, bool fromBase);
    // Clusters [lcn, lcn + clusters) that a run of the file of base record
    // `record` claims.
    void AddRun(uint32_t record, uint64_t lcn, uint64_t clusters);
    // Turns what was gathered into the map. False, and empty, where more
    // records claim one cluster than any volume holds there
    // (kMostClaimsPerCluster: a damaged record repeated); throws
    // std::bad_alloc.
    bool Seal();
    void Clear();

    // --- Asking. -----------------------------------------------------------
    // Hands `take(first, count, owners, n)` each piece of clusters [lcn,
    // lcn + count) in order: a stretch that the same files claim (`n`
    // owners, none where no record claims it).
    template <typename Take>
    void ForEachPiece(uint64_t lcn, uint64_t count, Take take) const;
    size_t Pieces() const { return starts_.size(); }
    size_t Bytes() const;

    static constexpr size_t kMostClaimsPerCluster = 1024;

private:
    struct Run {
        uint64_t lcn, end;
        uint32_t record;
    };
    struct File {
        NtClaimOwner owner;
        bool fromBase;
    };
    std::vector<Run> runs_;    // while gathering
    std::vector<File> files_;  // sorted by record once sealed, one per record
    // Sealed: piece i covers clusters [starts_[i], starts_[i + 1]) (the last
    // one to the end of the volume), claimed by files_[pool_[k]] for k in
    // [from_[i], from_[i + 1]) (pool_'s end for the last).
    std::vector<uint64_t> starts_;
    std::vector<uint32_t> from_;
    std::vector<uint32_t> pool_;
    std::vector<NtClaimOwner> owners_;  // sealed: files_' owners, by index
};

template <typename Take>
void NtClusterClaims::ForEachPiece(uint64_t lcn, uint64_t count, Take take) const {
    const uint64_t end = count > UINT64_MAX - lcn ? UINT64_MAX : lcn + count;
    std::vector<const NtClaimOwner*> owners;
    // The last piece that begins at or before lcn; before the first, none
    // claims the clusters.
    size_t i = size_t(std::upper_bound(starts_.begin(), starts_.end(), lcn) - starts_.begin());
    uint64_t at = lcn;
    while (at < end) {
        uint64_t next = i < starts_.size() ? starts_[i] : UINT64_MAX;
        owners.clear();
        if (i > 0) {
            const size_t to = i < from_.size() ? from_[i] : pool_.size();
            for (size_t k = from_[i - 1]; k < to; ++k) owners.push_back(&owners_[pool_[k]]);
        }
        next = std::min(next, end);
        take(at, next - at, owners.data(), owners.size());
        at = next;
        ++i;
    }
}

// What a recovered file's clusters are to the records of its volume and its
// bitmap: how many, the file's bytes they hold (from the first byte of the
// first to the end of the last, whole compression units where the data is
// compressed), whether they reach the last byte judged, and the file that
// claims the first of them.
struct NtClaimSpan {
    uint64_t clusters = 0;
    uint64_t firstByte = 0, endByte = 0;
    bool toEnd = false;
    uint32_t with = 0;
};

struct NtClusterVerdict {
    uint64_t clusters = 0;  // the clusters judged
    // A deleted file: those the bitmap marks in use, which other files hold now.
    NtClaimSpan inUse;
    // A deleted file: free by the bitmap, but claimed by a live file (which
    // got them after it was deleted) or by a deleted file made after it:
    // written again since.
    NtClaimSpan rewritten;
    // A deleted file: claimed by a deleted file of which it cannot be told
    // which was made first. A live file: claimed by another live file too.
    NtClaimSpan shared;
    bool Overwritten() const {
        return clusters != 0 && inUse.clusters + rewritten.clusters == clusters;
    }
};

// The file being judged and where its runs lead.
struct NtClusterJudging {
    // NULL: the file is judged by the bitmap alone.
    const NtClusterClaims* claims = nullptr;
    // NULL: by the claims alone. Bits past `bitmapBytes`, and clusters past
    // `volumeClusters`, name no cluster of the volume: runs there are not
    // judged.
    const uint8_t* bitmap = nullptr;
    uint64_t bitmapBytes = 0;
    uint64_t volumeClusters = 0;
    const NtRunlistElement* runlist = nullptr;
    uint64_t bytesPerCluster = 0;
    // Only clusters that hold the file's bytes below `dataBytes` count
    // (those past its initialised size are never read); sparse runs are
    // none. `compressionUnit` is log2 of the clusters of a compressed unit
    // (0: not compressed).
    uint64_t dataBytes = 0;
    unsigned compressionUnit = 0;
    // The file: live or deleted, the number of its base record (UINT64_MAX
    // where it is not known), and its times. A claim of the same record
    // with the same times is its own (a record a scan found elsewhere is a
    // copy of the one $MFT holds when both agree).
    bool live = false;
    uint64_t record = UINT64_MAX;
    NtRecordTimes times;
};

// A deleted file's clusters are judged by the bitmap, then by the records
// that claim those the bitmap marks free; a live file's by the other live
// files' records alone.
NtClusterVerdict NtJudgeClusters(const NtClusterJudging& file);
