/*
 * Builds the disk layer's user lines. Each function fetches a numbered text through DiskText
 * together with its default wording, then fills the text's %n places through LangFill with values
 * turned into decimal strings. The FAT placement line is put together from smaller phrases chosen
 * by the placement's kind, field and evidence. FatPassedOverTexts gathers several lines in a fixed
 * order. ReportDiskText and ReportSystemError hand a text, or null, to ReportError.
 */
#include "disk/source/disk_text.h"

#include "core/tavro/errors/report.h"
#include "core/tavro/strings/msgbox.h"
#include "core/tavro/text/lang.h"
#include "layout/file_system.h"

std::string DiskText(int code, const char* defaultText) {
    // A null default becomes an empty view, since a std::string_view cannot be built from a null
    // pointer.
    return g(code, std::string_view(defaultText ? defaultText : ""));
}

void ReportDiskText(void* sender, int code, const char* defaultText) {
    // The text is held in a local string so that its c_str stays valid for the whole ReportError
    // call.
    std::string text = DiskText(code, defaultText);
    ReportError(sender, text.c_str());
}

void ReportSystemError(void* sender) { ReportError(sender, static_cast<const char*>(nullptr)); }

std::string ShortSourceText(uint64_t volumeSectors, uint64_t bytesPerSector, uint64_t sourceBytes) {
    // The byte reach saturates instead of wrapping: if volumeSectors × bytesPerSector would exceed
    // 2^64 − 1, it shows as UINT64_MAX. A bytesPerSector of 0 skips the division and gives 0. For
    // example, 1,000,000 sectors of 512 bytes reach 512,000,000 bytes, shown beside the source's
    // byte count.
    const uint64_t reach = bytesPerSector && volumeSectors > UINT64_MAX / bytesPerSector
                               ? UINT64_MAX
                               : volumeSectors * bytesPerSector;
    return LangFill(DiskText(232,
                             "The volume reaches %1 bytes (%2 sectors of %3 bytes), but the source "
                             "ends after %4 bytes: files past its end cannot be recovered whole."),
                    {std::to_string(reach), std::to_string(volumeSectors),
                     std::to_string(bytesPerSector), std::to_string(sourceBytes)});
}

std::string PastEndFilesText(const std::string& names) {
    // `names` fills a single place, so the caller does the joining and the shortening.
    return LangFill(DiskText(233, "Past the end of the source (cannot be recovered whole): %1"),
                    {names});
}

// `unreadFrom` counts bytes from the folder's own start, not from the volume's.
std::string FolderReadInPartText(const std::string& folder, uint64_t unreadFrom) {
    return LangFill(DiskText(335,
                             "The folder %1 was read only in part: its entries from byte %2 of the "
                             "folder on lie past the end of the disk or image, so they could not "
                             "be read."),
                    {folder, std::to_string(unreadFrom)});
}

std::string FolderPastEndText(const std::string& folder) {
    return LangFill(DiskText(336,
                             "The folder %1 cannot be listed: its entries lie past the end of the "
                             "disk or image, so they could not be read."),
                    {folder});
}

// The system's error code is turned into words by SystemErrorReason before it fills %3.
std::string FolderUnreadableText(const std::string& folder, uint64_t sector, uint32_t error) {
    return LangFill(
        DiskText(338,
                 "The folder %1 cannot be listed: sector %2, which holds its entries, "
                 "cannot be read (%3)."),
        {folder, std::to_string(sector), TAVRO::System::Strings::SystemErrorReason(error)});
}

// FAT cluster numbers start at 2, so the valid range is stated as 2 to `last`.
std::string FolderOutsideText(const std::string& folder, uint64_t cluster, uint64_t last) {
    return LangFill(
        DiskText(339,
                 "The folder %1 cannot be listed: its first cluster %2 lies outside the "
                 "volume's clusters 2 to %3."),
        {folder, std::to_string(cluster), std::to_string(last)});
}

std::string FolderNotAFolderText(const std::string& folder, uint64_t sector) {
    return LangFill(DiskText(340,
                             "The folder %1 cannot be listed: sector %2, where its entries would "
                             "begin, holds no folder entries."),
                    {folder, std::to_string(sector)});
}

std::string FolderMayGoOnText(const std::string& folder, uint64_t listed) {
    return LangFill(DiskText(420,
                             "The folder %1 was listed as far as byte %2 of it: its entries may go "
                             "on in clusters that cannot be found."),
                    {folder, std::to_string(listed)});
}

// This is the same sentence as FolderMayGoOnText, with the search command's caption added as %3.
std::string DeletedFolderMayGoOnText(const std::string& folder, uint64_t listed,
                                     const std::string& scan) {
    return LangFill(DiskText(670,
                             "The folder %1 was listed as far as byte %2 of it: its entries may go "
                             "on in clusters that cannot be found. %3 searches the volume for "
                             "them."),
                    {folder, std::to_string(listed), scan});
}

std::string RootNoEntriesText(const std::string& volume, uint64_t sector) {
    // The values are listed by place number, not by their order in the sentence: the sector is %1
    // even though the volume is named first.
    return LangFill(DiskText(421,
                             "The volume %2 cannot be listed: sector %1, where its boot sector "
                             "places the root folder, holds no folder entries."),
                    {std::to_string(sector), volume});
}

std::string FolderMisplacedText(const std::string& folder, uint64_t cluster, uint64_t placed,
                                uint64_t sector) {
    // `placed` is where the boot sector's fields put `cluster`, and `sector` is where the folder
    // was actually found. The two differ, which is why the folder cannot be listed.
    return LangFill(
        DiskText(759,
                 "The folder %1 cannot be listed: its own entry names cluster %2, "
                 "which the boot sector of its volume places at sector %3, not at "
                 "sector %4 where the folder lies, and where the volume's clusters "
                 "lie is unknown."),
        {folder, std::to_string(cluster), std::to_string(placed), std::to_string(sector)});
}

namespace {

// Gives "" for None, and for any value outside the listed cases, so the sentence then names no
// field.
std::string FieldWords(FatPlacementField field) {
    switch (field) {
        case FatPlacementField::ReservedSectors:
            return DiskText(751, "reserved sectors");
        case FatPlacementField::NumberOfFats:
            return DiskText(752, "number of copies of the file allocation table");
        case FatPlacementField::SectorsPerFat:
            return DiskText(753, "sectors per copy of the file allocation table");
        case FatPlacementField::RootEntries:
            return DiskText(754, "number of root folder entries");
        case FatPlacementField::SectorsPerCluster:
            return DiskText(755, "sectors per cluster");
        case FatPlacementField::None:
            break;
    }
    return "";
}

// Where the volume shows what a field taken anew says.
std::string FoundWords(const FatPlacement& p) {
    const std::string sector = std::to_string(p.sector);
    // TableAt shows only the sector, and CopyAt adds the copy number from `value`. Every other
    // evidence is read as a folder found at the sector whose own entry names cluster `value`; only
    // this case uses p.folder.
    switch (p.evidence) {
        case FatPlacementEvidence::TableAt:
            return LangFill(DiskText(756, "the file allocation table begins at sector %1"),
                            {sector});
        case FatPlacementEvidence::CopyAt:
            return LangFill(
                DiskText(757, "copy %1 of the file allocation table begins at sector %2"),
                {std::to_string(p.value), sector});
        default:
            return LangFill(DiskText(758,
                                     "the folder %1 begins at sector %2, where its own entry "
                                     "names its cluster, %3"),
                            {p.folder, sector, std::to_string(p.value)});
    }
}

// What the volume shows where the fields place things.
std::string DisagreementWords(const FatPlacement& p) {
    const layout::FatBootSector& f = p.fields;
    const std::string sector = std::to_string(p.sector);
    // The fields that place the root of FAT12/16; FAT32 places it by its
    // cluster after them.
    const std::vector<std::string> before = {
        std::to_string(f.reservedSectors), std::to_string(f.numberOfFats),
        std::to_string(f.SectorsPerFat(p.fileSystem == FS_FAT32))};
    // `before` holds the reserved sectors, the number of table copies, and the sectors per copy
    // for FAT32 or FAT12/16 as fileSystem says. For FAT12/16, these place the root at reserved +
    // copies × sectors per copy; for example, 1 + 2 × 9 gives sector 19. The root cases show all
    // three values, while the copy, blank and room cases show only the sectors per copy.
    switch (p.evidence) {
        // %1 appears twice because the reserved count is also the sector where the first table
        // begins, with sectors counted from the volume's start.
        case FatPlacementEvidence::TableStart:
            return LangFill(
                DiskText(761,
                         "its boot sector gives its reserved sectors as %1, but sector %1, where "
                         "the file allocation table would begin, does not begin as one does"),
                {std::to_string(f.reservedSectors)});
        case FatPlacementEvidence::TableCopy:
            return LangFill(DiskText(762,
                                     "its boot sector gives its sectors per copy of the file "
                                     "allocation table as %1, but sector %2, where copy %3 would "
                                     "begin, does not begin as the first copy does"),
                            {before[2], sector, std::to_string(p.value)});
        case FatPlacementEvidence::RootInTable:
            return LangFill(DiskText(763,
                                     "sector %4, where its boot sector places the root folder "
                                     "(after reserved sectors: %1, copies of the file allocation "
                                     "table: %2, sectors per copy: %3), reads as part of a table"),
                            {before[0], before[1], before[2], sector});
        case FatPlacementEvidence::RootIsFolder:
            return LangFill(
                DiskText(764,
                         "sector %4, where its boot sector places the root folder (after reserved "
                         "sectors: %1, copies of the file allocation table: %2, sectors per copy: "
                         "%3), begins with a folder's own entries"),
                {before[0], before[1], before[2], sector});
        case FatPlacementEvidence::RootDamaged:
            return LangFill(
                DiskText(765,
                         "most entries from sector %4 on, where its boot sector places the root "
                         "folder (after reserved sectors: %1, copies of the file allocation table: "
                         "%2, sectors per copy: %3), read as damaged"),
                {before[0], before[1], before[2], sector});
        case FatPlacementEvidence::RootBlank:
            return LangFill(
                DiskText(
                    766,
                    "sector %2, where its boot sector places the root folder after its one copy of "
                    "the file allocation table (sectors per copy: %1), is blank with entries after "
                    "it, and no folder's own entry tells whether the table ends a sector later"),
                {before[2], sector});
        // `value` is the number of clusters the given table size has room for, and `count` is the
        // number the volume's other fields give.
        case FatPlacementEvidence::TableRoom:
            return LangFill(
                DiskText(767,
                         "its boot sector gives its sectors per copy of the file allocation table "
                         "as %1, room for %2 clusters, but its other fields give %3 clusters"),
                {before[2], std::to_string(p.value), std::to_string(p.count)});
        // `value` is the last cluster that the given sectors per cluster allow, and `count` is how
        // many table entries lead past it.
        case FatPlacementEvidence::ChainsPast:
            return LangFill(
                DiskText(
                    768,
                    "its boot sector gives its sectors per cluster as %1, which end the volume at "
                    "cluster %2, but %3 entries of the file allocation table run past it"),
                {std::to_string(f.sectorsPerCluster), std::to_string(p.value),
                 std::to_string(p.count)});
        // Any other evidence, such as several field changes that would each fit, gets a sentence
        // without numbers.
        default:
            return DiskText(769,
                            "its boot sector places its areas where they do not lie, and more than "
                            "one change of a field fits what the volume holds");
    }
}

}  // namespace

std::string FatPlacementText(const std::string& volume, const FatPlacement& placement,
                             const std::string& scan, bool& error) {
    // `error` is set before any return. It is true only for Unknown, and it stays false for the
    // empty result that every kind except Unknown and Corrected gets.
    error = placement.kind == FatPlacement::Kind::Unknown;
    if (error)
        return LangFill(DiskText(760,
                                 "The volume %1 cannot be listed: %2. %3 searches it for its "
                                 "folders."),
                        {volume, DisagreementWords(placement), scan});
    if (placement.kind != FatPlacement::Kind::Corrected) return "";
    // Suppose the boot sector gives 1 reserved sector but the table begins at sector 32. The line
    // then reads "gives its reserved sectors as 1, but the file allocation table begins at sector
    // 32: 32 was taken instead". Here `given` is 1, `taken` is 32, the field is ReservedSectors
    // and the evidence is TableAt.
    return LangFill(DiskText(750,
                             "The boot sector of the volume %1 gives its %3 as %2, but %4: %5 "
                             "was taken instead."),
                    {volume, std::to_string(placement.given), FieldWords(placement.field),
                     FoundWords(placement), std::to_string(placement.taken)});
}

std::string BootCopyText() {
    return DiskText(231, "The boot sector of this volume is damaged: the copy it keeps is read.");
}

std::string DamagedFirstEntryText(const std::string& folder) {
    return LangFill(DiskText(235,
                             "The first entry of the folder %1 is damaged; its other entries are "
                             "listed."),
                    {folder});
}

std::string DamagedEntriesText(const std::string& folder, uint64_t count) {
    return LangFill(DiskText(560,
                             "Entries of the folder %2 passed over as damaged: %1. Its other "
                             "entries are listed."),
                    {std::to_string(count), folder});
}

std::string EndMarkPassedText(const std::string& folder, uint64_t at) {
    return LangFill(DiskText(561,
                             "The end mark at byte %1 of the folder %2 is followed by whole "
                             "entries: it was passed over, and they are listed."),
                    {std::to_string(at), folder});
}

std::string BlankRootSectorText(const std::string& root, uint64_t sector) {
    return LangFill(DiskText(562,
                             "The first sector of the root folder %2, sector %1, is blank: the "
                             "entries of the sectors after it are listed."),
                    {std::to_string(sector), root});
}

std::vector<std::string> FatPassedOverTexts(const std::string& folder,
                                            const FatListParams& params) {
    std::vector<std::string> lines;
    // UINT64_MAX means "none" for BlankRootSector and for EndMarkPassedAt, and a damaged count of
    // 0 adds no line. A listing that passed over nothing therefore gives an empty vector.
    if (params.BlankRootSector != UINT64_MAX)
        lines.push_back(BlankRootSectorText(folder, params.BlankRootSector));
    if (params.FirstEntryDamaged) lines.push_back(DamagedFirstEntryText(folder));
    if (params.DamagedEntries > 0)
        lines.push_back(DamagedEntriesText(folder, params.DamagedEntries));
    if (params.EndMarkPassedAt != UINT64_MAX)
        lines.push_back(EndMarkPassedText(folder, params.EndMarkPassedAt));
    return lines;
}

std::string FolderTakenText(const std::string& folder, uint64_t cluster) {
    return LangFill(DiskText(660,
                             "The folder %1 lists nothing: its first cluster %2 belongs to another "
                             "folder or file now, so the entries it held were overwritten."),
                    {folder, std::to_string(cluster)});
}

std::string LeftOutPartitionsText(int count) {
    // `count` is shown exactly as given; the text puts no upper bound on it.
    return LangFill(
        DiskText(234, "%1 logical partition(s) beyond the partition table's room are not shown."),
        {std::to_string(count)});
}

std::string PastEndPartitionText(const std::string& caption, uint64_t start, uint64_t diskSectors) {
    // `diskSectors` is shown beside `start`, so the reader can see how far past the end the entry
    // begins.
    return LangFill(
        DiskText(260,
                 "%1 starts at sector %2, past the end of the disk (%3 sectors): it is not "
                 "shown."),
        {caption, std::to_string(start), std::to_string(diskSectors)});
}

std::string NoUsablePartitionText(const std::string& partitionScan) {
    return LangFill(DiskText(261,
                             "No partition in this disk's table is a FAT or NTFS volume that can "
                             "be opened: %1 searches the whole disk for them."),
                    {partitionScan});
}

std::string FatListingDamageText(const FatListingCheck& check, uint64_t maxCluster) {
    const std::string value = std::to_string(check.value);
    // The returned sentence depends on which damage the check names. None, or any value outside
    // the listed cases, gives "". NoReservedSectors and NoRootEntries show the 0 that
    // CheckFatListing stores in `value`. TooManyFats shows kMaxFatCopies, 8, as the limit. Only
    // RootClusterOutside uses `maxCluster`, as the end of the range 2 to `maxCluster`.
    switch (check.damage) {
        case FatListingDamage::None:
            return "";
        case FatListingDamage::NoReservedSectors:
            return LangFill(DiskText(262,
                                     "This volume cannot be listed: its boot sector gives %1 "
                                     "reserved sectors, but the boot sector itself is one of "
                                     "them."),
                            {value});
        case FatListingDamage::TooManyFats:
            return LangFill(DiskText(263,
                                     "This volume cannot be listed: its boot sector gives %1 "
                                     "copies of the file allocation table (at most %2), so where "
                                     "its root folder lies is unknown."),
                            {value, std::to_string(kMaxFatCopies)});
        case FatListingDamage::NoRootEntries:
            return LangFill(DiskText(264,
                                     "This volume cannot be listed: its boot sector gives %1 "
                                     "entries for the root folder."),
                            {value});
        case FatListingDamage::RootClusterOutside:
            return LangFill(DiskText(265,
                                     "This volume cannot be listed: its boot sector gives cluster "
                                     "%1 for the root folder, outside the volume's clusters 2 to "
                                     "%2."),
                            {value, std::to_string(maxCluster)});
    }
    return "";
}
