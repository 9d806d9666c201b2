/*
 * Finds the free clusters in an NTFS volume bitmap by scanning it byte by byte and joining
 * neighbouring clear bits into runs that go to a sink. It also gathers one deleted file's data
 * into a cluster judging and hands it to NtJudgeClusters, returning that verdict's counts.
 */
#include "disk/ntfs/nt_free_space.h"

#include <algorithm>

#include "disk/ntfs/nt_cluster_claims.h"
#include "disk/ntfs/runlist.h"

namespace {

// How many bitmap bytes are looked at between two looks at the stop flag.
constexpr uint64_t kStopCheckBytes = 1u << 20;

}  // namespace

bool NtFreeRunsIn(const uint8_t* bitmap, uint64_t bytes, uint64_t clusters,
                  const std::atomic<uint8_t>* stop, const FreeRunSink& sink) {
    // Only bits for real clusters are looked at, and never more than the bitmap holds. A byte
    // count too large to multiply by 8 is capped instead of wrapping.
    const uint64_t end = std::min(clusters, bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8);
    uint64_t start = 0, length = 0;  // the run gathered so far
    // Grows the open run when `first` follows straight on from it; otherwise sends the open run to
    // the sink and starts a new one. With clusters = 10 and bytes 0x00 then 0x02, this gives the
    // single run (0, 9).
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
        // Because i starts at 0, the stop flag is also looked at before the first byte.
        if (i % kStopCheckBytes == 0 && stop && stop->load()) return false;
        const uint8_t b = bitmap[i];
        const uint64_t base = i * 8;
        // Whole bytes of used clusters are passed over at once.
        if (b == 0xFF) continue;
        // A zero byte is taken as eight clusters only when all eight fall before `end`. A last
        // partial byte goes bit by bit.
        if (b == 0 && base + 8 <= end) {
            if (!add(base, 8)) return false;
            continue;
        }
        for (uint32_t bit = 0; bit < 8 && base + bit < end; ++bit)
            if (!(b & (1u << bit)) && !add(base + bit, 1)) return false;
    }
    // The last open run is only sent here, after the loop.
    return length == 0 || sink(start, length);
}

NtClustersInUse NtClustersInUseOf(const uint8_t* bitmap, uint64_t bytes, uint64_t clusters,
                                  const NtRunlistElement* runlist, uint64_t bytesPerCluster,
                                  uint64_t dataBytes, unsigned compressionUnit) {
    NtClusterJudging file;
    file.bitmap = bitmap;
    file.bitmapBytes = bytes;
    file.volumeClusters = clusters;
    file.runlist = runlist;
    file.bytesPerCluster = bytesPerCluster;
    file.dataBytes = dataBytes;
    file.compressionUnit = compressionUnit;
    NtClustersInUse out;
    // Without a bitmap every count stays 0, so All() is false.
    if (!bitmap) return out;
    const NtClusterVerdict verdict = NtJudgeClusters(file);
    out.clusters = verdict.clusters;
    out.inUse = verdict.inUse.clusters;
    out.firstByte = verdict.inUse.firstByte;
    return out;
}
