// MFT records found damaged on the way to a file's name, data or attribute
// list. Each is noted where it is met and named once, in an error line that
// says what is wrong with it and what came of its file: the user learns why
// a file is listed by another name, or cannot be recovered, and never loses
// one without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "disk/ntfs/nt_fault.h"

class VZ_Drive;

enum class NtDamageKind : uint8_t {
    // A non-resident $ATTRIBUTE_LIST whose runs begin past its start, or end
    // before its allocation: it is left out, and only what the record itself
    // holds is read.
    ListNotFromStart,
    ListEndsEarly,
    // A file record that no longer gives its names: its folder's index entry
    // names it; its data is read as the record holds it, or cannot be found.
    NameFromIndex,
    NameFromIndexNoData,
    // ... nor does an index: it is listed as "[record N]".
    ByNumber,
    ByNumberNoData,
    // A file listed by its own name whose data cannot be found.
    NoData,
};

// The sequence number a record's header gives, which the index entries that
// name its file carry; 0 when the header is not one of "FILE".
uint16_t NtRecordSequence(const uint8_t* record, size_t size);

// Notes that the attribute list of record `number` is left out: its runs
// begin at cluster `cluster` of the list (ListNotFromStart), or end there of
// its `clusters` (ListEndsEarly). A number not known (UINT64_MAX: a record
// of an older NTFS, which does not carry its own) notes nothing.
void NtNoteDamagedList(VZ_Drive& drive, uint64_t number, NtDamageKind kind, uint64_t cluster,
                       uint64_t clusters);

// Whether the attribute list of record `number` was noted as left out.
bool NtListLeftOut(const VZ_Drive& drive, uint32_t number);

// Notes what the listing made of file record `number`, damaged as `what`
// tells (none: its name or its attribute list is), the kind, and the name
// it shows the file by when not its own.
void NtNoteDamagedFile(VZ_Drive& drive, uint32_t number, NtDamageKind kind, const NtFault& what,
                       const std::string& shownAs);

// One error line for each record noted and not named yet. Finding a name
// moves the record window: called where the marked records are reported.
void NtReportDamagedRecords(VZ_Drive& drive);
