/*
 * Turns an NTFS record's damage into the sentences the listing and the recovery show.
 * NtRecordFailedText is the entry point: it words the three kinds that are not damage itself, and
 * for the rest appends NtFaultText's sentence. NtFaultText words each damage kind from the
 * NtFault's numbers, handing header and attribute faults to RecordText and a bad signature to
 * SignatureText. Each sentence is a numbered DiskText whose %1, %2… placeholders LangFill fills in
 * the order of its list; NtSparedText adds what was taken in place of a field passed over.
 */
#include "disk/ntfs/nt_fault_text.h"

#include <string>

#include "core/tavro/text/lang.h"
#include "disk/source/disk_text.h"

using layout::MftRecordFault;

namespace {

// Decimal text of a signed number, so a negative figure keeps its minus sign rather than showing
// as a huge unsigned count.
std::string Signed(int64_t n) { return std::to_string(n); }

// A record's first four bytes: as text where each is a printable character,
// else in hex.
std::string SignatureText(uint32_t signature) {
    // Byte i of the signature is bits 8i to 8i+7, lowest byte first.
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(signature >> (8 * i));
        // One unprintable byte discards the characters gathered so far and rewrites all four bytes
        // as hex pairs with spaces between them, e.g. bytes 0x00, 0x01, 0xFF, 0x10 give "00 01 FF
        // 10".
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
    // Only a signature whose four bytes are all printable is quoted, so it reads like the "FILE"
    // it is compared against.
    return "\"" + text + "\"";
}

// A fault of the record's header or of an attribute's, as its diagnosis
// found it: where it lies, the figure that is wrong, and the record's bytes.
std::string RecordText(MftRecordFault fault, int64_t at, int64_t value, int64_t recordSize) {
    // Placeholder order differs by case: UpdateSequence puts the entry count before its byte,
    // AttributeLength the byte before the length, and for AttributePastEnd and EarlyEnd `value` is
    // the record's bytes in use.
    switch (fault) {
        case MftRecordFault::UpdateSequence:
            return LangFill(
                DiskText(
                    362,
                    "its update sequence, %1 entries at byte %2, does not fit in its %3 bytes."),
                {Signed(value), Signed(at), Signed(recordSize)});
        case MftRecordFault::BytesInUse:
            return LangFill(DiskText(363,
                                     "its header gives %1 bytes in use, which is not possible "
                                     "for a record of %2 bytes."),
                            {Signed(value), Signed(recordSize)});
        case MftRecordFault::FirstAttribute:
            return LangFill(DiskText(364,
                                     "its header puts its first attribute at byte %1, where no "
                                     "attribute can begin."),
                            {Signed(value)});
        case MftRecordFault::BytesInUseShort:
            return LangFill(DiskText(508,
                                     "its header gives %1 bytes in use, which end before its "
                                     "first attribute at byte %2."),
                            {Signed(value), Signed(at)});
        case MftRecordFault::AttributeLength:
            return LangFill(DiskText(365,
                                     "its attribute at byte %1 gives a length of %2 bytes, which "
                                     "no attribute has."),
                            {Signed(at), Signed(value)});
        case MftRecordFault::AttributePastEnd:
            return LangFill(
                DiskText(366, "its attribute at byte %1 reaches past the %2 bytes in use."),
                {Signed(at), Signed(value)});
        case MftRecordFault::AttributeName:
            return LangFill(
                DiskText(367, "the name of its attribute at byte %1 lies outside the attribute."),
                {Signed(at)});
        case MftRecordFault::AttributeValue:
            return LangFill(
                DiskText(368, "the value of its attribute at byte %1 lies outside the attribute."),
                {Signed(at)});
        case MftRecordFault::NameNotResident:
            return LangFill(DiskText(369,
                                     "its file name at byte %1 is marked as kept outside the "
                                     "record, which a name never is."),
                            {Signed(at)});
        case MftRecordFault::EarlyEnd:
            return LangFill(
                DiskText(370, "its attributes end at byte %1, short of the %2 bytes in use."),
                {Signed(at), Signed(value)});
        case MftRecordFault::None:
            break;
    }
    // MftRecordFault::None, or any value outside the listed cases, gives an empty sentence.
    return "";
}

}  // namespace

// Kinds without damage text (None, TooManyData, PastMftEnd, ListOverwritten) give an empty string;
// NtRecordFailedText words the last three itself before it calls here.
std::string NtFaultText(const NtFault& f) {
    switch (f.kind) {
        case NtFaultKind::Unreadable:
            return DiskText(385, "the sectors that hold it cannot be read.");
        case NtFaultKind::Signature:
            return LangFill(DiskText(386, "it begins with %1, not with \"FILE\"."),
                            {SignatureText(static_cast<uint32_t>(f.figure))});
        case NtFaultKind::Record:
            // `record.taken` is not part of this sentence; only NtSparedText uses it.
            return RecordText(f.record.fault, f.record.at, f.record.value, f.record.recordSize);
        case NtFaultKind::NoData:
            return DiskText(390,
                            "the file's data is found neither in it nor through its attribute "
                            "list.");
        case NtFaultKind::Sizes:
            return LangFill(
                DiskText(391,
                         "the sizes of the file's data are damaged: %1 bytes "
                         "allocated, %2 bytes of data, %3 bytes initialised."),
                {Signed(f.sizes.allocated), Signed(f.sizes.data), Signed(f.sizes.initialized)});
        case NtFaultKind::PairsOutside:
            return LangFill(DiskText(393,
                                     "the file's data runs would begin at byte %1 of their "
                                     "attribute, past its %2 bytes."),
                            {Signed(f.pairs.begin), Signed(f.pairs.length)});
        case NtFaultKind::FieldSize:
            return LangFill(DiskText(394,
                                     "a data run of the file has a field of %1 bytes, where a "
                                     "field has 1 to 8 bytes."),
                            {Signed(f.figure)});
        case NtFaultKind::RunLength:
            return LangFill(DiskText(395, "a data run of the file is %1 clusters long."),
                            {Signed(f.figure)});
        case NtFaultKind::NoEndByte:
            return DiskText(396,
                            "the file's data runs reach past the end of their attribute without "
                            "an end byte.");
        case NtFaultKind::ClusterOutside:
            return LangFill(
                DiskText(397,
                         "a data run of the file would begin at cluster %1, outside the volume."),
                {Signed(f.figure)});
        case NtFaultKind::Coverage:
            return LangFill(DiskText(398,
                                     "the file's data runs cover clusters %1 to %2 of the file, "
                                     "where the record says they end at %3 and allocates it %4 "
                                     "bytes (clusters 0 to %5)."),
                            {Signed(f.runs.first), Signed(f.runs.last), Signed(f.runs.highest),
                             Signed(f.runs.allocated), Signed(f.runs.lastAllocated)});
        case NtFaultKind::StartVcn:
            return LangFill(DiskText(509,
                                     "the file's data runs are said to begin at cluster %1 of the "
                                     "file, past any file's size."),
                            {std::to_string(static_cast<uint64_t>(f.figure))});
        case NtFaultKind::HighestVcn:
            return LangFill(DiskText(506,
                                     "the file's data runs are said to end at cluster %1 of the "
                                     "file, where they end at cluster %2."),
                            {Signed(f.runs.highest), Signed(f.runs.last)});
        case NtFaultKind::CompressionUnit:
            // A unit exponent of 0 gets its own sentence, because "larger than any volume uses"
            // would be false for it.
            if (f.figure == 0)
                return DiskText(379,
                                "the file's data is marked compressed, but in units of 2 to the "
                                "power 0 clusters: a unit of one cluster, in which nothing is "
                                "compressed.");
            return LangFill(DiskText(399,
                                     "the file's data is said to be compressed in units of 2 to "
                                     "the power %1 clusters, larger than any volume uses."),
                            {Signed(f.figure)});
        // These fall through to the empty result.
        case NtFaultKind::TooManyData:
        case NtFaultKind::PastMftEnd:
        case NtFaultKind::ListOverwritten:
            // No damage of the record's: told in lines of their own.
        case NtFaultKind::None:
            break;
    }
    return "";
}

// Only a HighestVcn fault and Record faults of BytesInUse or AttributeLength have a replacement
// sentence; any other spared fault gives an empty string.
std::string NtSparedText(const NtFault& f) {
    if (f.kind == NtFaultKind::HighestVcn)
        return DiskText(507,
                        "The runs cover what the record allocates the file, and its data lies "
                        "within them, so they are read as they are.");
    if (f.kind != NtFaultKind::Record) return "";
    // Here `taken` is the byte where the attributes were found to end, which the read used instead
    // of the header's bytes in use.
    if (f.record.fault == MftRecordFault::BytesInUse)
        return LangFill(
            DiskText(504,
                     "Its attributes end at byte %1, inside the record, and are read to there."),
            {Signed(f.record.taken)});
    // The end marker's byte is the attribute's start plus the length taken, e.g. at 56 with 72
    // taken gives "at byte 128, so it is read as 72 bytes long".
    if (f.record.fault == MftRecordFault::AttributeLength)
        return LangFill(DiskText(505,
                                 "The end marker follows it at byte %1, so it is read as %2 bytes "
                                 "long."),
                        {Signed(f.record.at + f.record.taken), Signed(f.record.taken)});
    return "";
}

// The three kinds that are not damage are checked first, because NtFaultText would give them no
// words.
std::string NtRecordFailedText(const NtRecordOutcome& nt) {
    const NtFault& f = nt.fault;
    // A record known only by its position on the volume is named by its byte instead of a number.
    const bool numbered = nt.record != NtRecordOutcome::kNoNumber;
    // Here the figure is the count of $MFT's records, which the record's number lies past.
    if (nt.fault.kind == NtFaultKind::PastMftEnd)
        return LangFill(DiskText(483,
                                 "Failed: record %1, which would hold it, lies past the end of "
                                 "$MFT, which holds %2 records."),
                        {std::to_string(nt.record), Signed(f.figure)});
    if (nt.fault.kind == NtFaultKind::ListOverwritten)
        return DiskText(711,
                        "Failed: its attribute list, which tells where its data lies, was "
                        "overwritten after it was deleted.");
    // Both wordings give the count of $DATA attributes found and the room of the search, from
    // `streams`.
    if (nt.fault.kind == NtFaultKind::TooManyData)
        return numbered ? LangFill(DiskText(481,
                                            "Failed: record %1, which holds it, has %2 data "
                                            "attributes, more than the %3 that are searched for a "
                                            "file's data."),
                                   {std::to_string(nt.record), Signed(f.streams.count),
                                    Signed(f.streams.room)})
                        : LangFill(DiskText(482,
                                            "Failed: the record at byte %1 of the volume, which "
                                            "holds it, has %2 data attributes, more than the %3 "
                                            "that are searched for a file's data."),
                                   {std::to_string(nt.position), Signed(f.streams.count),
                                    Signed(f.streams.room)});
    // Every other kind is damage of the record, worded by NtFaultText and appended after "is
    // damaged: ".
    const std::string cause = NtFaultText(nt.fault);
    if (numbered)
        return LangFill(DiskText(380, "Failed: record %1, which holds it, is damaged: %2"),
                        {std::to_string(nt.record), cause});
    // Unnumbered record: named by the byte of the volume where it was read.
    return LangFill(
        DiskText(381,
                 "Failed: the record at byte %1 of the volume, which holds it, is damaged: %2"),
        {std::to_string(nt.position), cause});
}
