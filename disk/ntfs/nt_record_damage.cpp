#include "disk/ntfs/nt_record_damage.h"

#include <new>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"

namespace {

using Note = VZ_Drive::NtDamagedRecord;

void Add(VZ_Drive& drive, Note note) {
    auto& notes = drive.NtDamagedRecords;
    // One line per record and kind, however often the record is read.
    for (const Note& n : notes)
        if (n.number == note.number && n.kind == note.kind) return;
    notes.push_back(std::move(note));
}

std::string LineOf(VZ_Drive& drive, const Note& n) {
    const std::string record = NtRecordInLine(n.number, NtFirstNameOf(drive, n.number));
    if (NtDamageKind(n.kind) == NtDamageKind::ListNotFromStart)
        return LangFill(DiskText(360,
                                 "MFT record %1 is damaged: the runs of its attribute list begin "
                                 "at cluster %2 of the list, not at its start. The list is left "
                                 "out: what the record itself holds is read, and what the list "
                                 "would lead to in other records is not."),
                        {record, std::to_string(n.value)});
    return LangFill(DiskText(377,
                             "MFT record %1 is damaged: the runs of its attribute list end after "
                             "%2 of the list's %3 clusters. The list is left out: what the record "
                             "itself holds is read, and what the list would lead to in other "
                             "records is not."),
                    {record, std::to_string(n.value), std::to_string(n.clusters)});
}

}  // namespace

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
