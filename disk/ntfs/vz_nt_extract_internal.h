// Helpers shared by the files of VZ_Drive's NTFS extraction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ntfs/nt_fault.h"
#include "platform/win32/types.h"

class VZ_Drive;
struct ShowProgressRecord;

// The sizes of a non-resident attribute, checked: the data size never above
// the allocated size, the initialized size never above the data size. Where
// the record's own sizes contradict each other, they are kept beside the
// ones taken, so that the user can be told.
struct NtAttrSizes {
    uint64_t allocated = 0, data = 0, initialized = 0;
    unsigned compressionUnit = 0;
    // Data marked compressed whose first extent gives a unit of 0 clusters:
    // no unit can be told, so neither its units nor its clusters as they
    // stand are the file's bytes.
    bool compressedWithoutUnit = false;
    int64_t highestVcn = 0;  // the last cluster of the value its runs map, as the record says
    // The data size the record gives, when it is above the allocation (the
    // allocation is what is read); 0 otherwise.
    uint64_t recordedData = 0;
    // The initialized size the record gives, when it is above the data size
    // or below 0 (the data size is what is read).
    bool initializedDamaged = false;
    int64_t recordedInitialized = 0;
    // False for a size below 0, which `fault` (when given) names.
    bool Read(const uint8_t* attr, size_t size, NtFault* fault = nullptr);
};

// A resident value's length or a non-resident attribute's data size; -1 when
// the attribute is damaged.
int64_t NtResidentOrDataSize(const uint8_t* attr, size_t size);

// Writes a block to a file with the drive's delta cut from its front; a
// delta that covers the whole block is dropped (and reported).
bool NtWriteWithDelta(VZ_Drive& drive, HANDLE file, const uint8_t* data, size_t size);

// The whole value of the attribute of `type` of `record` (R bytes), in the
// record or in the extension records its attribute list names, in a block
// of the C allocator, with its size; NULL when it cannot be had or is
// larger than `cap` (its allocation too). It is read aside from the
// progress display; the record window moves, so `record` must not lie in it.
uint8_t* NtReadSmallValue(VZ_Drive& drive, uint8_t* record, size_t R, uint32_t type, uint64_t cap,
                          uint64_t& size);

// Ends the status-bar progress of an extraction and detaches it.
void NtHideProgress(VZ_Drive& drive);

// An extraction on the way to another value (an attribute list, a folder's
// index) neither shows progress nor ends the display (and detaches the
// record) that the other is about to use.
class NtProgressAside {
public:
    explicit NtProgressAside(VZ_Drive& drive);
    ~NtProgressAside();
    NtProgressAside(const NtProgressAside&) = delete;
    NtProgressAside& operator=(const NtProgressAside&) = delete;

private:
    VZ_Drive& drive_;
    ShowProgressRecord* kept_;
};
