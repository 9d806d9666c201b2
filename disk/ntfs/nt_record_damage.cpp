/*
 * Keeps on the drive a list of MFT records found damaged while listing, and turns each into one
 * error line. NtNoteDamagedList and NtNoteDamagedFile add notes, dropping repeats of a record and
 * kind and giving up quietly when memory runs out. NtListLeftOut, NtListOverwritten and
 * NtNoteNamesFromIndex look up or amend the notes of a record. NtReportDamagedRecords walks the
 * list, builds a line for each unnamed note from its kind, its fault and a name, marks it named
 * and reports it. Finding the name can add notes during that walk, and the walk reports them too.
 */
#include "disk/ntfs/nt_record_damage.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/ntfs/nt_fault_text.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"
#include "layout/le.h"

namespace {

using Note = VZ_Drive::NtDamagedRecord;

// A linear scan, so adding costs grow with the note count. A record can hold several notes of
// different kinds. For a repeat, the first note's values stay and the later ones are dropped.
void Add(VZ_Drive& drive, Note note) {
    auto& notes = drive.NtDamagedRecords;
    // One line per record and kind, however often the record is read.
    for (const Note& n : notes)
        if (n.number == note.number && n.kind == note.kind) return;
    notes.push_back(std::move(note));
}

// True for the six attribute-list kinds, the ones whose line ListLine builds and whose notes
// NtListLeftOut and NtNoteNamesFromIndex look for.
bool IsList(NtDamageKind kind) {
    switch (kind) {
        case NtDamageKind::ListNotFromStart:
        case NtDamageKind::ListEndsEarly:
        case NtDamageKind::ListUnreadable:
        case NtDamageKind::ListEntryLength:
        case NtDamageKind::ListEntryRecord:
        case NtDamageKind::ListOverwritten:
            return true;
        default:
            return false;
    }
}

// What is wrong, in the words the recovery's line uses too.
std::string WhatIsWrong(const VZ_Drive& drive, const Note& n) {
    // A fault that is set speaks for itself, ahead of any list note for the same record.
    if (n.fault) return NtFaultText(n.fault);
    // Whole, it has lost what its attribute list led to, or else its name.
    if (NtListLeftOut(drive, n.number)) return DiskText(378, "its attribute list is damaged.");
    return DiskText(371, "its file name is damaged.");
}

// What came of the file.
std::string WhatCameOfIt(const Note& n) {
    // NoData and every list kind fall through to the general text 376. The ByNumber kinds put
    // shownAs in place of %1.
    switch (NtDamageKind(n.kind)) {
        case NtDamageKind::NameFromIndex:
            return DiskText(372,
                            "It is listed by the name its folder gives it, and its data is read as "
                            "the record holds it.");
        case NtDamageKind::NameFromIndexNoData:
            return DiskText(373,
                            "It is listed by the name its folder gives it, and its data cannot be "
                            "found, so it cannot be recovered.");
        case NtDamageKind::ByNumber:
            return LangFill(DiskText(374,
                                     "It is listed as \"%1\", and its data is read as the record "
                                     "holds it."),
                            {n.shownAs});
        case NtDamageKind::ByNumberNoData:
            return LangFill(DiskText(375,
                                     "It is listed as \"%1\", and its data cannot be found, so it "
                                     "cannot be recovered."),
                            {n.shownAs});
        case NtDamageKind::NoData:
        case NtDamageKind::ListNotFromStart:
        case NtDamageKind::ListEndsEarly:
        case NtDamageKind::ListUnreadable:
        case NtDamageKind::ListEntryLength:
        case NtDamageKind::ListEntryRecord:
        case NtDamageKind::ListOverwritten:
            break;
    }
    return DiskText(376, "It is listed, but its data cannot be found, so it cannot be recovered.");
}

// The line of a damaged attribute list of record `record` (as a line names it).
std::string ListLine(const Note& n, const std::string& record) {
    // value and clusters mean something different for each kind. ListNotFromStart uses value as a
    // cluster of the list; ListEndsEarly uses clusters read and total clusters; ListEntryLength
    // uses byte offset and length; ListOverwritten uses overwritten and total clusters;
    // ListEntryRecord uses a record number. Kinds that are not lists give "".
    switch (NtDamageKind(n.kind)) {
        case NtDamageKind::ListNotFromStart:
            return LangFill(DiskText(360,
                                     "MFT record %1 is damaged: the runs of its attribute list "
                                     "begin at cluster %2 of the list, not at its start. The list "
                                     "is left out: what the record itself holds is read, and what "
                                     "the list would lead to in other records is not."),
                            {record, std::to_string(n.value)});
        case NtDamageKind::ListEndsEarly:
            return LangFill(DiskText(377,
                                     "MFT record %1 is damaged: the runs of its attribute list end "
                                     "after %2 of the list's %3 clusters. The list is left out: "
                                     "what the record itself holds is read, and what the list "
                                     "would lead to in other records is not."),
                            {record, std::to_string(n.value), std::to_string(n.clusters)});
        case NtDamageKind::ListUnreadable:
            return LangFill(DiskText(530,
                                     "MFT record %1 is damaged: its attribute list cannot be read. "
                                     "What the record itself holds is read, and what the list "
                                     "would lead to in other records is not."),
                            {record});
        case NtDamageKind::ListEntryLength:
            // Below the fixed fields of an entry, or past the list's end.
            return LangFill(
                n.clusters < sizeof(layout::AttrListEntryLayout)
                    ? DiskText(531,
                               "MFT record %1 is damaged: the entry at byte %2 of its attribute "
                               "list gives a length of %3 bytes, which no entry has. The entries "
                               "from there on are left out: what the record itself holds and what "
                               "the entries before lead to is read, and what the rest would lead "
                               "to is not.")
                    : DiskText(532,
                               "MFT record %1 is damaged: the entry at byte %2 of its attribute "
                               "list gives a length of %3 bytes, which reaches past the end of "
                               "the list. The entries from there on are left out: what the record "
                               "itself holds and what the entries before lead to is read, and "
                               "what the rest would lead to is not."),
                {record, std::to_string(n.value), std::to_string(n.clusters)});
        case NtDamageKind::ListOverwritten:
            return LangFill(DiskText(709,
                                     "MFT record %1: its attribute list was overwritten after the "
                                     "file was deleted: %2 of the list's %3 clusters belong to "
                                     "other files now or were written again for them. The list "
                                     "is left out: what the record itself holds is read, and "
                                     "what the list would lead to in other records is not."),
                            {record, std::to_string(n.value), std::to_string(n.clusters)});
        case NtDamageKind::ListEntryRecord:
            return LangFill(DiskText(533,
                                     "MFT record %1 is damaged: its attribute list places one of "
                                     "its names in record %2, where it cannot be read."),
                            {record, std::to_string(n.value)});
        default:
            break;
    }
    return "";
}

// The name comes from the note for the index kinds, stays empty for the ByNumber kinds, and is
// otherwise read through NtFirstNameOf, which moves the record window. For example, record 40
// named a.txt is shown as "40 (a.txt)".
std::string LineOf(VZ_Drive& drive, const Note& n) {
    const NtDamageKind kind = NtDamageKind(n.kind);
    const bool byIndex =
        kind == NtDamageKind::NameFromIndex || kind == NtDamageKind::NameFromIndexNoData;
    const bool byNumber = kind == NtDamageKind::ByNumber || kind == NtDamageKind::ByNumberNoData;
    const std::string name = byIndex ? n.shownAs : byNumber ? "" : NtFirstNameOf(drive, n.number);
    const std::string record = NtRecordInLine(n.number, name);
    // A list kind always takes the list line. The count of names from indexes is added only when
    // it is not zero.
    if (IsList(kind)) {
        std::string line = ListLine(n, record);
        // Its names beyond those its record gives are its folders'.
        if (n.namesFromIndex)
            line += " " + LangFill(DiskText(534,
                                            "Its folders' indexes give it %1 more name(s), and it "
                                            "is listed by those too."),
                                   {std::to_string(n.namesFromIndex)});
        return line;
    }
    // A record whose $DATA attributes the search refuses is whole: it is
    // not called damaged.
    if (n.fault.kind == NtFaultKind::TooManyData)
        return LangFill(DiskText(484,
                                 "MFT record %1 has %2 data attributes, more than the %3 that are "
                                 "searched for a file's data. %4"),
                        {record, std::to_string(n.fault.streams.count),
                         std::to_string(n.fault.streams.room), WhatCameOfIt(n)});
    // A whole record whose list another file's data took is not damaged.
    if (!n.fault && NtListOverwritten(drive, n.number))
        return LangFill(DiskText(712,
                                 "MFT record %1: its attribute list was overwritten after the file "
                                 "was deleted. %2"),
                        {record, WhatCameOfIt(n)});
    // Every other note is a damaged record: what is wrong, then what came of its file.
    return LangFill(DiskText(361, "MFT record %1 is damaged: %2 %3"),
                    {record, WhatIsWrong(drive, n), WhatCameOfIt(n)});
}

}  // namespace

// The header must fit in size and carry the "FILE" signature before the sequence field is read; a
// null or short buffer gives 0.
uint16_t NtRecordSequence(const uint8_t* record, size_t size) {
    if (!record || size < sizeof(layout::MftRecordLayout) ||
        layout::Le32(record) != layout::kMftSignature)
        return 0;
    return layout::Le16(record + offsetof(layout::MftRecordLayout, sequence));
}

void NtNoteDamagedList(VZ_Drive& drive, uint64_t number, NtDamageKind kind, uint64_t cluster,
                       uint64_t clusters) {
    // Notes keep 32-bit numbers, so any larger number, UINT64_MAX among them, is dropped here.
    if (number > UINT32_MAX) return;
    Note n;
    n.number = uint32_t(number);
    n.kind = uint8_t(kind);
    n.value = cluster;
    n.clusters = clusters;
    try {
        Add(drive, std::move(n));
    } catch (const std::bad_alloc&) {
        // The list is still left out; only its line is lost.
    }
}

// Any list kind counts, including ListOverwritten and ListEntryRecord.
bool NtListLeftOut(const VZ_Drive& drive, uint32_t number) {
    for (const Note& n : drive.NtDamagedRecords)
        if (n.number == number && IsList(NtDamageKind(n.kind))) return true;
    return false;
}

bool NtListOverwritten(const VZ_Drive& drive, uint32_t number) {
    for (const Note& n : drive.NtDamagedRecords)
        if (n.number == number && NtDamageKind(n.kind) == NtDamageKind::ListOverwritten)
            return true;
    return false;
}

// Only the first list note of the record takes the count, and a later call replaces it. A record
// with no list note keeps nothing.
void NtNoteNamesFromIndex(VZ_Drive& drive, uint32_t number, uint32_t count) {
    // Told once, in the first line of the record's list.
    for (Note& n : drive.NtDamagedRecords)
        if (n.number == number && IsList(NtDamageKind(n.kind))) {
            n.namesFromIndex = count;
            return;
        }
}

void NtNoteDamagedFile(VZ_Drive& drive, uint32_t number, NtDamageKind kind, const NtFault& what,
                       const std::string& shownAs) {
    Note n;
    n.number = number;
    n.kind = uint8_t(kind);
    n.fault = what;
    try {
        // Copying the name can throw bad_alloc, so it sits inside the try.
        n.shownAs = shownAs;
        Add(drive, std::move(n));
    } catch (const std::bad_alloc&) {
        // The row stands; only its line is lost.
    }
}

void NtReportDamagedRecords(VZ_Drive& drive) {
    // The loop goes by index and copies the note, because LineOf can add notes and the vector may
    // then reallocate. size() is read again on each turn, so notes added this way are reported in
    // the same call. named is set only after the line is built, so a bad_alloc while building it
    // leaves the note for the next call.
    try {
        // Finding a name may note more records (a list met on the way): they
        // are found in turn, each named once, so this ends.
        for (size_t i = 0; i < drive.NtDamagedRecords.size(); ++i) {
            if (drive.NtDamagedRecords[i].named) continue;
            const Note note = drive.NtDamagedRecords[i];
            const std::string line = LineOf(drive, note);
            drive.NtDamagedRecords[i].named = true;
            ReportError(&drive, line.c_str());
        }
    } catch (const std::bad_alloc&) {
        // The lines not given wait for the next call.
    }
}
