// The extraction of one NTFS attribute's value, shared by both engines: a
// resident value copied or written, a non-resident one read along its runs
// into a block or a file, the delta cut from its front. What differs between
// the engines (where blocks come from, how runs are read, what is reported,
// whether an attribute list completes the runs) is theirs, behind NtValuePlace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ntfs/nt_fault.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/runlist.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "platform/win32/types.h"

class NtValuePlace {
public:
    enum class Runs { Read, Failed, Stopped };  // Stopped: cancelled; what was read stays

    virtual ~NtValuePlace() = default;
    // A zeroed block of `bytes` (at least 1) from the engine's allocator,
    // which its callers free; null when there is no memory.
    virtual uint8_t* Allocate(uint64_t bytes) = 0;
    virtual void Free(uint8_t* block) = 0;
    // Whether a non-resident value of `allocated` bytes may go into memory.
    virtual bool BlockFits(uint64_t allocated) const = 0;
    virtual void NoMemory() = 0;
    virtual uint32_t BytesPerCluster() const = 0;
    // The runlist of the attribute's mapping pairs (attrSize bytes of it lie
    // in its record); the shared decoder unless the engine offers its own.
    // NULL, with `fault` saying why where the attribute's bytes are the cause;
    // `spared` names a field the decoder passed over.
    virtual NtRunlistElement* DecodeRuns(const uint8_t* attr, size_t attrSize, NtFault* fault,
                                         NtFault* spared);
    // The bytes to cut from the front of the value, and their clearing once
    // a block takes the value (it is then cut from the block afterwards).
    virtual int32_t Delta() const = 0;
    virtual void ClearDelta() = 0;
    // A resident value written to a file, the delta cut.
    virtual bool WriteValue(HANDLE file, const uint8_t* value, size_t len) = 0;
    // A non-resident value read along `runlist` into `block` (room:
    // sizes.allocated) or written to `file`.
    virtual Runs ReadRuns(NtRunlistElement* runlist, const NtAttrSizes& sizes, uint8_t* block,
                          HANDLE file) = 0;
    // Later extents of the value that live in other records.
    virtual void CompleteRunlist(NtRunlistPtr&) {}
    // What in the attribute's sizes or runs keeps its value from being read,
    // before -1 is returned for it (a resident value that does not fit its
    // attribute is the record's damage, which its diagnosis names); and the
    // sizes taken for a value about to be read, which may contradict each
    // other (NtAttrSizes).
    virtual void Damaged(const NtFault&) {}
    // A field of the attribute that is wrong, passed over where all that the
    // read needs agrees.
    virtual void Spared(const NtFault&) {}
    virtual void SizesTaken(const NtAttrSizes&) {}
    virtual void CompressedWithDelta() {}
    virtual void ShiftingByDelta() {}
};

// The bytes of the chosen attribute of a search.
size_t NtChosenAttributeBytes(const NtAttrSearch* search, const uint8_t* attr);

// What NtAllocAndExtractAttribute gives for an attribute inside the record:
// with OA_GET_ATTRIBUTE_INFO the attribute's address, with OA_GET_DATA_SIZE
// its value's size, else the value written to `file` (1) or in a block of
// the place's allocator (its address); -1 on failure, with the place told
// why when the attribute's sizes or runs are the cause.
int64_t NtExtractAttributeValue(NtValuePlace& place, uint8_t* attr, size_t attrSize, uint8_t flags,
                                HANDLE file);

// A non-resident value of `sizes` along `runlist`, as above.
int64_t NtExtractRunsValue(NtValuePlace& place, NtRunlistElement* runlist, const NtAttrSizes& sizes,
                           HANDLE file);
