/*
 * Turns the outcome of recovering a file, a folder or a volume into the localised words that end
 * its message line, and sums up a whole recovery in one line. OutcomeLineEnd is the hub. For a
 * failed file it picks one cause by a fixed order of checks. For a written file it returns a bare
 * OK, or it joins each note that applies with a space through Append. OutcomeWarning and
 * OutcomeFailure reuse its words, so that a caption and the line say the same. Each note helper in
 * the unnamed namespace reads only the fields it is given and chooses between two wordings.
 */
#include "app/recovery_outcome.h"

#include <string>

#include "core/tavro/strings/msgbox.h"
#include "core/tavro/text/lang.h"
#include "disk/ntfs/nt_fault_text.h"

namespace {

// Unsigned counts and byte offsets are printed in plain decimal with no grouping, so a
// 1048576-byte file reads as 1048576.
std::string Number(uint64_t n) { return std::to_string(n); }

// Gives the clause that follows the colon of the cut-short note. None yields an empty string, but
// OutcomeLineEnd only calls here when the cut is not None.
std::string CutReason(RecoverCut cut) {
    switch (cut) {
        case RecoverCut::ChainEnds:
            return g(204, "its cluster chain ends there.");
        case RecoverCut::NoFreeClusters:
            return g(205, "no more free clusters follow it on the volume.");
        case RecoverCut::PastVolumeEnd:
            return g(206, "the rest of it would lie past the end of the volume.");
        case RecoverCut::RunsEnd:
            return g(207, "its data runs end there.");
        case RecoverCut::SourceEnds:
            return g(208, "the disk or image ends there.");
        case RecoverCut::None:
            break;
    }
    return "";
}

// Puts a single space between notes and none before the first, so the notes of one line read as
// consecutive sentences.
void Append(std::string& text, const std::string& part) {
    if (!text.empty()) text += " ";
    text += part;
}

// Kept apart from Number because the recorded initialised size is signed: a negative value prints
// with its minus sign instead of wrapping to a huge unsigned number.
std::string Signed(int64_t n) { return std::to_string(n); }

// What the record gave of an NTFS file's initialised size, when it could not be so.
std::string InitializedNote(const NtRecordOutcome& nt) {
    // %2 appears twice in the text, so the data size is passed once and fills both places.
    return LangFill(g(383,
                      "Its record gives it %1 initialised bytes beside %2 bytes of data, which "
                      "cannot both be so: all %2 bytes of data are taken."),
                    {Signed(nt.recordedInitialized), Number(nt.dataSize)});
}

// A record of an NTFS file read torn: which, and the sector that was not
// written with the rest of it, counted in bytes of the record.
std::string TornNote(const NtRecordOutcome& nt) {
    // tornStride counts the record's 512-byte sectors from 1, so a stride of 3 gives bytes 1024 to
    // 1535 of the record. A stride of 0 means no tear, and the callers only come here when it is
    // nonzero.
    const uint64_t first = uint64_t(nt.tornStride - 1) * 512, last = first + 511;
    // A record with no number is named by its byte position on the volume instead.
    if (nt.tornRecord == NtRecordOutcome::kNoNumber)
        return LangFill(g(501,
                          "Kept, but the record at byte %1 of the volume, which holds it, is torn: "
                          "its sector at bytes %2 to %3 was not written with the rest of it, so "
                          "what that sector holds may not be the file's own."),
                        {Number(nt.position), Number(first), Number(last)});
    return LangFill(g(500,
                      "Kept, but record %1, which holds it, is torn: its sector at bytes %2 to %3 "
                      "was not written with the rest of it, so what that sector holds may not be "
                      "the file's own."),
                    {Number(nt.tornRecord), Number(first), Number(last)});
}

// The same, told after the words of a file that failed: the tear may be
// what failed it.
std::string TornFailedNote(const NtRecordOutcome& nt) {
    // Uses the same sector arithmetic as TornNote. Only the wording differs, because this text
    // follows a failure rather than opening with "Kept".
    const uint64_t first = uint64_t(nt.tornStride - 1) * 512, last = first + 511;
    if (nt.tornRecord == NtRecordOutcome::kNoNumber)
        return LangFill(g(621,
                          "The record at byte %1 of the volume, which holds it, is torn: its "
                          "sector at bytes %2 to %3 was not written with the rest of it, so what "
                          "that sector holds may not be the file's own."),
                        {Number(nt.position), Number(first), Number(last)});
    return LangFill(g(620,
                      "Record %1, which holds it, is torn: its sector at bytes %2 to %3 was not "
                      "written with the rest of it, so what that sector holds may not be the "
                      "file's own."),
                    {Number(nt.tornRecord), Number(first), Number(last)});
}

// A field of an NTFS file's record that is wrong, passed over where all the
// read needs agrees: which record, the field, and what was taken instead.
std::string SparedNote(const NtRecordOutcome& nt) {
    // The first text names what is wrong in the field and the second what was used in its place.
    // Both fill the message after its colon, in that order.
    const std::string what = NtFaultText(nt.spared), taken = NtSparedText(nt.spared);
    // Reads nt.record, whereas the torn notes read nt.tornRecord.
    if (nt.record == NtRecordOutcome::kNoNumber)
        return LangFill(g(503,
                          "Kept, but the record at byte %1 of the volume, which holds it, is "
                          "damaged: %2 %3"),
                        {Number(nt.position), what, taken});
    return LangFill(g(502, "Kept, but record %1, which holds it, is damaged: %2 %3"),
                    {Number(nt.record), what, taken});
}

// What a file's line says of the notes of its volume that left it judged
// in part, or not at all.
std::string VolumeNoteWords(const RecoverOutcome& outcome) {
    // Only these two notes change the words. With both set, neither check could be made, so the
    // text says the file was not checked at all.
    const bool bitmap = outcome.Noted(VolumeNote::BitmapUnreadable);
    const bool claims = outcome.Noted(VolumeNote::ClaimsUnknown);
    if (bitmap && claims)
        return g(714,
                 "Kept, but it was not checked for clusters that other files hold now, as neither "
                 "its volume's bitmap can be read nor the clusters its records claim be gathered: "
                 "it may hold their data.");
    if (bitmap)
        return g(680,
                 "Kept, but its volume's bitmap cannot be read, so it was checked only against the "
                 "clusters that other records claim: it may hold the data of a file whose record "
                 "cannot be read.");
    if (claims)
        return g(713,
                 "Kept, but the clusters that its volume's records claim cannot be gathered, so it "
                 "was checked only against the volume's bitmap: it may hold the data of a file "
                 "written and deleted after it.");
    // Reached when VolumeNotes holds neither of these two notes.
    return "";
}

// A deleted NTFS file some of whose clusters were written again since for
// another file: how many, which bytes, for whom.
std::string RewrittenNote(const RecoverOutcome& outcome) {
    // toEnd picks the open-ended wording, which runs from the first affected byte to the file's
    // end. Otherwise the note gives the first and last affected bytes. The total is the file's own
    // cluster count, so it reads as, say, 3 of its 10 clusters.
    const RecoverOutcome::Claimed& c = outcome.Rewritten;
    if (c.toEnd)
        return LangFill(g(703,
                          "Kept, but %1 of its %2 clusters were written again for %3 after it was "
                          "deleted, so from byte %4 on it may hold data that is not its own."),
                        {Number(c.clusters), Number(outcome.OwnClusters), c.by, Number(c.first)});
    return LangFill(
        g(704,
          "Kept, but %1 of its %2 clusters were written again for %3 after it was "
          "deleted, so its bytes %4 to %5 may hold data that is not its own."),
        {Number(c.clusters), Number(outcome.OwnClusters), c.by, Number(c.first), Number(c.last)});
}

// ... claimed by another deleted file too, of which it cannot be told
// which was written there last.
std::string SharedNote(const RecoverOutcome& outcome) {
    // Same layout as RewrittenNote, but read from Shared: the other deleted file fills %3, and
    // toEnd again picks "from byte on" over a byte range.
    const RecoverOutcome::Claimed& c = outcome.Shared;
    if (c.toEnd)
        return LangFill(g(705,
                          "Kept, but %1 of its %2 clusters are also claimed by %3, and which of "
                          "the two was written there last cannot be told, so from byte %4 on it "
                          "may hold data that is not its own."),
                        {Number(c.clusters), Number(outcome.OwnClusters), c.by, Number(c.first)});
    return LangFill(
        g(706,
          "Kept, but %1 of its %2 clusters are also claimed by %3, and which of the "
          "two was written there last cannot be told, so its bytes %4 to %5 may hold "
          "data that is not its own."),
        {Number(c.clusters), Number(outcome.OwnClusters), c.by, Number(c.first), Number(c.last)});
}

// A live NTFS file whose runs lead into clusters another live file holds.
std::string CrossedNote(const RecoverOutcome::Claimed& c) {
    // Takes only the Claimed part, because the live-file note gives no cluster counts, only who
    // holds the clusters and which bytes.
    if (c.toEnd)
        return LangFill(g(707,
                          "Kept, but its data runs lead into clusters that %1 holds from byte %2 "
                          "on, so from there it may hold data that is not its own."),
                        {c.by, Number(c.first)});
    return LangFill(g(708,
                      "Kept, but its data runs lead into clusters that %1 holds at its bytes %2 "
                      "to %3, so those may hold data that is not its own."),
                    {c.by, Number(c.first), Number(c.last)});
}

// A file that failed, one of whose records was read torn: why it failed,
// then the tear.
AnsiString FailedTornLineEnd(const RecoverOutcome& outcome) {
    // Works on a copy with the tear cleared, so that OutcomeLineEnd falls through to the real
    // cause. If tornStride were left set, the call would come straight back here and never end.
    RecoverOutcome failure = outcome;
    failure.Ntfs.tornStride = 0;
    const std::string failed = OutcomeLineEnd(failure, false).c_str();
    return (failed + " " + TornFailedNote(outcome.Ntfs)).c_str();
}

}  // namespace

AnsiString OutcomeLineEnd(const RecoverOutcome& outcome, bool written) {
    // A torn record on a failed file is handled first, so the tear is told after whatever cause
    // the checks below find.
    if (!written && outcome.Ntfs.tornStride) return FailedTornLineEnd(outcome);
    if (!written) {
        // The checks run from the most specific cause to the plainest, and the first that holds
        // wins. For example, an overwritten file with rewritten clusters never reaches the
        // taken-cluster text below, though TakenClusters still picks between this branch's two
        // texts.
        if (outcome.Overwritten && outcome.Rewritten.clusters)
            return LangFill(outcome.TakenClusters
                                ? g(701,
                                    "Failed: its clusters belong to other files now or were "
                                    "written again for %1 after it was deleted, so its data was "
                                    "overwritten.")
                                : g(700,
                                    "Failed: its clusters were written again for %1 after it was "
                                    "deleted, so its data was overwritten."),
                            {outcome.Rewritten.by})
                .c_str();
        if (outcome.Overwritten && outcome.TakenClusters)
            return g(600,
                     "Failed: its clusters belong to other files now, so its data was "
                     "overwritten.")
                .c_str();
        if (outcome.Overwritten)
            return g(201,
                     "Failed: its first cluster belongs to another file now, so its data was "
                     "overwritten.")
                .c_str();
        // Comes after the overwrite checks, so a file judged overwritten is reported that way even
        // if its first cluster also lies outside the volume.
        if (outcome.FirstOutside)
            return LangFill(g(330,
                              "Failed: its first cluster %1 lies outside the volume's clusters 2 "
                              "to %2."),
                            {Number(outcome.OutsideCluster), Number(outcome.LastCluster)})
                .c_str();
        if (outcome.NothingHeld())
            return g(251,
                     "Failed: the disk or image ends before it, so none of its bytes can be read.")
                .c_str();
        // A fault the NTFS record reports is worded by the disk layer. Only when nothing above
        // matches does the bare failure text remain, and OutcomeFailure treats that text as naming
        // no cause.
        if (outcome.Ntfs.fault) return NtRecordFailedText(outcome.Ntfs).c_str();
        return g(89, "Failed.").c_str();
    }
    // A whole file gets OK, plus the initialised-size note when the record's numbers contradict
    // each other. It returns here, so no later note is added even if its field is set.
    if (outcome.Whole()) {
        if (!outcome.Ntfs.initializedDamaged) return g(90, "OK.").c_str();
        return (g(90, "OK.") + " " + InitializedNote(outcome.Ntfs)).c_str();
    }
    std::string text;
    // Each note below is tested on its own, so several can hold at once, and they appear in this
    // order. The unreadable note, when present, always comes first.
    if (outcome.Unreadable)
        text = LangFill(
            g(202,
              "Kept with unreadable parts: %1 bytes of its %2 bytes could not be read "
              "and are written as zeros, the first at byte %3."),
            {Number(outcome.Unreadable), Number(outcome.Size), Number(outcome.FirstUnreadable)});
    // When Written is below Size, SourceEnds goes to the general note below instead, with the
    // source-end clause from CutReason.
    if (outcome.Cut == RecoverCut::SourceEnds && outcome.Written >= outcome.Size) {
        // A scan's find that the scan itself ended where the source ends:
        // everything it lists was written, but the file may go on past it.
        Append(text, LangFill(g(250,
                                "Kept, but cut short at %1 bytes: the disk or image ends there, "
                                "where the scan ended the file, and its whole size is not known."),
                              {Number(outcome.Written)}));
    } else if (outcome.Cut != RecoverCut::None) {
        // Fills the written and whole byte counts, for example 4096 of 10000, then the clause
        // CutReason gives for the cut.
        Append(text,
               LangFill(g(203, "Kept, but cut short at %1 bytes of its %2 bytes: %3"),
                        {Number(outcome.Written), Number(outcome.Size), CutReason(outcome.Cut)}));
    }
    if (outcome.PassedInUse)
        Append(text,
               LangFill(g(252,
                          "Kept, but pieced together around %1 cluster(s) in use by other files: "
                          "from byte %2 on it may hold data that is not its own."),
                        {Number(outcome.PassedInUse), Number(outcome.FirstGap)}));
    // TakenToEnd picks the open-ended "from byte on" wording. Otherwise the note gives the byte
    // range from FirstTaken to LastTaken.
    if (outcome.TakenClusters && outcome.TakenToEnd)
        Append(text, LangFill(g(601,
                                "Kept, but %1 of its %2 clusters belong to other files now, so "
                                "from byte %3 on it may hold data that is not its own."),
                              {Number(outcome.TakenClusters), Number(outcome.OwnClusters),
                               Number(outcome.FirstTaken)}));
    else if (outcome.TakenClusters)
        Append(text, LangFill(g(702,
                                "Kept, but %1 of its %2 clusters belong to other files now, so "
                                "its bytes %3 to %4 may hold data that is not its own."),
                              {Number(outcome.TakenClusters), Number(outcome.OwnClusters),
                               Number(outcome.FirstTaken), Number(outcome.LastTaken)}));
    // These three notes are gated by their cluster counts, so a Claimed with zero clusters adds
    // nothing, whatever its other fields hold.
    if (outcome.Rewritten.clusters) Append(text, RewrittenNote(outcome));
    if (outcome.Shared.clusters) Append(text, SharedNote(outcome));
    if (outcome.Crossed.clusters) Append(text, CrossedNote(outcome.Crossed));
    // VolumeNotes is tested as a whole; VolumeNoteWords sorts out which of its notes are set.
    if (outcome.VolumeNotes) Append(text, VolumeNoteWords(outcome));
    if (outcome.Unlinked)
        Append(
            text,
            LangFill(g(332,
                       "Kept, but its cluster chain is broken: the table marks %1 of its clusters "
                       "free or does not link them to it, so from byte %2 on it may hold data "
                       "that is not its own."),
                     {Number(outcome.Unlinked), Number(outcome.FirstUnlinked)}));
    // A joined chain names the other file when its name is known, and falls back to the unnamed
    // wording when JoinedWith is empty.
    if (outcome.Joined && !outcome.JoinedWith.empty())
        Append(text, LangFill(g(440,
                                "Kept, but its cluster chain joins that of %1 from byte %2 on, so "
                                "from there it may hold data that is not its own."),
                              {outcome.JoinedWith, Number(outcome.FirstJoined)}));
    else if (outcome.Joined)
        Append(text, LangFill(g(441,
                                "Kept, but its cluster chain joins another cluster chain from byte "
                                "%1 on, so from there it may hold data that is not its own."),
                              {Number(outcome.FirstJoined)}));
    // Both the recorded size and the allocation are given, and the allocation fills %2 twice.
    if (outcome.Ntfs.OverAllocated())
        Append(text,
               LangFill(g(382,
                          "Kept, but its record gives it %1 bytes, more than the %2 bytes "
                          "allocated to it: the %2 bytes of the allocation are written, and "
                          "their end may hold bytes that are not its own."),
                        {Number(outcome.Ntfs.recordedSize), Number(outcome.Ntfs.allocatedSize)}));
    // The NTFS record notes close the line after all the cluster notes, with the tear last.
    if (outcome.Ntfs.initializedDamaged) Append(text, InitializedNote(outcome.Ntfs));
    if (outcome.Ntfs.spared) Append(text, SparedNote(outcome.Ntfs));
    if (outcome.Ntfs.tornStride) Append(text, TornNote(outcome.Ntfs));
    return text.c_str();
}

// A whole file gives an empty string, so a caption shows nothing. Any other file gets the exact
// text its written line carries.
AnsiString OutcomeWarning(const RecoverOutcome& outcome) {
    if (outcome.Whole()) return AnsiString();
    return OutcomeLineEnd(outcome, true);
}

// The comparison uses the same lookup as OutcomeLineEnd's final fallback. A bare failure with no
// known cause therefore gives an empty string, and any named cause is passed on.
AnsiString OutcomeFailure(const RecoverOutcome& outcome) {
    AnsiString words = OutcomeLineEnd(outcome, false);
    if (words.str() == g(89, "Failed.")) return AnsiString();
    return words;
}

// Any value other than the two handled notes returns an empty string.
AnsiString VolumeNoteLine(VolumeNote note, const std::string& volume) {
    switch (note) {
        case VolumeNote::BitmapUnreadable:
            return LangFill(g(604,
                              "The bitmap of the volume %1 ($Bitmap, MFT record 6) cannot be read, "
                              "so a cluster that a file holds now is told of its deleted files "
                              "only where that file's record claims it: a deleted file may hold "
                              "the data of a file whose record cannot be read."),
                            {volume})
                .c_str();
        case VolumeNote::ClaimsUnknown:
            return LangFill(g(710,
                              "The clusters that the records of the volume %1 claim cannot be "
                              "gathered, so a cluster that a file written and deleted after one of "
                              "its deleted files took, and that is free again, cannot be told: a "
                              "deleted file may hold such data."),
                            {volume})
                .c_str();
    }
    return AnsiString();
}

// Zero bytes gets a text with no count, since nothing was written to delete or keep. Otherwise
// `deleted` chooses between the deleted and kept wordings around the same count.
AnsiString StoppedLineEnd(uint64_t partialBytes, bool deleted) {
    if (partialBytes == 0)
        return g(444, "Not written: the recovery was stopped before any of it was written.")
            .c_str();
    if (deleted)
        return LangFill(g(442,
                          "Not written: the recovery was stopped while it was being written, "
                          "and the %1 bytes written of it were deleted."),
                        {Number(partialBytes)})
            .c_str();
    return LangFill(g(443,
                      "Not written: the recovery was stopped while it was being written; the %1 "
                      "bytes written of it are kept, as Core.Recovery.DeleteAfterCancel asks."),
                    {Number(partialBytes)})
        .c_str();
}

// The causes are checked in turn, and any cause not named here, past-end included, gets the last
// text. Outside reuses the text of a file whose first cluster lies outside the volume.
AnsiString FolderUnreadLineEnd(const FolderUnread& unread) {
    if (unread.cause == FolderUnread::Cause::Outside)
        return LangFill(g(330,
                          "Failed: its first cluster %1 lies outside the volume's clusters 2 to "
                          "%2."),
                        {Number(unread.cluster), Number(unread.lastCluster)})
            .c_str();
    if (unread.cause == FolderUnread::Cause::NotAFolder)
        return LangFill(g(341,
                          "Failed: sector %1, where its entries would begin, holds no folder "
                          "entries."),
                        {Number(unread.sector)})
            .c_str();
    if (unread.cause == FolderUnread::Cause::Taken)
        return LangFill(g(661,
                          "Failed: its first cluster %1 belongs to another folder or file now, so "
                          "the entries it held were overwritten."),
                        {Number(unread.cluster)})
            .c_str();
    // The system's reason for the error code fills the parentheses.
    if (unread.cause == FolderUnread::Cause::Unreadable)
        return LangFill(
                   g(337, "Failed: sector %1, which holds its entries, cannot be read (%2)."),
                   {Number(unread.sector), TAVRO::System::Strings::SystemErrorReason(unread.error)})
            .c_str();
    return g(253,
             "Failed: its entries lie past the end of the disk or image, so they could not be "
             "read.")
        .c_str();
}

// Starts from the written count and appends each nonzero count as a clause in a fixed order, so a
// count of zero adds nothing.
AnsiString RecoverySummary(const RecoveryCounts& counts) {
    std::string text = LangFill(g(209, "- recovered %1 file(s)"), {Number(counts.written)});
    // NTFS files larger on record than their allocation are not whole
    // either; they are counted in words of their own, after these.
    if (counts.incomplete) {
        const std::string incomplete = Number(counts.incomplete);
        // The incomplete clause lists only the kinds that occurred. Taken together with broken or
        // pieced (or both) picks the fullest list. Taken alone picks a shorter one. Then come
        // broken and pieced together, each of them alone, and last the plain unreadable-or-cut
        // form. For example, taken 0, broken 2 and pieced 0 picks the broken-chain form.
        if (counts.taken && (counts.broken || counts.pieced))
            text += LangFill(g(603,
                               ", %1 of them with unreadable parts, cut short, pieced around "
                               "clusters in use, on a broken cluster chain or in clusters other "
                               "files hold now"),
                             {incomplete});
        else if (counts.taken)
            text += LangFill(g(602,
                               ", %1 of them with unreadable parts, cut short or in clusters "
                               "other files hold now"),
                             {incomplete});
        else if (counts.broken && counts.pieced)
            text += LangFill(g(334,
                               ", %1 of them with unreadable parts, cut short, pieced around "
                               "clusters in use or on a broken cluster chain"),
                             {incomplete});
        else if (counts.broken)
            text += LangFill(
                g(333,
                  ", %1 of them with unreadable parts, cut short or on a broken cluster chain"),
                {incomplete});
        else if (counts.pieced)
            text += LangFill(g(254,
                               ", %1 of them with unreadable parts, cut short or pieced around "
                               "clusters in use"),
                             {incomplete});
        else
            text +=
                LangFill(g(210, ", %1 of them with unreadable parts or cut short"), {incomplete});
    }
    // Each of these clauses is added on its own, whatever the incomplete clause said.
    if (counts.oversized)
        text += LangFill(g(384, ", %1 of them larger on record than their allocation"),
                         {Number(counts.oversized)});
    if (counts.suspect)
        text += LangFill(g(510, ", %1 of them read from a torn or damaged record"),
                         {Number(counts.suspect)});
    if (counts.unjudged)
        text +=
            LangFill(g(681, ", %1 of them not wholly checked for clusters other files hold now"),
                     {Number(counts.unjudged)});
    // The failed, stopped and unreadable-folder counts follow the written-file clauses as separate
    // totals.
    if (counts.failed) text += LangFill(g(211, ", %1 failed"), {Number(counts.failed)});
    if (counts.stopped)
        text += LangFill(g(445, ", %1 not written because the recovery was stopped"),
                         {Number(counts.stopped)});
    if (counts.unreadFolders)
        text += LangFill(g(255, ", %1 folder(s) whose entries could not be read"),
                         {Number(counts.unreadFolders)});
    return text.c_str();
}
