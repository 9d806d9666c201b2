#include "disk/ntfs/nt_attr_value.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "disk/ntfs/ntfs_format.h"
#include "layout/mft_record.h"

namespace {

int64_t Address(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }

// A block of the place's allocator, given back to it on every way out but
// the one that hands it to the caller.
struct BlockOf {
    NtValuePlace& place;
    uint8_t* block = nullptr;
    ~BlockOf() {
        if (block) place.Free(block);
    }
    uint8_t* Release() { return std::exchange(block, nullptr); }
};

int64_t ExtractResident(NtValuePlace& place, const uint8_t* attr, size_t attrSize, HANDLE file) {
    const uint8_t* value = nullptr;
    size_t len = 0;
    // A value outside its attribute is damage of the record's, which the
    // record's diagnosis names (NtRecordDataFault).
    if (!layout::MftResidentValue(layout::MftAttr{attr, attrSize}, value, len)) return -1;
    if (file) return place.WriteValue(file, value, len) ? 1 : -1;
    uint8_t* block = place.Allocate(len ? len : 1);
    if (!block) {
        place.NoMemory();
        return -1;
    }
    if (len) std::memcpy(block, value, len);
    return Address(block);
}

}  // namespace

NtRunlistElement* NtValuePlace::DecodeRuns(const uint8_t* attr, size_t attrSize, NtFault* fault,
                                           NtFault* spared) {
    return NtDecompressMappingPairs(BytesPerCluster(), attr, attrSize, nullptr, fault, spared);
}

size_t NtChosenAttributeBytes(const NtAttrSearch* search, const uint8_t* attr) {
    return search->chosenSize ? search->chosenSize : ntfs::Le32(attr + ntfs::kAttrLength);
}

int64_t NtExtractRunsValue(NtValuePlace& place, NtRunlistElement* runlist, const NtAttrSizes& sizes,
                           HANDLE file) {
    // The record contradicts itself: read as plain clusters, the units would
    // be written as they lie compressed, and called whole.
    if (sizes.compressedWithoutUnit) {
        place.Damaged(MakeNtFault(NtFaultKind::CompressionUnit, 0));
        return -1;
    }
    BlockOf block{place};
    if (!file) {
        // A memory block holds the whole allocation, which must lie inside
        // the volume. Zeroed, the bytes past what is read (the slack of the
        // allocation, a cancelled tail) read as zeros.
        if (!place.BlockFits(sizes.allocated)) return -1;
        block.block = place.Allocate(sizes.allocated ? sizes.allocated : 1);
        if (!block.block) {
            place.NoMemory();
            return -1;
        }
    }
    const int32_t delta = place.Delta();
    if (block.block) place.ClearDelta();  // memory is moved by the delta afterwards
    const NtValuePlace::Runs read = place.ReadRuns(runlist, sizes, block.block, file);
    if (file) return read == NtValuePlace::Runs::Read ? 1 : -1;
    // Into memory, a cancel still hands back the block; what was not read is zeros.
    if (read == NtValuePlace::Runs::Failed) return -1;
    if (delta > 0) {
        place.ShiftingByDelta();
        const uint64_t d = std::min<uint64_t>(uint64_t(delta), sizes.data);
        std::memmove(block.block, block.block + d, size_t(sizes.data - d));
        std::memset(block.block + (sizes.data - d), 0, size_t(d));
    }
    return Address(block.Release());
}

int64_t NtExtractAttributeValue(NtValuePlace& place, uint8_t* attr, size_t attrSize, uint8_t flags,
                                HANDLE file) {
    if (flags & OA_GET_ATTRIBUTE_INFO) return Address(attr);
    if (flags & OA_GET_DATA_SIZE) return NtResidentOrDataSize(attr, attrSize);
    if (!attr[ntfs::kAttrNonResident]) return ExtractResident(place, attr, attrSize, file);
    NtAttrSizes sizes;
    NtFault fault;
    if (!sizes.Read(attr, attrSize, &fault)) {
        place.Damaged(fault);
        return -1;
    }
    // A compressed value is cut by units, not bytes: a delta cannot apply.
    if (sizes.compressionUnit && place.Delta()) {
        place.CompressedWithDelta();
        return -1;
    }
    NtFault spared;
    NtRunlistPtr runlist(place.DecodeRuns(attr, attrSize, &fault, &spared));
    if (!runlist) {
        place.Damaged(fault);
        return -1;
    }
    if (spared) place.Spared(spared);
    place.CompleteRunlist(runlist);
    place.SizesTaken(sizes);
    return NtExtractRunsValue(place, runlist.get(), sizes, file);
}
