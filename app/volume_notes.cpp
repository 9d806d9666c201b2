// What a volume could not tell of the files a recovery met, said in the
// message list once per recovery, naming the volume. The disk layer notes
// it on each file's outcome (disk/source/volume_note.h); every road that
// reads a file for the user (Recover, Open, the preview, the recovery of a
// scan's finds) hands that outcome here, so that a note has one way to
// the list however many kinds of note there are.
#include <string>

#include "app/main_form.h"
#include "app/node_records.h"
#include "app/recovery_outcome.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/source_open.h"

void TForm1::SayVolumeNotes(const RecoverOutcome& outcome, const TreeNodeData* record,
                            const TTreeNode* near) {
    if (outcome.VolumeNotes == 0 || record == nullptr) return;
    // A line the list held before it was emptied is not in it any more: only
    // a row that still stands where it was added, with the same words, counts.
    const int rows = sListView1->Items->Count;
    std::erase_if(SaidVolumeNotes, [&](const SaidVolumeNote& said) {
        return said.row >= rows || sListView1->Items->Item[said.row]->Caption != " " + said.line;
    });
    const std::string volume = VolumePlaceOf(*record, near);
    for (VolumeNote note : kVolumeNotes) {
        if (!outcome.Noted(note)) continue;
        const AnsiString line = VolumeNoteLine(note, volume);
        bool held = false;
        for (const SaidVolumeNote& said : SaidVolumeNotes) held = held || said.line == line;
        if (held) continue;
        AddLogError(line);
        SaidVolumeNotes.push_back({line, static_cast<int>(LastMessageIndex)});
    }
}

std::string TForm1::VolumePlaceOf(const TreeNodeData& record, const TTreeNode* near) const {
    auto isDrive = [&](const TTreeNode* node) {
        const TreeNodeData* r = NodeRecord(node);
        return r != nullptr && r->ItemType == ITEM_TYPE_SOURCE &&
               SameSource(r->Source, record.Source);
    };
    // A row of the file list lies below its drive's node; a search hit may
    // come from any drive, whose node is looked for in the whole tree.
    const TTreeNode* drive = nullptr;
    for (const TTreeNode* node = near; node != nullptr && drive == nullptr; node = node->Parent)
        if (isDrive(node)) drive = node;
    for (const TTreeNode* node = trDrives->Items->GetFirstNode();
         node != nullptr && drive == nullptr; node = node->GetNext())
        if (isDrive(node)) drive = node;
    if (drive == nullptr) return OpenStringOf(record.Source);
    // A drive's place is its root folder's, which ends with the separator; a
    // logical drive's caption ends with a blank, no part of its name.
    std::string place = FolderPlaceOf(drive);
    if (!place.empty() && place.back() == '/') place.pop_back();
    while (!place.empty() && place.back() == ' ') place.pop_back();
    return place;
}
