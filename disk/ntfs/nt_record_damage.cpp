#include "disk/ntfs/nt_record_damage.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"
#include "layout/le.h"

using layout::MftRecordFault;

namespace {

using Note = VZ_Drive::NtDamagedRecord;

void Add(VZ_Drive& drive, Note note) {
    auto& notes = drive.NtDamagedRecords;
    // One line per record and kind, however often the record is read.
    for (const Note& n : notes)
        if (n.number == note.number && n.kind == note.kind) return;
    notes.push_back(std::move(note));
}

bool IsList(NtDamageKind kind) {
    return kind == NtDamageKind::ListNotFromStart || kind == NtDamageKind::ListEndsEarly;
}

std::string Hex(uint64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + out;
}

// What is wrong, in the user's words.
std::string WhatIsWrong(const VZ_Drive& drive, const Note& n) {
    const int32_t size = drive.MftRecordSize;
    const std::string at = Hex(n.at), value = std::to_string(n.value);
    switch (MftRecordFault(n.fault)) {
        case MftRecordFault::UpdateSequence:
            return LangFill(DiskText(362,
                                     "its update sequence, %1 entries at byte %2, does not fit "
                                     "in the record."),
                            {value, at});
        case MftRecordFault::BytesInUse:
            return LangFill(DiskText(363,
                                     "its header gives %1 bytes in use, which is not possible "
                                     "for a record of %2 bytes."),
                            {value, std::to_string(size)});
        case MftRecordFault::FirstAttribute:
            return LangFill(DiskText(364,
                                     "its header puts its first attribute at byte %1, where no "
                                     "attribute can begin."),
                            {Hex(n.value)});
        case MftRecordFault::AttributeLength:
            return LangFill(DiskText(365,
                                     "its attribute at byte %1 gives a length of %2 bytes, which "
                                     "no attribute has."),
                            {at, value});
        case MftRecordFault::AttributePastEnd:
            return LangFill(
                DiskText(366, "its attribute at byte %1 reaches past the %2 bytes in use."),
                {at, value});
        case MftRecordFault::AttributeName:
            return LangFill(
                DiskText(367, "the name of its attribute at byte %1 lies outside the attribute."),
                {at});
        case MftRecordFault::AttributeValue:
            return LangFill(
                DiskText(368, "the value of its attribute at byte %1 lies outside the attribute."),
                {at});
        case MftRecordFault::NameNotResident:
            return LangFill(DiskText(369,
                                     "its file name at byte %1 is marked as kept outside the "
                                     "record, which a name never is."),
                            {at});
        case MftRecordFault::EarlyEnd:
            return LangFill(
                DiskText(370, "its attributes end at byte %1, short of the %2 bytes in use."),
                {at, value});
        case MftRecordFault::None:
            break;
    }
    // Whole, it has lost what its attribute list led to, or else its name.
    if (NtListLeftOut(drive, n.number)) return DiskText(378, "its attribute list is damaged.");
    return DiskText(371, "its file name is damaged.");
}

// What came of the file.
std::string WhatCameOfIt(const Note& n) {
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
            break;
    }
    return DiskText(376, "It is listed, but its data cannot be found, so it cannot be recovered.");
}

std::string LineOf(VZ_Drive& drive, const Note& n) {
    const NtDamageKind kind = NtDamageKind(n.kind);
    const bool byIndex =
        kind == NtDamageKind::NameFromIndex || kind == NtDamageKind::NameFromIndexNoData;
    const bool byNumber = kind == NtDamageKind::ByNumber || kind == NtDamageKind::ByNumberNoData;
    const std::string name = byIndex ? n.shownAs : byNumber ? "" : NtFirstNameOf(drive, n.number);
    const std::string record = NtRecordInLine(n.number, name);
    if (kind == NtDamageKind::ListNotFromStart)
        return LangFill(DiskText(360,
                                 "MFT record %1 is damaged: the runs of its attribute list begin "
                                 "at cluster %2 of the list, not at its start. The list is left "
                                 "out: what the record itself holds is read, and what the list "
                                 "would lead to in other records is not."),
                        {record, std::to_string(n.value)});
    if (kind == NtDamageKind::ListEndsEarly)
        return LangFill(DiskText(377,
                                 "MFT record %1 is damaged: the runs of its attribute list end "
                                 "after %2 of the list's %3 clusters. The list is left out: what "
                                 "the record itself holds is read, and what the list would lead "
                                 "to in other records is not."),
                        {record, std::to_string(n.value), std::to_string(n.clusters)});
    return LangFill(DiskText(361, "MFT record %1 is damaged: %2 %3"),
                    {record, WhatIsWrong(drive, n), WhatCameOfIt(n)});
}

}  // namespace

uint16_t NtRecordSequence(const uint8_t* record, size_t size) {
    if (!record || size < sizeof(layout::MftRecordLayout) ||
        layout::Le32(record) != layout::kMftSignature)
        return 0;
    return layout::Le16(record + offsetof(layout::MftRecordLayout, sequence));
}

void NtNoteDamagedList(VZ_Drive& drive, uint64_t number, NtDamageKind kind, uint64_t cluster,
                       uint64_t clusters) {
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

bool NtListLeftOut(const VZ_Drive& drive, uint32_t number) {
    for (const Note& n : drive.NtDamagedRecords)
        if (n.number == number && IsList(NtDamageKind(n.kind))) return true;
    return false;
}

void NtNoteDamagedFile(VZ_Drive& drive, uint32_t number, NtDamageKind kind,
                       const layout::MftRecordDiagnosis& what, const std::string& shownAs) {
    Note n;
    n.number = number;
    n.kind = uint8_t(kind);
    n.fault = uint8_t(what.fault);
    n.at = what.at;
    n.value = what.value;
    try {
        n.shownAs = shownAs;
        Add(drive, std::move(n));
    } catch (const std::bad_alloc&) {
        // The row stands; only its line is lost.
    }
}

void NtReportDamagedRecords(VZ_Drive& drive) {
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
