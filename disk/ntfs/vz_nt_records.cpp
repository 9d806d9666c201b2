// VZ_Drive's access to FILE records: fixups, reads by position or number,
// the record window and the attribute searches.
#include <algorithm>
#include <cstring>

#include "disk/ntfs/lznt1.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

bool VZ_Drive::NtApplyFixups(uint8_t* record, size_t size) { return NtApplyFixupsBuffer(record, size); }

int VZ_Drive::NtDecompressLZNT1(uint8_t* destination, uint32_t destinationSize, uint8_t* source, uint32_t sourceSize)
{
    return NtLznt1Decode(destination, destinationSize, source, sourceSize);
}

namespace {

// Bytes in use within the record and not below the update sequence.
bool RecordUsable(const uint8_t* record, size_t size)
{
    const uint32_t inUse = Le32(record + kRecBytesInUse);
    return inUse <= size && inUse >= Le16(record + kRecUsaOffset);
}

// Volume byte position of a byte of the $MFT stream, through its runlist;
// false where the runlist does not map it.
bool MapMftByte(const VZ_Drive& drive, uint64_t streamOffset, uint64_t& position, uint64_t& contiguous)
{
    const uint64_t bpc = uint64_t(drive.BytesPerCluster);
    const NtRunlistElement* rl = drive.NtMftRunlist;
    if (!rl || bpc == 0) return false;
    const uint64_t vcn = streamOffset / bpc;
    for (size_t i = 0; rl[i].length != 0; ++i) {
        const NtRunlistElement& r = rl[i];
        if (uint64_t(r.VCN) + uint64_t(r.length) <= vcn) continue;
        if (uint64_t(r.VCN) > vcn || r.LCN < 0) return false;
        const uint64_t into = (vcn - uint64_t(r.VCN)) * bpc + streamOffset % bpc;
        position = uint64_t(r.LCN) * bpc + into;
        // Clusters of the run from this one on; a damaged run may hold more
        // bytes than 64 bits count, and a wrapped count would stall the reader.
        const uint64_t left = uint64_t(r.length) - (vcn - uint64_t(r.VCN));
        contiguous = left > UINT64_MAX / bpc ? UINT64_MAX : left * bpc - streamOffset % bpc;
        return true;
    }
    return false;
}

// Reads len bytes of the $MFT stream; bytes the runlist does not map come
// out as zeros, so records there fail their signature check.
bool ReadMftStream(VZ_Drive& drive, uint64_t offset, uint8_t* out, size_t len)
{
    while (len) {
        uint64_t position = 0, contiguous = 0;
        size_t take;
        if (!MapMftByte(drive, offset, position, contiguous)) {
            const uint64_t bpc = uint64_t(drive.BytesPerCluster);
            take = size_t(std::min<uint64_t>(len, bpc - offset % bpc));
            std::memset(out, 0, take);
        } else {
            take = size_t(std::min<uint64_t>(len, contiguous));
            if (take == 0 || !NtReadVolumeBytes(drive, position, out, take)) return false;
        }
        out += take;
        offset += take;
        len -= take;
    }
    return true;
}

} // namespace

bool VZ_Drive::NtReadRecordAt(NtRecordLocator* where, uint8_t* record)
{
    const uint64_t R = uint64_t(MftRecordSize);
    if (!where || !record || R < kRecHeaderMin || BytesPerSector <= 0) return false;
    const uint64_t bps = uint64_t(BytesPerSector);
    if (where->isPosition) {
        // A record found at a byte position is read at exactly that position.
        InSectorOffset = where->value % bps;
        if (!NtReadVolumeBytes(*this, where->value, record, size_t(R))) return false;
    } else {
        if (where->value > UINT64_MAX / R) return false;
        if (NtMftRunlist) {
            if (!ReadMftStream(*this, where->value * R, record, size_t(R))) return false;
        } else {
            // Before the runlist is known, $MFT is taken as contiguous from
            // its first cluster (right for record 0).
            const uint64_t start = NtMftCluster() * uint64_t(BytesPerCluster);
            if (!NtReadVolumeBytes(*this, start + where->value * R, record, size_t(R))) return false;
        }
    }
    if (!RecordUsable(record, size_t(R))) return false;
    return NtApplyFixupsBuffer(record, size_t(R));
}

uint8_t* VZ_Drive::NtGetMftRecord(uint32_t n)
{
    const uint64_t R = MftRecordSize > 0 ? uint64_t(MftRecordSize) : 0;
    const uint32_t W = NtWindowRecords ? NtWindowRecords : 1;
    const uint32_t N = NtRecordCount;
    if (!NtWindowBuffer || !NtMftRunlist || R < kRecHeaderMin || n >= N) return nullptr;
    if (NtWindowStart == 0xFFFFFFFFu || n < NtWindowStart || n - NtWindowStart >= W) {
        NtRequestedRecord = n;
        uint32_t S = n;
        if (N >= W && n > N - W) S = N - W;
        const uint32_t count = std::min<uint32_t>(W, N - S);
        // The window names its records only once they are read whole; a
        // failed read leaves no window, never stale records under new numbers.
        NtWindowStart = 0xFFFFFFFFu;
        NtWindowCursor = NtWindowBuffer;
        if (!ReadMftStream(*this, uint64_t(S) * R, NtWindowBuffer, size_t(uint64_t(count) * R))) return nullptr;
        if (count < W) std::memset(NtWindowBuffer + uint64_t(count) * R, 0, size_t(uint64_t(W - count) * R));
        NtWindowStart = S;
    }
    uint8_t* record = NtWindowBuffer + uint64_t(n - NtWindowStart) * R;
    if (Le32(record) != kFileSignature || !RecordUsable(record, size_t(R))) return nullptr;
    if (!NtApplyFixupsBuffer(record, size_t(R))) return nullptr;
    return record;
}

void VZ_Drive::NtFindAttributes(uint8_t* record, uint32_t type, NtAttrSearch* search, VZ_ExtractParams* filter)
{
    NtFindAttributesIn(record, size_t(MftRecordSize > 0 ? MftRecordSize : 0), type, search, filter);
}

uintptr_t VZ_Drive::NtSelectAttribute(NtAttrSearch* search, uint32_t type)
{
    return reinterpret_cast<uintptr_t>(NtSelectAttributeIn(search, type));
}

uintptr_t VZ_Drive::NtGetFileName(uint8_t* record, uint32_t type, char* name)
{
    const uintptr_t v = NtGetFileNameIn(record, size_t(MftRecordSize > 0 ? MftRecordSize : 0), type, name,
                                        name ? kNtEngineNameSize : 0);
    if (v != kNtNotFileRecord && v > 1) NtNameValue = reinterpret_cast<uint8_t*>(v);
    return v;
}

uintptr_t VZ_Drive::NtGetRecordAttribute(uint32_t number, uint32_t type)
{
    if (number >= NtRecordCount) return kNtNotFileRecord;
    uint8_t* record = NtGetMftRecord(number);
    if (!record) return kNtNotFileRecord;
    return NtGetFileNameIn(record, size_t(MftRecordSize), type, nullptr, 0);
}
