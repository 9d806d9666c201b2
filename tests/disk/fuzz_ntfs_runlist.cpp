// Fuzz target: mapping pairs of two extents, decoded and merged; the input's
// first bytes choose the extents' VCN ranges and allocated size. The runs
// are then judged against the input taken as a volume bitmap, as a deleted
// file's are.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
        std::free(rl);
    }
    return 0;
}
