#include "disk/ntfs/runlist.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "disk/ntfs/ntfs_format.h"

namespace {

using Runs = std::vector<NtRunlistElement>;

// Copies runs plus a terminator into a fresh malloc'ed array.
NtRunlistElement* ToArray(const Runs& runs, int64_t endVcn, int64_t endLcn) {
    auto* out =
        static_cast<NtRunlistElement*>(std::malloc((runs.size() + 1) * sizeof(NtRunlistElement)));
    if (!out) return nullptr;
    if (!runs.empty()) std::memcpy(out, runs.data(), runs.size() * sizeof(NtRunlistElement));
    out[runs.size()] = {endVcn, endLcn, 0};
    return out;
}

// Appends a run, folding it into the previous one where the two can merge.
void Push(Runs& runs, const NtRunlistElement& run) {
    if (run.length <= 0) return;
    if (!runs.empty() && NtRunlistAreMergeable(&runs.back(), &run)) {
        NtRunlistMergeRun(&runs.back(), &run);
        return;
    }
    runs.push_back(run);
}

using RunView = std::span<const NtRunlistElement>;

// The runs of a runlist, seen where they are: a merge after every extent of
// a long attribute must not copy the whole list again. False when it is not
// ordered without gaps.
bool Load(const NtRunlistElement* rl, RunView& runs, NtRunlistElement& terminator) {
    int64_t vcn = 0;
    for (size_t i = 0;; ++i) {
        const NtRunlistElement& e = rl[i];
        if (e.VCN != vcn) return false;
        if (e.length == 0) {
            terminator = e;
            runs = RunView(rl, i);
            return true;
        }
        if (e.length < 0 || e.LCN < kNtLcnNotMapped || e.VCN > INT64_MAX - e.length) return false;
        vcn += e.length;
    }
}

}  // namespace

bool NtRunlistAreMergeable(const NtRunlistElement* first, const NtRunlistElement* second) {
    if (!first || !second) return false;
    if (first->LCN < 0 || second->LCN < 0)
        return first->LCN == kNtLcnHole && second->LCN == kNtLcnHole;
    // Runs come from disk: an end that does not fit 64 bits never meets the next run.
    if (first->length < 0 || first->LCN > INT64_MAX - first->length ||
        first->VCN > INT64_MAX - first->length)
        return false;
    return first->LCN + first->length == second->LCN && first->VCN + first->length == second->VCN;
}

void NtRunlistMergeRun(NtRunlistElement* first, const NtRunlistElement* second) {
    first->length += second->length;
}

bool NtRunlistIsComplete(const NtRunlistElement* runlist) {
    if (!runlist) return false;
    size_t i = 0;
    for (; runlist[i].length != 0; ++i)
        if (runlist[i].LCN == kNtLcnNotMapped) return false;
    return runlist[i].LCN == kNtLcnEnd;
}

namespace {

// Walks the destination runlist cluster by cluster range while the merge
// copies from it or checks that the source fills only unmapped clusters.
struct DestCursor {
    RunView d;
    size_t index = 0;
    int64_t vcn = 0;

    // Copies destination runs from vcn up to upTo; clusters past its end are
    // not mapped.
    void CopyTo(Runs& out, int64_t upTo) {
        while (vcn < upTo) {
            while (index < d.size() && d[index].VCN + d[index].length <= vcn) ++index;
            if (index == d.size()) {
                Push(out, {vcn, kNtLcnNotMapped, upTo - vcn});
                vcn = upTo;
                return;
            }
            const NtRunlistElement& r = d[index];
            const int64_t runEnd = r.VCN + r.length;
            const int64_t to = runEnd < upTo ? runEnd : upTo;
            Push(out, {vcn, r.LCN >= 0 ? r.LCN + (vcn - r.VCN) : r.LCN, to - vcn});
            vcn = to;
        }
    }
    // Passes over destination clusters up to upTo; false when one is mapped.
    bool SkipUnmapped(int64_t upTo) {
        while (vcn < upTo) {
            while (index < d.size() && d[index].VCN + d[index].length <= vcn) ++index;
            if (index == d.size()) break;
            if (d[index].LCN != kNtLcnNotMapped) return false;
            const int64_t runEnd = d[index].VCN + d[index].length;
            vcn = runEnd < upTo ? runEnd : upTo;
        }
        vcn = upTo;
        return true;
    }
};

}  // namespace

// The source's mapped runs are laid over the destination: they may only fill
// clusters that the destination does not map yet (not-mapped runs, or past its
// end). An end marker on either side fixes the attribute's cluster count.
NtRunlistElement* NtRunlistsMerge(NtRunlistElement* destination, NtRunlistElement* source) {
    if (!destination) return nullptr;
    if (!source) return destination;
    RunView d, s;
    NtRunlistElement dEnd{}, sEnd{};
    if (!Load(destination, d, dEnd) || !Load(source, s, sEnd)) return nullptr;

    Runs out;
    // Beside the destination's runs, each source run adds itself and at most
    // one piece before it; the list is not grown again and again.
    out.reserve(d.size() + 2 * s.size() + 1);
    DestCursor cursor{d};
    bool anyMapped = false;
    for (const auto& r : s) {
        if (r.LCN == kNtLcnNotMapped) continue;
        anyMapped = true;
        if (r.VCN < cursor.vcn) return nullptr;
        cursor.CopyTo(out, r.VCN);
        if (!cursor.SkipUnmapped(r.VCN + r.length)) return nullptr;
        Push(out, r);
    }
    if (!anyMapped) return nullptr;
    int64_t marker = -1;
    if (dEnd.LCN == kNtLcnEnd) marker = dEnd.VCN;
    if (sEnd.LCN == kNtLcnEnd) {
        if (marker >= 0 && marker != sEnd.VCN) return nullptr;
        marker = sEnd.VCN;
    }
    int64_t end = dEnd.VCN > cursor.vcn ? dEnd.VCN : cursor.vcn;
    if (marker >= 0 && end > marker) return nullptr;
    if (marker > end) end = marker;
    cursor.CopyTo(out, end);
    NtRunlistElement* merged = ToArray(out, end, marker == end ? kNtLcnEnd : kNtLcnNotMapped);
    if (!merged) return nullptr;
    std::free(destination);
    std::free(source);
    return merged;
}

namespace {

// Little-endian signed field of n (1..8) bytes.
int64_t SignedField(const uint8_t* p, unsigned n) {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    if (n < 8 && (p[n - 1] & 0x80)) v |= ~uint64_t(0) << (8 * n);
    return static_cast<int64_t>(v);
}

bool AddOverflows(int64_t a, int64_t b) {
    return (b > 0 && a > INT64_MAX - b) || (b < 0 && a < INT64_MIN - b);
}

}  // namespace

NtRunlistElement* NtDecompressMappingPairs(uint32_t bytesPerCluster, const uint8_t* attr,
                                           size_t attrSize, NtRunlistElement* existing,
                                           NtFault* fault, NtFault* spared) {
    using namespace ntfs;
    const auto fail = [fault](const NtFault& why) -> NtRunlistElement* {
        if (fault) *fault = why;
        return nullptr;
    };
    // Any flag but 0 is non-resident, as the record's readers take it: a
    // value they read as runs must not fail here without a word.
    if (!attr || bytesPerCluster == 0 || attrSize < kAttrDataSize || attr[kAttrNonResident] == 0)
        return nullptr;
    size_t length = Le32(attr + kAttrLength);
    if (length < attrSize) attrSize = length;
    if (attrSize < kAttrDataSize) return nullptr;
    const int64_t lowest = LeI64(attr + kAttrLowestVcn);
    int64_t highest = LeI64(attr + kAttrHighestVcn);
    const int64_t allocated = LeI64(attr + kAttrAllocatedSize);
    size_t pos = Le16(attr + kAttrPairsOffset);
    const int64_t clusters = allocated / bytesPerCluster + (allocated % bytesPerCluster != 0);
    // The runs cover clusters lowest to `end` where the record says they end
    // at `highest` and allocates clusters 0 to clusters - 1.
    const auto coverage = [&](int64_t end) {
        return MakeNtCoverageFault(lowest, end, highest, allocated, clusters - 1);
    };
    if (allocated < 0)
        return fail(MakeNtSizesFault(
            allocated, attrSize >= kAttrDataSize + 8 ? LeI64(attr + kAttrDataSize) : 0,
            attrSize >= kAttrInitializedSize + 8 ? LeI64(attr + kAttrInitializedSize) : 0));
    // A starting VCN with its top bit set lies past any file's size.
    if (lowest < 0) return fail(MakeNtFault(NtFaultKind::StartVcn, lowest));
    if (pos > attrSize) return fail(MakeNtPairsFault(int64_t(pos), int64_t(attrSize)));

    Runs runs;
    int64_t vcn = lowest, lcn = 0;
    if (lowest != 0) runs.push_back({0, kNtLcnNotMapped, lowest});
    // Pairs end at a zero header byte; a pair list that fills the attribute to
    // its last byte ends there too.
    while (pos < attrSize && attr[pos] != 0) {
        const unsigned lenBytes = attr[pos] & 0x0F, offBytes = attr[pos] >> 4;
        if (lenBytes == 0 || lenBytes > 8)
            return fail(MakeNtFault(NtFaultKind::FieldSize, lenBytes));
        if (offBytes > 8) return fail(MakeNtFault(NtFaultKind::FieldSize, offBytes));
        if (attrSize - pos - 1 < lenBytes + offBytes)
            return fail(MakeNtFault(NtFaultKind::NoEndByte));
        const int64_t runLength = SignedField(attr + pos + 1, lenBytes);
        if (runLength <= 0) return fail(MakeNtFault(NtFaultKind::RunLength, runLength));
        if (AddOverflows(vcn, runLength)) return fail(coverage(INT64_MAX));
        NtRunlistElement e{vcn, kNtLcnHole, runLength};
        if (offBytes != 0) {
            const int64_t delta = SignedField(attr + pos + 1 + lenBytes, offBytes);
            if (AddOverflows(lcn, delta))
                return fail(
                    MakeNtFault(NtFaultKind::ClusterOutside, delta < 0 ? INT64_MIN : INT64_MAX));
            if (lcn + delta < 0) return fail(MakeNtFault(NtFaultKind::ClusterOutside, lcn + delta));
            lcn += delta;
            // Every cluster of the run must have a number: readers add offsets to the LCN.
            if (lcn > INT64_MAX - runLength)
                return fail(MakeNtFault(NtFaultKind::ClusterOutside, lcn));
            e.LCN = lcn;
        }
        runs.push_back(e);
        vcn += runLength;
        pos += 1 + lenBytes + offBytes;
    }
    if (highest != 0 && vcn - 1 != highest) {
        // Where the runs of a base extent cover what the record allocates,
        // and its data lies within, the field is the only one that
        // disagrees: the read needs it not.
        const int64_t data = attrSize >= kAttrDataSize + 8 ? LeI64(attr + kAttrDataSize) : -1;
        if (lowest != 0 || vcn != clusters || data < 0 || data > allocated)
            return fail(coverage(vcn - 1));
        if (spared) *spared = MakeNtHighestVcnFault(highest, vcn - 1);
        highest = vcn - 1;
    }

    int64_t endLcn = kNtLcnNotMapped;
    if (lowest == 0) {
        const int64_t last = clusters - 1;
        if (highest != 0) {
            if (highest > last) return fail(coverage(vcn - 1));
            if (highest < last) {
                runs.push_back({vcn, kNtLcnNotMapped, last - highest});
                vcn += last - highest;
            }
        }
        endLcn = kNtLcnEnd;
    }
    NtRunlistElement* fresh = ToArray(runs, vcn, endLcn);
    if (!fresh || !existing) return fresh;
    NtRunlistElement* merged = NtRunlistsMerge(existing, fresh);
    if (!merged) std::free(fresh);
    return merged;
}
