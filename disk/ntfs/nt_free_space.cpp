#include "disk/ntfs/nt_free_space.h"

#include <algorithm>

#include "disk/ntfs/runlist.h"

namespace {

// How many bitmap bytes are looked at between two looks at the stop flag.
constexpr uint64_t kStopCheckBytes = 1u << 20;

// The clusters of [first, first + count) that the bitmap marks in use, and
// in `at` how far into the range the first of them lies (count: none).
uint64_t InUseIn(const uint8_t* bitmap, uint64_t first, uint64_t count, uint64_t& at) {
    uint64_t used = 0;
    at = count;
    const uint64_t end = first + count;
    for (uint64_t c = first; c < end;) {
        const uint8_t b = bitmap[c / 8];
        // Whole bytes of one kind are taken at once.
        if (c % 8 == 0 && end - c >= 8 && (b == 0 || b == 0xFF)) {
            if (b == 0xFF) {
                if (at == count) at = c - first;
                used += 8;
            }
            c += 8;
            continue;
        }
        if (b & (1u << (c % 8))) {
            if (at == count) at = c - first;
            ++used;
        }
        ++c;
    }
    return used;
}

}  // namespace

bool NtFreeRunsIn(const uint8_t* bitmap, uint64_t bytes, uint64_t clusters,
                  const std::atomic<uint8_t>* stop, const FreeRunSink& sink) {
    const uint64_t end = std::min(clusters, bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8);
    uint64_t start = 0, length = 0;  // the run gathered so far
    const auto add = [&](uint64_t first, uint64_t count) {
        if (length != 0 && first == start + length) {
            length += count;
            return true;
        }
        if (length != 0 && !sink(start, length)) return false;
        start = first;
        length = count;
        return true;
    };
    for (uint64_t i = 0; i * 8 < end; ++i) {
        if (i % kStopCheckBytes == 0 && stop && stop->load()) return false;
        const uint8_t b = bitmap[i];
        const uint64_t base = i * 8;
        // Whole bytes of used clusters are passed over at once.
        if (b == 0xFF) continue;
        if (b == 0 && base + 8 <= end) {
            if (!add(base, 8)) return false;
            continue;
        }
        for (uint32_t bit = 0; bit < 8 && base + bit < end; ++bit)
            if (!(b & (1u << bit)) && !add(base + bit, 1)) return false;
    }
    return length == 0 || sink(start, length);
}

NtClustersInUse NtClustersInUseOf(const uint8_t* bitmap, uint64_t bytes, uint64_t clusters,
                                  const NtRunlistElement* runlist, uint64_t bytesPerCluster,
                                  uint64_t dataBytes, unsigned compressionUnit) {
    NtClustersInUse out;
    if (!bitmap || bytesPerCluster == 0 || dataBytes == 0) return out;
    const uint64_t end = std::min(clusters, bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8);
    // A unit larger than 64 bits of bytes can count is no unit the
    // extraction reads; its clusters are taken one by one.
    const uint64_t unit = compressionUnit != 0 && compressionUnit < 32 &&
                                  bytesPerCluster <= (UINT64_MAX >> compressionUnit)
                              ? uint64_t(1) << compressionUnit
                              : 1;
    const uint64_t unitBytes = unit * bytesPerCluster;
    // The clusters up to the end of the unit that holds the last byte.
    const uint64_t units = dataBytes / unitBytes + (dataBytes % unitBytes != 0);
    const uint64_t vcnEnd = units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
    uint64_t firstVcn = UINT64_MAX;
    for (const NtRunlistElement* r = runlist; r && r->length > 0; ++r) {
        if (r->LCN < 0 || r->VCN < 0) continue;
        const uint64_t vcn = uint64_t(r->VCN), lcn = uint64_t(r->LCN);
        if (vcn >= vcnEnd || lcn >= end) continue;
        const uint64_t length = std::min({uint64_t(r->length), vcnEnd - vcn, end - lcn});
        uint64_t at = 0;
        const uint64_t used = InUseIn(bitmap, lcn, length, at);
        out.clusters += length;
        out.inUse += used;
        if (used) firstVcn = std::min(firstVcn, vcn + at);
    }
    if (out.inUse) out.firstByte = firstVcn / unit * unitBytes;
    return out;
}
