// VZ_Drive's access to FILE records: fixups, reads by position or number,
// the record window and the attribute searches.
#include <algorithm>
#include <cstring>

#include "disk/ntfs/lznt1.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

bool VZ_Drive::NtApplyFixups(uint8_t* record, size_t size) {
    return layout::MftApplyFixups(record, size);
}

int VZ_Drive::NtDecompressLZNT1(uint8_t* destination, uint32_t destinationSize,
                                const uint8_t* source, uint32_t sourceSize, size_t* produced) {
    return NtLznt1Decode(destination, destinationSize, source, sourceSize, produced);
}

bool VZ_Drive::NtReadRecordAt(NtRecordLocator* where, uint8_t* record) {
    const uint64_t R = uint64_t(MftRecordSize);
    if (!where || !record || R < layout::kMftHeaderMin || BytesPerSector <= 0) return false;
    const uint64_t bps = uint64_t(BytesPerSector);
    if (where->isPosition) {
        // A record found at a byte position is read at exactly that position.
        InSectorOffset = where->value % bps;
        if (!NtReadVolumeBytes(*this, where->value, record, size_t(R))) return false;
    } else {
        if (where->value > UINT64_MAX / R) return false;
        if (NtMftRunlist) {
            if (!NtReadMftStream(*this, where->value * R, record, size_t(R), false)) return false;
        } else {
            // Before the runlist is known, $MFT is taken as contiguous from
            // its first cluster (right for record 0).
            const uint64_t start = NtMftCluster() * uint64_t(BytesPerCluster);
            if (!NtReadVolumeBytes(*this, start + where->value * R, record, size_t(R)))
                return false;
        }
    }
    // A tear shows only before the fixups are applied.
    where->tornStride = uint32_t(layout::MftTornStride(record, size_t(R)));
    // A record found by the record search carries "FILE"; one of $MFT read
    // by number may carry "BAAD" and still check out.
    if (!where->isPosition && NtRecordNumberFits(where->value)) {
        NtNoteTear(*this, uint32_t(where->value), record, size_t(R));
        NtTakeBadMark(*this, uint32_t(where->value), record, size_t(R));
    }
    return layout::MftApplyFixupsInUse(record, size_t(R));
}

uint8_t* VZ_Drive::NtGetMftRecord(uint32_t n) {
    const uint64_t R = MftRecordSize > 0 ? uint64_t(MftRecordSize) : 0;
    const uint32_t W = NtWindowRecords ? NtWindowRecords : 1;
    const uint32_t N = NtRecordCount;
    if (!NtWindowBuffer || !NtMftRunlist || R < layout::kMftHeaderMin || n >= N) return nullptr;
    if (NtWindowStart == 0xFFFFFFFFu || n < NtWindowStart || n - NtWindowStart >= W) {
        NtRequestedRecord = n;
        uint32_t S = n;
        if (N >= W && n > N - W) S = N - W;
        const uint32_t count = std::min<uint32_t>(W, N - S);
        // The window names its records only once they are in; a record that
        // cannot be read comes in as zeros and is refused below.
        NtWindowStart = 0xFFFFFFFFu;
        NtWindowCursor = NtWindowBuffer;
        if (!NtReadMftRecords(*this, S, count, NtWindowBuffer)) return nullptr;
        if (count < W)
            std::memset(NtWindowBuffer + uint64_t(count) * R, 0, size_t(uint64_t(W - count) * R));
        NtWindowStart = S;
    }
    uint8_t* record = NtWindowBuffer + uint64_t(n - NtWindowStart) * R;
    return NtPrepareRecord(*this, n, record, size_t(R)) ? record : nullptr;
}

void VZ_Drive::NtFindAttributes(uint8_t* record, uint32_t type, NtAttrSearch* search,
                                VZ_ExtractParams* filter) {
    NtFindAttributesIn(record, size_t(MftRecordSize > 0 ? MftRecordSize : 0), type, search, filter);
}

uintptr_t VZ_Drive::NtSelectAttribute(NtAttrSearch* search, uint32_t type) {
    return reinterpret_cast<uintptr_t>(NtSelectAttributeIn(search, type));
}

uintptr_t VZ_Drive::NtGetFileName(uint8_t* record, uint32_t type, char* name) {
    const uintptr_t v = NtGetFileNameIn(record, size_t(MftRecordSize > 0 ? MftRecordSize : 0), type,
                                        name, name ? kNtEngineNameSize : 0);
    if (v != kNtNotFileRecord && v > 1) NtNameValue = reinterpret_cast<uint8_t*>(v);
    return v;
}

uintptr_t VZ_Drive::NtGetRecordAttribute(uint32_t number, uint32_t type) {
    if (number >= NtRecordCount) return kNtNotFileRecord;
    uint8_t* record = NtGetMftRecord(number);
    if (!record) return kNtNotFileRecord;
    return NtGetFileNameIn(record, size_t(MftRecordSize > 0 ? MftRecordSize : 0), type, nullptr, 0);
}
