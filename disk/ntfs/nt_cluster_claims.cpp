#include "disk/ntfs/nt_cluster_claims.h"

#include <algorithm>

#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/runlist.h"

using namespace ntfs;

namespace {

int Compare(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

NtRecordTimes NtTimesOfRecord(const uint8_t* record, size_t size) {
    NtRecordTimes out;
    if (!record || !layout::MftRecordIsValid(record, size) || Le64(record + kRecBaseRecord) != 0)
        return out;
    layout::MftAttrWalker walker(record, size);
    layout::MftAttr a;
    bool standard = false;
    while (walker.Next(a)) {
        const uint32_t type = a.Type();
        // A record keeps its attributes in the order of their types.
        if (type > layout::kAttrFileName) break;
        const uint8_t* value = nullptr;
        size_t bytes = 0;
        if (!layout::MftResidentValue(a, value, bytes)) continue;
        if (type == layout::kAttrStandardInformation && !standard &&
            bytes >= sizeof(layout::StandardInformationLayout)) {
            standard = true;
            out.created = Le64(value + offsetof(layout::StandardInformationLayout, created));
            out.changed = Le64(value + offsetof(layout::StandardInformationLayout, mftChanged));
        } else if (type == layout::kAttrFileName && out.named == 0 &&
                   bytes >= sizeof(layout::FileNameLayout)) {
            out.named = Le64(value + offsetof(layout::FileNameLayout, created));
        }
    }
    return out;
}

NtMadeOrder NtMadeOrderOf(const NtRecordTimes& a, const NtRecordTimes& b) {
    if (!a.Known() || !b.Known()) return NtMadeOrder::Unknown;
    const int created = Compare(a.created, b.created), changed = Compare(a.changed, b.changed);
    const int named = a.named != 0 && b.named != 0 ? Compare(a.named, b.named) : created;
    if (created > 0 && changed > 0 && named > 0) return NtMadeOrder::After;
    if (created < 0 && changed < 0 && named < 0) return NtMadeOrder::Before;
    return NtMadeOrder::Unknown;
}

void NtClusterClaims::AddFile(const NtClaimOwner& owner, bool fromBase) {
    files_.push_back({owner, fromBase});
}

void NtClusterClaims::AddRun(uint32_t record, uint64_t lcn, uint64_t clusters) {
    if (clusters == 0) return;
    const uint64_t end = clusters > UINT64_MAX - lcn ? UINT64_MAX : lcn + clusters;
    runs_.push_back({lcn, end, record});
}

void NtClusterClaims::Clear() {
    std::vector<Run>().swap(runs_);
    std::vector<File>().swap(files_);
    std::vector<uint64_t>().swap(starts_);
    std::vector<uint32_t>().swap(from_);
    std::vector<uint32_t>().swap(pool_);
    std::vector<NtClaimOwner>().swap(owners_);
}

size_t NtClusterClaims::Bytes() const {
    return runs_.capacity() * sizeof(Run) + files_.capacity() * sizeof(File) +
           starts_.capacity() * sizeof(uint64_t) + from_.capacity() * sizeof(uint32_t) +
           pool_.capacity() * sizeof(uint32_t) + owners_.capacity() * sizeof(NtClaimOwner);
}

bool NtClusterClaims::Seal() {
    // One file per record: its base record's word, else what an extension
    // record told.
    std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) {
        return a.owner.record != b.owner.record ? a.owner.record < b.owner.record
                                                : a.fromBase > b.fromBase;
    });
    files_.erase(
        std::unique(files_.begin(), files_.end(),
                    [](const File& a, const File& b) { return a.owner.record == b.owner.record; }),
        files_.end());
    owners_.reserve(files_.size());
    for (const File& f : files_) owners_.push_back(f.owner);
    std::vector<File>().swap(files_);
    const auto byRecord = [](const NtClaimOwner& o, uint32_t r) { return o.record < r; };
    const auto indexOf = [&](uint32_t record) {
        return std::lower_bound(owners_.begin(), owners_.end(), record, byRecord);
    };
    // A run of a record no file was noted for still claims its clusters: by
    // a file of unknown times.
    std::vector<uint32_t> strays;
    for (const Run& r : runs_) {
        const auto it = indexOf(r.record);
        if (it == owners_.end() || it->record != r.record) strays.push_back(r.record);
    }
    if (!strays.empty()) {
        std::sort(strays.begin(), strays.end());
        strays.erase(std::unique(strays.begin(), strays.end()), strays.end());
        for (uint32_t record : strays) owners_.push_back({record, false, {}});
        std::sort(owners_.begin(), owners_.end(),
                  [](const NtClaimOwner& a, const NtClaimOwner& b) { return a.record < b.record; });
    }
    for (Run& r : runs_) r.record = uint32_t(indexOf(r.record) - owners_.begin());

    // A sweep over the runs by their first cluster: each place where a run
    // begins or ends starts a piece, whose owners are the runs that cover
    // it. Neighbours claimed by the same files are one piece.
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.lcn < b.lcn; });
    struct Active {
        uint64_t end;
        uint32_t owner;
    };
    std::vector<Active> active;
    std::vector<uint32_t> set, last;
    bool any = false;
    const auto emit = [&](uint64_t start) {
        set.clear();
        for (const Active& a : active) set.push_back(a.owner);
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        if (any && set == last) return;
        any = true;
        last = set;
        starts_.push_back(start);
        from_.push_back(uint32_t(pool_.size()));
        pool_.insert(pool_.end(), set.begin(), set.end());
    };
    size_t i = 0;
    uint64_t at = 0;
    bool open = false;  // the last runs reach as far as clusters are counted
    while (i < runs_.size() || !active.empty()) {
        if (active.empty() && runs_[i].lcn > at) {
            // Clusters no record claims.
            if (any) emit(at);
            at = runs_[i].lcn;
        }
        while (i < runs_.size() && runs_[i].lcn == at) {
            if (runs_[i].end > at) active.push_back({runs_[i].end, runs_[i].record});
            ++i;
        }
        if (active.size() > kMostClaimsPerCluster || pool_.size() > UINT32_MAX - active.size()) {
            Clear();
            return false;
        }
        uint64_t next = i < runs_.size() ? runs_[i].lcn : UINT64_MAX;
        for (const Active& a : active) next = std::min(next, a.end);
        emit(at);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](const Active& a) { return a.end == next; }),
                     active.end());
        if (next == UINT64_MAX) {
            open = true;
            break;
        }
        at = next;
    }
    if (any && !open) emit(at);
    std::vector<Run>().swap(runs_);
    starts_.shrink_to_fit();
    from_.shrink_to_fit();
    pool_.shrink_to_fit();
    return true;
}

namespace {

// How the bitmap marks clusters [first, first + count): how many are in
// use, and the offsets into the range of the first and last in use and of
// the first and last free (count where there are none).
struct BitmapMarks {
    uint64_t used = 0;
    uint64_t firstUsed, lastUsed, firstFree, lastFree;
};

BitmapMarks MarksIn(const uint8_t* bitmap, uint64_t first, uint64_t count) {
    BitmapMarks m{0, count, count, count, count};
    if (!bitmap) {
        if (count) m.firstFree = 0, m.lastFree = count - 1;
        return m;
    }
    const uint64_t end = first + count;
    const auto mark = [&](uint64_t c, uint64_t n, bool used) {
        const uint64_t from = c - first, to = from + n - 1;
        if (used) {
            if (m.used == 0) m.firstUsed = from;
            m.lastUsed = to;
            m.used += n;
        } else {
            if (m.firstFree == count) m.firstFree = from;
            m.lastFree = to;
        }
    };
    for (uint64_t c = first; c < end;) {
        const uint8_t b = bitmap[c / 8];
        // Whole bytes of one kind are taken at once.
        if (c % 8 == 0 && end - c >= 8 && (b == 0 || b == 0xFF)) {
            mark(c, 8, b == 0xFF);
            c += 8;
            continue;
        }
        mark(c, 1, (b >> (c % 8)) & 1);
        ++c;
    }
    return m;
}

// Adds clusters [vcn + from, vcn + to] of the file, `n` of them, to a span.
class Spans {
public:
    Spans(uint64_t unit, uint64_t unitBytes, uint64_t dataBytes)
        : unit_(unit), unitBytes_(unitBytes), dataBytes_(dataBytes) {}

    void Add(NtClaimSpan& span, uint64_t firstVcn, uint64_t lastVcn, uint64_t n,
             uint32_t with) const {
        if (n == 0) return;
        const uint64_t first = firstVcn / unit_ * unitBytes_;
        const uint64_t last = lastVcn / unit_;
        const uint64_t end = last >= dataBytes_ / unitBytes_ ? dataBytes_ : (last + 1) * unitBytes_;
        if (span.clusters == 0 || first < span.firstByte) {
            span.firstByte = first;
            span.with = with;
        }
        span.endByte = std::max(span.endByte, end);
        span.toEnd = span.endByte >= dataBytes_;
        span.clusters += n;
    }

private:
    uint64_t unit_, unitBytes_, dataBytes_;
};

// Whether a claim is the file's own: the same record, with the same times
// where both are known (a copy of its record that a scan found is judged
// against the one $MFT holds, which is it while their times agree).
bool Own(const NtClaimOwner& o, const NtClusterJudging& file) {
    if (file.record != UINT64_MAX)
        return o.record == file.record && (!file.times.Known() || o.times == file.times);
    return file.times.Known() && o.times == file.times;
}

}  // namespace

NtClusterVerdict NtJudgeClusters(const NtClusterJudging& file) {
    NtClusterVerdict out;
    const uint64_t bpc = file.bytesPerCluster;
    if (bpc == 0 || file.dataBytes == 0 || (!file.bitmap && !file.claims)) return out;
    // A live file is judged by the claims alone.
    const uint8_t* bitmap = file.live ? nullptr : file.bitmap;
    uint64_t end = file.volumeClusters;
    if (file.bitmap)
        end = std::min(end, file.bitmapBytes > UINT64_MAX / 8 ? UINT64_MAX : file.bitmapBytes * 8);
    // A unit larger than 64 bits of bytes can count is no unit the
    // extraction reads; its clusters are taken one by one.
    const unsigned cu = file.compressionUnit;
    const uint64_t unit = cu != 0 && cu < 32 && bpc <= (UINT64_MAX >> cu) ? uint64_t(1) << cu : 1;
    const uint64_t unitBytes = unit * bpc;
    // The clusters up to the end of the unit that holds the last byte.
    const uint64_t units = file.dataBytes / unitBytes + (file.dataBytes % unitBytes != 0);
    const uint64_t vcnEnd = units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
    const Spans spans(unit, unitBytes, file.dataBytes);

    // Of a piece that other files claim too, the clusters free by the bitmap
    // are written again, shared, or the file's (it was made after them all).
    const auto judgePiece = [&](uint64_t vcn, uint64_t lcn, uint64_t count,
                                const NtClaimOwner* const* owners, size_t n) {
        const NtClaimOwner* rewriter = nullptr;
        const NtClaimOwner* sharer = nullptr;
        for (size_t k = 0; k < n; ++k) {
            const NtClaimOwner& o = *owners[k];
            if (Own(o, file)) continue;
            if (file.live) {
                if (o.live && !sharer) sharer = &o;
                continue;
            }
            const NtMadeOrder order = NtMadeOrderOf(o.times, file.times);
            if (o.live || order == NtMadeOrder::After) {
                if (!rewriter) rewriter = &o;
            } else if (order == NtMadeOrder::Unknown && !sharer) {
                sharer = &o;
            }
        }
        const BitmapMarks m = MarksIn(bitmap, lcn, count);
        out.clusters += count;
        spans.Add(out.inUse, vcn + m.firstUsed, vcn + m.lastUsed, m.used, 0);
        const uint64_t free = count - m.used;
        if (rewriter)
            spans.Add(out.rewritten, vcn + m.firstFree, vcn + m.lastFree, free, rewriter->record);
        else if (sharer)
            spans.Add(out.shared, vcn + m.firstFree, vcn + m.lastFree, free, sharer->record);
    };
    for (const NtRunlistElement* r = file.runlist; r && r->length > 0; ++r) {
        if (r->LCN < 0 || r->VCN < 0) continue;
        const uint64_t vcn = uint64_t(r->VCN), lcn = uint64_t(r->LCN);
        if (vcn >= vcnEnd || lcn >= end) continue;
        const uint64_t length = std::min({uint64_t(r->length), vcnEnd - vcn, end - lcn});
        if (!file.claims) {
            judgePiece(vcn, lcn, length, nullptr, 0);
            continue;
        }
        file.claims->ForEachPiece(
            lcn, length,
            [&](uint64_t first, uint64_t count, const NtClaimOwner* const* owners, size_t n) {
                judgePiece(vcn + (first - lcn), first, count, owners, n);
            });
    }
    return out;
}
