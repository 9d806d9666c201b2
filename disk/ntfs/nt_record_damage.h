// MFT records found damaged on the way to a file's name, data or attribute
// list. Each is noted where it is met and named once, in an error line that
// says what is wrong with it and what came of its file.
#pragma once

#include <cstddef>
#include <cstdint>

class VZ_Drive;

enum class NtDamageKind : uint8_t {
    // A non-resident $ATTRIBUTE_LIST whose runs begin past its start, or end
    // before its allocation: it is left out, and only what the record itself
    // holds is read.
    ListNotFromStart,
    ListEndsEarly,
};

// Notes that the attribute list of record `number` is left out: its runs
// begin at cluster `cluster` of the list (ListNotFromStart), or end there of
// its `clusters` (ListEndsEarly). A number not known (UINT64_MAX: a record
// of an older NTFS, which does not carry its own) notes nothing.
void NtNoteDamagedList(VZ_Drive& drive, uint64_t number, NtDamageKind kind, uint64_t cluster,
                       uint64_t clusters);

// One error line for each record noted and not named yet. Finding a name
// moves the record window: called where the marked records are reported.
void NtReportDamagedRecords(VZ_Drive& drive);
