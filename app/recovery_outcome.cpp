#include "app/recovery_outcome.h"

#include <algorithm>
#include <string>

#include "core/tavro/strings/msgbox.h"
#include "core/tavro/text/lang.h"

namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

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

void Append(std::string& text, const std::string& part) {
    if (!text.empty()) text += " ";
    text += part;
}

std::string Signed(int64_t n) { return std::to_string(n); }

// A record's first four bytes: as text where each is a printable character,
// else in hex.
std::string SignatureText(uint32_t signature) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(signature >> (8 * i));
        if (c < 0x20 || c > 0x7E) {
            static const char kHex[] = "0123456789ABCDEF";
            text.clear();
            for (int j = 0; j < 4; ++j) {
                const auto b = static_cast<unsigned char>(signature >> (8 * j));
                if (j) text += ' ';
                text += kHex[b >> 4];
                text += kHex[b & 15];
            }
            return text;
        }
        text += static_cast<char>(c);
    }
    return "\"" + text + "\"";
}

// What is wrong in an NTFS file's record, in the user's words.
std::string NtfsCause(const NtFault& f) {
    const int64_t* v = f.v;
    switch (f.kind) {
        case NtFaultKind::Unreadable:
            return g(385, "the sectors that hold it cannot be read.");
        case NtFaultKind::Signature:
            return LangFill(g(386, "it begins with %1, not with \"FILE\"."),
                            {SignatureText(static_cast<uint32_t>(v[0]))});
        case NtFaultKind::UpdateSequence:
            return LangFill(
                g(387, "its update sequence, %1 entries at byte %2, does not fit in its %3 bytes."),
                {Signed(v[0]), Signed(v[1]), Signed(v[2])});
        case NtFaultKind::Header:
            return LangFill(g(388,
                              "its header says %1 bytes are in use and its attributes begin at "
                              "byte %2, which does not fit in its %3 bytes."),
                            {Signed(v[0]), Signed(v[1]), Signed(v[2])});
        case NtFaultKind::AttributeHeader:
            return LangFill(g(389,
                              "the header of the attribute at byte %1 is damaged (its length is "
                              "%2 bytes, %3 bytes of the record are in use), so the file's data "
                              "cannot be found."),
                            {Signed(v[0]), Signed(v[1]), Signed(v[2])});
        case NtFaultKind::NoData:
            return g(390, "the file's data is found neither in it nor through its attribute list.");
        case NtFaultKind::Sizes:
            return LangFill(g(391,
                              "the sizes of the file's data are damaged: %1 bytes allocated, %2 "
                              "bytes of data, %3 bytes initialised."),
                            {Signed(v[0]), Signed(v[1]), Signed(v[2])});
        case NtFaultKind::ValueOutside:
            return LangFill(g(392,
                              "the file's data, %1 bytes at byte %2 of its attribute, lies "
                              "outside the attribute's %3 bytes."),
                            {Signed(v[0]), Signed(v[1]), Signed(v[2])});
        case NtFaultKind::PairsOutside:
            return LangFill(g(393,
                              "the file's data runs would begin at byte %1 of their attribute, "
                              "past its %2 bytes."),
                            {Signed(v[0]), Signed(v[1])});
        case NtFaultKind::FieldSize:
            return LangFill(
                g(394,
                  "a data run of the file has a field of %1 bytes, where a field has 1 to 8 "
                  "bytes."),
                {Signed(v[0])});
        case NtFaultKind::RunLength:
            return LangFill(g(395, "a data run of the file is %1 clusters long."), {Signed(v[0])});
        case NtFaultKind::NoEndByte:
            return g(396,
                     "the file's data runs reach past the end of their attribute without an end "
                     "byte.");
        case NtFaultKind::ClusterOutside:
            return LangFill(
                g(397, "a data run of the file would begin at cluster %1, outside the volume."),
                {Signed(v[0])});
        case NtFaultKind::Coverage:
            return LangFill(g(398,
                              "the file's data runs cover clusters %1 to %2 of the file, where "
                              "the record says they end at %3 and allocates it %4 bytes "
                              "(clusters 0 to %5)."),
                            {Signed(v[0]), Signed(v[1]), Signed(v[2]), Signed(v[3]), Signed(v[4])});
        case NtFaultKind::CompressionUnit:
            return LangFill(
                g(399,
                  "the file's data is said to be compressed in units of 2 to the power %1 "
                  "clusters, larger than any volume uses."),
                {Signed(v[0])});
        case NtFaultKind::None:
            break;
    }
    return "";
}

// The line of an NTFS file that failed for its record: which record, and what
// is wrong in it.
std::string NtfsFailed(const NtRecordOutcome& nt) {
    const std::string cause = NtfsCause(nt.fault);
    if (nt.record != NtRecordOutcome::kNoNumber)
        return LangFill(g(380, "Failed: record %1, which holds it, is damaged: %2"),
                        {Number(nt.record), cause});
    return LangFill(
        g(381, "Failed: the record at byte %1 of the volume, which holds it, is damaged: %2"),
        {Number(nt.position), cause});
}

// What the record gave of an NTFS file's initialised size, when it could not be so.
std::string InitializedNote(const NtRecordOutcome& nt) {
    return LangFill(g(383,
                      "Its record gives it %1 initialised bytes beside %2 bytes of data, which "
                      "cannot both be so: all %2 bytes of data are taken."),
                    {Signed(nt.recordedInitialized), Number(nt.dataSize)});
}

}  // namespace

AnsiString OutcomeLineEnd(const RecoverOutcome& outcome, bool written) {
    if (!written) {
        if (outcome.Overwritten)
            return g(201,
                     "Failed: its first cluster belongs to another file now, so its data was "
                     "overwritten.")
                .c_str();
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
        if (outcome.Ntfs.fault) return NtfsFailed(outcome.Ntfs).c_str();
        return g(89, "Failed.").c_str();
    }
    if (outcome.Whole()) {
        if (!outcome.Ntfs.initializedDamaged) return g(90, "OK.").c_str();
        return (g(90, "OK.") + " " + InitializedNote(outcome.Ntfs)).c_str();
    }
    std::string text;
    if (outcome.Unreadable)
        text = LangFill(
            g(202,
              "Kept with unreadable parts: %1 bytes of its %2 bytes could not be read "
              "and are written as zeros, the first at byte %3."),
            {Number(outcome.Unreadable), Number(outcome.Size), Number(outcome.FirstUnreadable)});
    if (outcome.Cut == RecoverCut::SourceEnds && outcome.Written >= outcome.Size) {
        // A scan's find that the scan itself ended where the source ends:
        // everything it lists was written, but the file may go on past it.
        Append(text, LangFill(g(250,
                                "Kept, but cut short at %1 bytes: the disk or image ends there, "
                                "where the scan ended the file, and its whole size is not known."),
                              {Number(outcome.Written)}));
    } else if (outcome.Cut != RecoverCut::None) {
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
    if (outcome.Unlinked)
        Append(
            text,
            LangFill(g(332,
                       "Kept, but its cluster chain is broken: the table does not link %1 of its "
                       "clusters, which were taken as the clusters that follow, so from byte %2 "
                       "on it may hold data that is not its own."),
                     {Number(outcome.Unlinked), Number(outcome.FirstUnlinked)}));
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
    if (outcome.Ntfs.OverAllocated())
        Append(text,
               LangFill(g(382,
                          "Kept, but its record gives it %1 bytes, more than the %2 bytes "
                          "allocated to it: the %2 bytes of the allocation are written, and "
                          "their end may hold bytes that are not its own."),
                        {Number(outcome.Ntfs.recordedSize), Number(outcome.Ntfs.allocatedSize)}));
    if (outcome.Ntfs.initializedDamaged) Append(text, InitializedNote(outcome.Ntfs));
    return text.c_str();
}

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

AnsiString RecoverySummary(const RecoveryCounts& counts) {
    std::string text = LangFill(g(209, "- recovered %1 file(s)"), {Number(counts.written)});
    // NTFS files larger on record than their allocation are not whole, and
    // are counted in words of their own.
    const uint32_t notWhole = counts.incomplete - std::min(counts.incomplete, counts.oversized);
    if (notWhole) {
        const std::string incomplete = Number(notWhole);
        if (counts.broken && counts.pieced)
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
    if (counts.oversized)
        text += LangFill(g(384, ", %1 of them larger on record than their allocation"),
                         {Number(counts.oversized)});
    if (counts.failed) text += LangFill(g(211, ", %1 failed"), {Number(counts.failed)});
    if (counts.stopped)
        text += LangFill(g(445, ", %1 not written because the recovery was stopped"),
                         {Number(counts.stopped)});
    if (counts.unreadFolders)
        text += LangFill(g(255, ", %1 folder(s) whose entries could not be read"),
                         {Number(counts.unreadFolders)});
    return text.c_str();
}
