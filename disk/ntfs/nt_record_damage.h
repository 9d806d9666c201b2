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
    // An $ATTRIBUTE_LIST whose value cannot be read: it is left out.
    ListUnreadable,
    // An entry whose length (`clusters`) at byte `cluster` of the list is
    // below an entry's or reaches past the list: the entries from there on
    // are left out.
    ListEntryLength,
    // A deleted file's non-resident list, `cluster` of whose `clusters`
    // other files hold now or wrote again since it was deleted: what it
    // holds is theirs. It is left out, and only what the record itself
    // holds is read.
    ListOverwritten,
    // An entry that places one of the file's names in record `cluster`,
    // which holds no such name of this file (a free record, another file's,
    // the file's own, or none that can be read).
    ListEntryRecord,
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

// Notes that the attribute list of record `number` is left out, in whole or
// in part: its runs begin at cluster `cluster` of the list
// (ListNotFromStart), or end there of its `clusters` (ListEndsEarly), or as
// the other list kinds tell. A number not known (UINT64_MAX: a record of an
// older NTFS, which does not carry its own) notes nothing.
void NtNoteDamagedList(VZ_Drive& drive, uint64_t number, NtDamageKind kind, uint64_t cluster,
                       uint64_t clusters);

// Whether the attribute list of record `number` was noted as left out.
bool NtListLeftOut(const VZ_Drive& drive, uint32_t number);

// Whether the attribute list of record `number` was noted as overwritten.
bool NtListOverwritten(const VZ_Drive& drive, uint32_t number);

// Notes that the indexes of its folders gave the file of record `number`,
// whose attribute list was noted as left out, `count` names its record did
// not: the line of its list tells so.
void NtNoteNamesFromIndex(VZ_Drive& drive, uint32_t number, uint32_t count);

// Notes what the listing made of file record `number`, damaged as `what`
// tells (none: its name or its attribute list is), the kind, and the name
// it shows the file by when not its own.
void NtNoteDamagedFile(VZ_Drive& drive, uint32_t number, NtDamageKind kind, const NtFault& what,
                       const std::string& shownAs);

// One error line for each record noted and not named yet. Finding a name
// moves the record window: called where the marked records are reported.
void NtReportDamagedRecords(VZ_Drive& drive);
