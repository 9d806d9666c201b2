// Fuzz target: mapping pairs of two extents, decoded and merged; the input's
// first bytes choose the extents' VCN ranges and allocated size. The runs
// are then judged against the input taken as a volume bitmap, as a deleted
// file's are, and against the runs of each extent claimed by a file of its
// own, as what the volume's records claim.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/ntfs/nt_cluster_claims.h"
#include "disk/ntfs/nt_free_space.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/runlist.h"

namespace {

std::vector<uint8_t> Extent(int64_t lowest, int64_t highest, uint64_t allocated,
                            const uint8_t* pairs, size_t n) {
    std::vector<uint8_t> a(0x48 + n, 0);
    ntfs::PutLe32(a.data(), 0x80);
    ntfs::PutLe32(a.data() + 4, uint32_t(a.size()));
    a[8] = 1;
    ntfs::PutLe64(a.data() + 0x10, uint64_t(lowest));
    ntfs::PutLe64(a.data() + 0x18, uint64_t(highest));
    ntfs::PutLe16(a.data() + 0x20, 0x48);
    ntfs::PutLe64(a.data() + 0x28, allocated);
    if (n) std::memcpy(a.data() + 0x48, pairs, n);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int64_t split = data[0], total = int64_t(data[1]) + split + 1;
    const size_t cut = 6 + (size - 6) * data[2] / 256;
    auto base = Extent(0, split ? split - 1 : 0, uint64_t(total) * 4096, data + 6, cut - 6);
    auto next = Extent(split, total - 1, 0, data + cut, size - cut);
    NtRunlistElement* rl = NtDecompressMappingPairs(4096, base.data(), base.size(), nullptr);
    if (rl) {
        NtRunlistElement* merged = NtDecompressMappingPairs(4096, next.data(), next.size(), rl);
        if (merged) rl = merged;
        NtRunlistIsComplete(rl);
        const uint64_t clusters = uint64_t(data[3]) << (data[4] % 40);
        const uint64_t bytes = uint64_t(total) * 4096 - data[5];
        const NtClustersInUse taken =
            NtClustersInUseOf(data, size, clusters, rl, 4096, bytes, data[5] % 8);
        if (taken.inUse > taken.clusters || (taken.inUse && taken.firstByte >= bytes)) std::abort();
        // Each extent's runs claimed by a file of its own, the second made
        // after the file judged, the first at once with it.
        NtClusterClaims claims;
        claims.AddFile({1, false, {10, 10, 10}}, true);
        claims.AddFile({2, data[4] % 2 == 0, {20, 20, 20}}, true);
        for (uint32_t owner = 1; owner <= 2; ++owner) {
            const auto& extent = owner == 1 ? base : next;
            NtRunlistElement* own =
                NtDecompressMappingPairs(4096, extent.data(), extent.size(), nullptr);
            for (const NtRunlistElement* r = own; r && r->length > 0; ++r)
                if (r->LCN >= 0) claims.AddRun(owner, uint64_t(r->LCN), uint64_t(r->length));
            std::free(own);
        }
        if (claims.Seal()) {
            NtClusterJudging file;
            file.claims = &claims;
            file.bitmap = data;
            file.bitmapBytes = size;
            file.volumeClusters = clusters;
            file.runlist = rl;
            file.bytesPerCluster = 4096;
            file.dataBytes = bytes;
            file.compressionUnit = data[5] % 8;
            file.times = {10, 10, 10};
            file.live = data[3] % 2 == 0;
            const NtClusterVerdict v = NtJudgeClusters(file);
            for (const NtClaimSpan* s : {&v.inUse, &v.rewritten, &v.shared})
                if (s->clusters && (s->firstByte >= s->endByte || s->endByte > bytes)) std::abort();
            if (v.inUse.clusters + v.rewritten.clusters + v.shared.clusters > v.clusters)
                std::abort();
        }
        std::free(rl);
    }
    return 0;
}
