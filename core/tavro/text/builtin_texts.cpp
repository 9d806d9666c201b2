/*
 * Holds the program's built-in default texts as one table of numeric codes and their English
 * wording, and offers three views of it: the whole table, a lookup of one code, and the table
 * written out as a language file. The codes rise strictly through the table but leave gaps (5, 16,
 * 23, 123 to 199 and more have no entry), so a code can be valid in range and still have no text.
 * FindBuiltInText searches by halving, so it finds an entry only while every code stays in
 * ascending order with no duplicates; a code added out of order may be missed without any error.
 * Placeholders such as %1 are kept as they stand in the wording.
 */
#include "core/tavro/text/builtin_texts.h"

#include <algorithm>

#include "core/tavro/text/lang.h"

namespace {

// Where two call sites pass different defaults for one number (105: the
// search header and the Select by Mask dialog), the file holds the first.
constexpr BuiltInText kTexts[] = {
    {0, "Lost files"},
    {1, "Folder"},
    {2, "Cannot add an image. Too many image drives"},
    {3, "Internal error. UI_OnCommand: Command item does not contain parent item "},
    {4, "Internal error. UI_OnCommand: Unregistered command ID"},
    {6, "Search for files with"},
    {7, "Search for all files"},
    {8, "mask:"},
    {9, "size not less than"},
    {10, "size more than"},
    {11, "size:"},
    {12, "Cannot allocate memory for bootsector"},
    {13,
     "ReadBootSectorAndDetectFileSystem: Cannot detect sector size. may be physical drive is "
     "damaged..."},
    {14, "ReadBootSectorAndDetectFileSystem: Cannot seek to partition offset"},
    {15, "Cannot detect partition size. Unknown or damaged partition."},
    {17,
     "VZ_Drive::LoadDisk=> Internal error: the source is flagged as an image (VZ_FILE) but names "
     "no image file"},
    {18, "Flag: VZ_PHYSICAL|VZ_FILE is unsupported for now ..."},
    {19, "RawScanDisk: Cannot allocate memory for raw scan buffer"},
    {20, "Cannot allocate memory for <copy data to file> buffer"},
    {21, "GotoCluster: Unknown file system"},
    {22, "Can't allocate memory for FAT table"},
    {24, "GetEntryFirstCluster: file system must be FAT12/16 or FAT32"},
    {26, "$MFT contains errors. Please run disk check utility..."},
    {27, "Cannot allocate buffer for saving image ..."},
    {28, "Standard scan: No deleted files found. You need to use another types of scan"},
    {29, "VZ_Drive::NtEnumFreeClusters => File system is not NTFS !"},
    {30, "VZ_Drive::NtEnumFreeClusters => Cannot open bitmap data"},
    {31, "VZ_Drive::FatEnumFreeClusters => File system is not FAT !"},
    {32,
     "VZ_Drive::FatEnumFreeClusters => FAT is not loaded. File System is damaged? Please use "
     "RawScan mode."},
    {33,
     "VZ_Drive::FatEnumFreeClusters => The file allocation table has room for more clusters than "
     "the volume holds; only the volume's clusters are scanned"},
    {34, "VZ_Drive::UpdateExistingPartitionsList => The disk must be opened as a physical disk"},
    {35, "VZ_Drive::UpdateExistingPartitionsList => Cannot read the MBR"},
    {36, "VZ_Drive::UpdateExistingPartitionsList => Not valid MBR signature!"},
    {37, "VZ_Drive::UpdateExistingPartitionsList => Cannot seek to the extended boot record"},
    {38,
     "VZ_Drive::UpdateExistingPartitionsList => Cannot read the extended boot record at its offset "
     "from the start of the disk"},
    {39, "TUIModifier::PrepareToExtract=> Internal error: this function was called twice"},
    {41, "VZ_SourceCache::RecoverFile=> Destination folder must be specified!"},
    {42,
     "VZ_SourceCache::RecoverFile=> Memory allocation error detected. \n"
     "(TreeNodeData*)Selected->Data=0 !"},
    {43, "VZ_SourceCache::RecoverFile=> Source failed to load...(IsBackgroundRecovery=true)"},
    {44, "VZ_SourceCache::RecoverFile=> Source failed to load from cache. Memory is corrupted?"},
    {45, "TScanner::InitFormats => Formats not found. Please reinstall application."},
    {46, "TScanner::ExecuteScan => Cannot allocate buffer for NTFS file record"},
    {48, "File"},
    {49, "[ Logical Drives ]"},
    {50, "[ Physical Drives ]"},
    {51, "[ Disk Images ]"},
    {52, "[ Floppy ... ]"},
    {53, "[ Removable ... ]"},
    {54, "[ Fixed ... ]"},
    {55, "[ Remote ... ]"},
    {56, "[ CD/DVD ... ]"},
    {57, "< Click here to add a drive image ... >"},
    {58, "< Advanced FAT Scan >"},
    {59, "< Advanced NTFS Scan >"},
    {60, "< Generic Scan >"},
    {61, "< Search for text >"},
    {62, "< Partition Scan >"},
    {63, "< Update drives >"},
    {64, "< Rescan >"},
    {65, "ITM_AllocItemMemory: Cannot allocate memory for item"},
    {66, "Hard Drive"},
    {67, "File system on this drive is not valid"},
    {68, "VZ_SourceCache::GetSourceFromCache - cache overflow: too many disks loaded"},
    {69, "( NTFS Second Scan Results )"},
    {70, "( FAT Second Scan Results )"},
    {71, "( Generic Scan Results )"},
    {72, "( Text Search Results )"},
    {73, "( Partition Scan Results )"},
    {74, "VZ_SourceCache::EnumItemFiles=> Unsupported file system"},
    {75, "Partition"},
    {76, "Please select a file"},
    {77, "Memory allocation error"},
    {78, "The picture is too large to preview"},
    {79, "Please wait ..."},
    {80, "File is too large"},
    {81, "Cannot preview the file"},
    {82,
     "TPlayer::Preview_Image => The file cannot be displayed because QWK does not recognise "
     "the file type."},
    {83, "TPlayer::Preview_Image => FreeImage_LoadFromMemory failed"},
    {84, "TPlayer::Preview_Image => Can't preview image"},
    {85, "Sounds cannot be played: no sound device could be opened"},
    {86, "TPlayer::Preview_Sound => AUD_System_CreateStream failed"},
    {87, "TPlayer::Preview_Text => Cannot load text from stream"},
    {88, "Extracting"},
    {89, "Failed."},
    {90, "OK."},
    {91, "Loading:"},
    {92, "RegisterFoundFile => Can't create directory"},
    {93, "Looking in"},
    {94, "Recovering files to"},
    {95, "Recovered"},
    {96, "file(s)"},
    {97, "Please select file(s) of folder(s) to recover"},
    {99, "This version cannot save physical disk images, please choose a partition to save"},
    {100, "Drive image was successfully saved to file"},
    {101, "SaveSourceToFile failed."},
    {102, "Cannot save drive image..."},
    {103, "Please select or/and scan target drive..."},
    {104, "Found"},
    {105, "(no files found)"},
    {106, "Please select files or folders to search"},
    {107, "Please select a drive to search"},
    {108, "Press `Find` button to search files or press Ctrl+F"},
    {114, "Please select formats."},
    {115, "Time estimated: "},
    {116, "hour"},
    {117, "minute"},
    {118, "second"},
    {119, "hours"},
    {120, "minutes"},
    {121, "seconds"},
    {122, "Continue and lost current search results ?"},
    {200, "Welcome to Karvo Recovery"},
    {201, "Failed: its first cluster belongs to another file now, so its data was overwritten."},
    {202,
     "Kept with unreadable parts: %1 bytes of its %2 bytes could not be read and are written as "
     "zeros, the first at byte %3."},
    {203, "Kept, but cut short at %1 bytes of its %2 bytes: %3"},
    {204, "its cluster chain ends there."},
    {205, "no more free clusters follow it on the volume."},
    {206, "the rest of it would lie past the end of the volume."},
    {207, "its data runs end there."},
    {208, "the disk or image ends there."},
    {209, "- recovered %1 file(s)"},
    {210, ", %1 of them with unreadable parts or cut short"},
    {211, ", %1 failed"},
    {212, "nothing found"},
    {213, "%1 found"},
    {214, "Sector %1 cannot be read (%2); the scan read it as zeros and went on."},
    {215, "Sectors %1 to %2 cannot be read (%3); the scan read them as zeros and went on."},
    {216, "Scan complete: %1."},
    {217, "Unreadable sectors were read as zeros (%1 run)."},
    {218, "Unreadable sectors were read as zeros (%1 runs)."},
    {219, "Scan stopped by the user at sector %1 of %2; %3 so far. The results are incomplete."},
    {220,
     "Scan stopped by the user before it read the source; %1 so far. The results are incomplete."},
    {221, "Scan stopped by the user; %1 so far. The results are incomplete."},
    {222,
     "Scan ended at sector %1 of %2: a size script of a format failed; %3 so far. The results are "
     "incomplete."},
    {223,
     "Scan ended at sector %1 of %2: the sector cannot be read (%3); %4 so far. The results are "
     "incomplete."},
    {224,
     "To scan past unreadable sectors, turn on \"Skip over bad sectors\" on the Generic Scan page "
     "of Options."},
    {225, "Scan ended before it read the source; %1. The results are incomplete."},
    {226,
     "Scan ended before it read the source: the free space of the volume cannot be read; %1 so "
     "far. The results are incomplete."},
    {227, "Scan ended after an error at sector %1 of %2; %3 so far. The results are incomplete."},
    {228,
     "Scan ended after an error before it read the source; %1 so far. The results are incomplete."},
    {229, "Scan ended after an error; %1 so far. The results are incomplete."},
    {230,
     "These results are incomplete: the scan that found them ended before the end of the source."},
    {231, "The boot sector of this volume is damaged: the copy it keeps is read."},
    {232,
     "The volume reaches %1 bytes (%2 sectors of %3 bytes), but the source ends after %4 bytes: "
     "files past its end cannot be recovered whole."},
    {233, "Past the end of the source (cannot be recovered whole): %1"},
    {234, "%1 logical partition(s) beyond the partition table's room are not shown."},
    {235, "The first entry of the folder %1 is damaged; its other entries are listed."},
    {236,
     "The window cannot close while a job runs. Stop the scan first (the \"%1\" button of its "
     "window), then close this window."},
    {237,
     "The window cannot close while a job runs. Stop the job first (its Cancel button, or its "
     "command again), then close the window."},
    {238, "Saving the drive image was cancelled; the unfinished file was deleted."},
    {239, "Saving the drive image was cancelled; the unfinished file was kept: %1"},
    {240,
     "The image cannot be written there: choose a new file that is not the source itself.\n%1"},
    {241, "The preview folder cannot be found: set Preview.TempFolder in Settings.ini"},
    {242,
     "The user's manual cannot be shown: no web browser is set up on this system. The manual is "
     "the page %1"},
    {243,
     "Nothing on this system could open %1 (xdg-open ended with code %2). Install or choose a "
     "program for it, or open it by hand."},
    {244,
     "No web address is set for this link (%1 in Settings.ini); only http, https and mailto "
     "addresses are opened"},
    {245,
     "Help topic %1 cannot be shown: the HTML help folder \"Help\" beside the program is missing"},
    {246,
     "The user's manual cannot be shown: no program to open web pages (xdg-open) could be started. "
     "The manual's pages are in %1"},
    {250,
     "Kept, but cut short at %1 bytes: the disk or image ends there, where the scan ended the "
     "file, and its whole size is not known."},
    {251, "Failed: the disk or image ends before it, so none of its bytes can be read."},
    {252,
     "Kept, but pieced together around %1 cluster(s) in use by other files: from byte %2 on it "
     "may hold data that is not its own."},
    {253, "Failed: its entries lie past the end of the disk or image, so they could not be read."},
    {254, ", %1 of them with unreadable parts, cut short or pieced around clusters in use"},
    {255, ", %1 folder(s) whose entries could not be read"},
    {260, "%1 starts at sector %2, past the end of the disk (%3 sectors): it is not shown."},
    {261,
     "No partition in this disk's table is a FAT or NTFS volume that can be opened: %1 searches "
     "the whole disk for them."},
    {262,
     "This volume cannot be listed: its boot sector gives %1 reserved sectors, but the boot sector "
     "itself is one of them."},
    {263,
     "This volume cannot be listed: its boot sector gives %1 copies of the file allocation table "
     "(at most %2), so where its root folder lies is unknown."},
    {264, "This volume cannot be listed: its boot sector gives %1 entries for the root folder."},
    {265,
     "This volume cannot be listed: its boot sector gives cluster %1 for the root folder, outside "
     "the volume's clusters 2 to %2."},
    {270,
     "MFT record %1 is marked BAAD, but its update sequence and attributes check out: it is read "
     "like any other record."},
    {271,
     "MFT record %1 is marked BAAD and its update sequence does not check out: the record is left "
     "out, and with it its file's name and data."},
    {272,
     "MFT record %1 is marked BAAD and its attributes do not check out: the record is left out, "
     "and with it its file's name and data."},
    {273,
     "MFT record %1 is marked BAAD and its update sequence does not check out: the attributes it "
     "holds of the file in record %2 are left out."},
    {274,
     "MFT record %1 is marked BAAD and its attributes do not check out: the attributes it holds of "
     "the file in record %2 are left out."},
    {275, "The format database is incomplete: %1."},
    {276, "The format database cannot be read: %1."},
    {277, "The format database is damaged: %1."},
    {278, "Settings.ini: %1=%2 is outside %3 to %4; the scan uses %5."},
    {279, "This job cannot be cancelled. The window closes by itself when the job has ended."},
    {290, "Sector %1 of the source cannot be read: %2."},
    {291, "The source ends after %1 bytes of its %2 bytes."},
    {292, "The partial image stays in %1: the source's first %2 sectors."},
    {293,
     "The volume or partition claims %1 bytes, but the source ends after %2 bytes: the image holds "
     "the source's bytes only, without zeros for the rest."},
    {294, "This file cannot be previewed: %1."},
    {295, "The file %1 cannot be previewed: %2."},
    {296, "%1 bytes of its %2 bytes could not be read"},
    {297, "the disk or image ends before it does"},
    {298, "the volume holds only %1 bytes of its %2 bytes"},
    {299, "its data has been overwritten by another file"},
    {300, "(no extension)"},
    {310, "Settings.ini: %1=%2 is outside %3 to %4; the scan does not start."},
    {311, "TScanner::InitFormats => The formats cannot be loaded."},
    {330, "Failed: its first cluster %1 lies outside the volume's clusters 2 to %2."},
    {331, "its first cluster %1 lies outside the volume's clusters 2 to %2"},
    {332,
     "Kept, but its cluster chain is broken: the table marks %1 of its clusters free or does not "
     "link them to it, so from byte %2 on it may hold data that is not its own."},
    {333, ", %1 of them with unreadable parts, cut short or on a broken cluster chain"},
    {334,
     ", %1 of them with unreadable parts, cut short, pieced around clusters in use or on a broken "
     "cluster chain"},
    {335,
     "The folder %1 was read only in part: its entries from byte %2 of the folder on lie past the "
     "end of the disk or image, so they could not be read."},
    {336,
     "The folder %1 cannot be listed: its entries lie past the end of the disk or image, so they "
     "could not be read."},
    {337, "Failed: sector %1, which holds its entries, cannot be read (%2)."},
    {338,
     "The folder %1 cannot be listed: sector %2, which holds its entries, cannot be read (%3)."},
    {339,
     "The folder %1 cannot be listed: its first cluster %2 lies outside the volume's clusters 2 "
     "to %3."},
    {340,
     "The folder %1 cannot be listed: sector %2, where its entries would begin, holds no folder "
     "entries."},
    {341, "Failed: sector %1, where its entries would begin, holds no folder entries."},
    {350,
     "The window cannot close while files are being recovered. Stop the recovery first (click "
     "\"%1\" again, or press %2), then close the window."},
    {351,
     "The window cannot close while files are being searched. Stop the search first (click \"%1\" "
     "again, or press %2), then close the window."},
    {352, "Recovery stopped by the user before the end of the selection. Written so far:"},
    {360,
     "MFT record %1 is damaged: the runs of its attribute list begin at cluster %2 of the list, "
     "not at its start. The list is left out: what the record itself holds is read, and what the "
     "list would lead to in other records is not."},
    {361, "MFT record %1 is damaged: %2 %3"},
    {362, "its update sequence, %1 entries at byte %2, does not fit in its %3 bytes."},
    {363, "its header gives %1 bytes in use, which is not possible for a record of %2 bytes."},
    {364, "its header puts its first attribute at byte %1, where no attribute can begin."},
    {365, "its attribute at byte %1 gives a length of %2 bytes, which no attribute has."},
    {366, "its attribute at byte %1 reaches past the %2 bytes in use."},
    {367, "the name of its attribute at byte %1 lies outside the attribute."},
    {368, "the value of its attribute at byte %1 lies outside the attribute."},
    {369, "its file name at byte %1 is marked as kept outside the record, which a name never is."},
    {370, "its attributes end at byte %1, short of the %2 bytes in use."},
    {371, "its file name is damaged."},
    {372,
     "It is listed by the name its folder gives it, and its data is read as the record holds it."},
    {373,
     "It is listed by the name its folder gives it, and its data cannot be found, so it cannot be "
     "recovered."},
    {374, "It is listed as \"%1\", and its data is read as the record holds it."},
    {375, "It is listed as \"%1\", and its data cannot be found, so it cannot be recovered."},
    {376, "It is listed, but its data cannot be found, so it cannot be recovered."},
    {377,
     "MFT record %1 is damaged: the runs of its attribute list end after %2 of the list's %3 "
     "clusters. The list is left out: what the record itself holds is read, and what the list "
     "would lead to in other records is not."},
    {378, "its attribute list is damaged."},
    {379,
     "the file's data is marked compressed, but in units of 2 to the power 0 clusters: a unit of "
     "one cluster, in which nothing is compressed."},
    {380, "Failed: record %1, which holds it, is damaged: %2"},
    {381, "Failed: the record at byte %1 of the volume, which holds it, is damaged: %2"},
    {382,
     "Kept, but its record gives it %1 bytes, more than the %2 bytes allocated to it: the %2 "
     "bytes of the allocation are written, and their end may hold bytes that are not its own."},
    {383,
     "Its record gives it %1 initialised bytes beside %2 bytes of data, which cannot both be "
     "so: all %2 bytes of data are taken."},
    {384, ", %1 of them larger on record than their allocation"},
    {385, "the sectors that hold it cannot be read."},
    {386, "it begins with %1, not with \"FILE\"."},
    {390, "the file's data is found neither in it nor through its attribute list."},
    {391,
     "the sizes of the file's data are damaged: %1 bytes allocated, %2 bytes of data, %3 bytes "
     "initialised."},
    {393, "the file's data runs would begin at byte %1 of their attribute, past its %2 bytes."},
    {394, "a data run of the file has a field of %1 bytes, where a field has 1 to 8 bytes."},
    {395, "a data run of the file is %1 clusters long."},
    {396, "the file's data runs reach past the end of their attribute without an end byte."},
    {397, "a data run of the file would begin at cluster %1, outside the volume."},
    {398,
     "the file's data runs cover clusters %1 to %2 of the file, where the record says they end "
     "at %3 and allocates it %4 bytes (clusters 0 to %5)."},
    {399,
     "the file's data is said to be compressed in units of 2 to the power %1 clusters, larger than "
     "any volume uses."},
    {400,
     "The file system of this volume cannot be read, so the scan reads the whole volume, not only "
     "its free space."},
    {401,
     "Which clusters of this volume are free cannot be read, so the scan reads the whole volume."},
    {420,
     "The folder %1 was listed as far as byte %2 of it: its entries may go on in clusters that "
     "cannot be found."},
    {421,
     "The volume %2 cannot be listed: sector %1, where its boot sector places the root folder, "
     "holds no folder entries."},
    {440,
     "Kept, but its cluster chain joins that of %1 from byte %2 on, so from there it may hold data "
     "that is not its own."},
    {441,
     "Kept, but its cluster chain joins another cluster chain from byte %1 on, so from there it "
     "may hold data that is not its own."},
    {442,
     "Not written: the recovery was stopped while it was being written, and the %1 bytes written "
     "of it were deleted."},
    {443,
     "Not written: the recovery was stopped while it was being written; the %1 bytes written of it "
     "are kept, as Core.Recovery.DeleteAfterCancel asks."},
    {444, "Not written: the recovery was stopped before any of it was written."},
    {445, ", %1 not written because the recovery was stopped"},
    {460,
     "The volume claims %1 bytes, and the copy of its boot sector the %2 bytes after them, but "
     "the source ends after %3 bytes: the image holds the source's bytes only, without zeros for "
     "the rest."},
    {480,
     "%1 MFT record(s) marked in use no longer begin with \"FILE\", and no folder names a file in "
     "them, so they are not listed; the first is record %2."},
    {481,
     "Failed: record %1, which holds it, has %2 data attributes, more than the %3 that are "
     "searched for a file's data."},
    {482,
     "Failed: the record at byte %1 of the volume, which holds it, has %2 data attributes, more "
     "than the %3 that are searched for a file's data."},
    {483,
     "Failed: record %1, which would hold it, lies past the end of $MFT, which holds %2 records."},
    {484,
     "MFT record %1 has %2 data attributes, more than the %3 that are searched for a file's data. "
     "%4"},
    {500,
     "Kept, but record %1, which holds it, is torn: its sector at bytes %2 to %3 was not written "
     "with the rest of it, so what that sector holds may not be the file's own."},
    {501,
     "Kept, but the record at byte %1 of the volume, which holds it, is torn: its sector at bytes "
     "%2 to %3 was not written with the rest of it, so what that sector holds may not be the "
     "file's own."},
    {502, "Kept, but record %1, which holds it, is damaged: %2 %3"},
    {503, "Kept, but the record at byte %1 of the volume, which holds it, is damaged: %2 %3"},
    {504, "Its attributes end at byte %1, inside the record, and are read to there."},
    {505, "The end marker follows it at byte %1, so it is read as %2 bytes long."},
    {506,
     "the file's data runs are said to end at cluster %1 of the file, where they end at cluster "
     "%2."},
    {507,
     "The runs cover what the record allocates the file, and its data lies within them, so they "
     "are read as they are."},
    {508, "its header gives %1 bytes in use, which end before its first attribute at byte %2."},
    {509,
     "the file's data runs are said to begin at cluster %1 of the file, past any file's size."},
    {510, ", %1 of them read from a torn or damaged record"},
    {530,
     "MFT record %1 is damaged: its attribute list cannot be read. What the record itself holds is "
     "read, and what the list would lead to in other records is not."},
    {531,
     "MFT record %1 is damaged: the entry at byte %2 of its attribute list gives a length of %3 "
     "bytes, which no entry has. The entries from there on are left out: what the record itself "
     "holds and what the entries before lead to is read, and what the rest would lead to is not."},
    {532,
     "MFT record %1 is damaged: the entry at byte %2 of its attribute list gives a length of %3 "
     "bytes, which reaches past the end of the list. The entries from there on are left out: what "
     "the record itself holds and what the entries before lead to is read, and what the rest would "
     "lead to is not."},
    {533,
     "MFT record %1 is damaged: its attribute list places one of its names in record %2, where it "
     "cannot be read."},
    {534, "Its folders' indexes give it %1 more name(s), and it is listed by those too."},
    {560, "Entries of the folder %2 passed over as damaged: %1. Its other entries are listed."},
    {561,
     "The end mark at byte %1 of the folder %2 is followed by whole entries: it was passed over, "
     "and they are listed."},
    {562,
     "The first sector of the root folder %2, sector %1, is blank: the entries of the sectors "
     "after it are listed."},
    {580,
     "The scan starts at sector %1 of %2, as \"Start scan from\" on the Generic Scan page of "
     "Options says (Settings.ini: %3=%4); nothing before that sector is searched."},
    {581,
     "The scan starts at sector %1 of %2, after %3 of the %4 clusters it reads (%5 %), as "
     "\"Start scan from\" on the Generic Scan page of Options says (Settings.ini: %6=%7); "
     "nothing before that sector is searched."},
    {582,
     "The scan reads nothing: \"Start scan from\" on the Generic Scan page of Options starts it "
     "after the last of the %1 clusters it reads (Settings.ini: %2=%3)."},
    {583, "Start sector %1 lies outside the source: the last sector a scan may start at is %2."},
    {600, "Failed: its clusters belong to other files now, so its data was overwritten."},
    {601,
     "Kept, but %1 of its %2 clusters belong to other files now, so from byte %3 on it may hold "
     "data that is not its own."},
    {602, ", %1 of them with unreadable parts, cut short or in clusters other files hold now"},
    {603,
     ", %1 of them with unreadable parts, cut short, pieced around clusters in use, on a broken "
     "cluster chain or in clusters other files hold now"},
    {604,
     "The bitmap of the volume %1 ($Bitmap, MFT record 6) cannot be read, so a cluster that a "
     "file holds now is told of its deleted files only where that file's record claims it: a "
     "deleted file may hold the data of a file whose record cannot be read."},
    {620,
     "Record %1, which holds it, is torn: its sector at bytes %2 to %3 was not written with the "
     "rest of it, so what that sector holds may not be the file's own."},
    {621,
     "The record at byte %1 of the volume, which holds it, is torn: its sector at bytes %2 to %3 "
     "was not written with the rest of it, so what that sector holds may not be the file's own."},
    {640, "%1: %2"},
    {660,
     "The folder %1 lists nothing: its first cluster %2 belongs to another folder or file now, so "
     "the entries it held were overwritten."},
    {661,
     "Failed: its first cluster %1 belongs to another folder or file now, so the entries it held "
     "were overwritten."},
    {670,
     "The folder %1 was listed as far as byte %2 of it: its entries may go on in clusters that "
     "cannot be found. %3 searches the volume for them."},
    {680,
     "Kept, but its volume's bitmap cannot be read, so it was checked only against the "
     "clusters that other records claim: it may hold the data of a file whose record cannot be "
     "read."},
    {681, ", %1 of them not wholly checked for clusters other files hold now"},
    {700,
     "Failed: its clusters were written again for %1 after it was deleted, so its data was "
     "overwritten."},
    {701,
     "Failed: its clusters belong to other files now or were written again for %1 after it was "
     "deleted, so its data was overwritten."},
    {702,
     "Kept, but %1 of its %2 clusters belong to other files now, so its bytes %3 to %4 may "
     "hold data that is not its own."},
    {703,
     "Kept, but %1 of its %2 clusters were written again for %3 after it was deleted, so from "
     "byte %4 on it may hold data that is not its own."},
    {704,
     "Kept, but %1 of its %2 clusters were written again for %3 after it was deleted, so its "
     "bytes %4 to %5 may hold data that is not its own."},
    {705,
     "Kept, but %1 of its %2 clusters are also claimed by %3, and which of the two was written "
     "there last cannot be told, so from byte %4 on it may hold data that is not its own."},
    {706,
     "Kept, but %1 of its %2 clusters are also claimed by %3, and which of the two was written "
     "there last cannot be told, so its bytes %4 to %5 may hold data that is not its own."},
    {707,
     "Kept, but its data runs lead into clusters that %1 holds from byte %2 on, so from there "
     "it may hold data that is not its own."},
    {708,
     "Kept, but its data runs lead into clusters that %1 holds at its bytes %2 to %3, so those "
     "may hold data that is not its own."},
    {709,
     "MFT record %1: its attribute list was overwritten after the file was deleted: %2 of the "
     "list's %3 clusters belong to other files now or were written again for them. The list is "
     "left out: what the record itself holds is read, and what the list would lead to in other "
     "records is not."},
    {710,
     "The clusters that the records of the volume %1 claim cannot be gathered, so a cluster "
     "that a file written and deleted after one of its deleted files took, and that is free "
     "again, cannot be told: a deleted file may hold such data."},
    {711,
     "Failed: its attribute list, which tells where its data lies, was overwritten after it "
     "was deleted."},
    {712, "MFT record %1: its attribute list was overwritten after the file was deleted. %2"},
    {713,
     "Kept, but the clusters that its volume's records claim cannot be gathered, so it was "
     "checked only against the volume's bitmap: it may hold the data of a file written and "
     "deleted after it."},
    {714,
     "Kept, but it was not checked for clusters that other files hold now, as neither its "
     "volume's bitmap can be read nor the clusters its records claim be gathered: it may hold "
     "their data."},
    {750, "The boot sector of the volume %1 gives its %3 as %2, but %4: %5 was taken instead."},
    {751, "reserved sectors"},
    {752, "number of copies of the file allocation table"},
    {753, "sectors per copy of the file allocation table"},
    {754, "number of root folder entries"},
    {755, "sectors per cluster"},
    {756, "the file allocation table begins at sector %1"},
    {757, "copy %1 of the file allocation table begins at sector %2"},
    {758, "the folder %1 begins at sector %2, where its own entry names its cluster, %3"},
    {759,
     "The folder %1 cannot be listed: its own entry names cluster %2, which the boot sector of its "
     "volume places at sector %3, not at sector %4 where the folder lies, and where the volume's "
     "clusters lie is unknown."},
    {760, "The volume %1 cannot be listed: %2. %3 searches it for its folders."},
    {761,
     "its boot sector gives its reserved sectors as %1, but sector %1, where the file allocation "
     "table would begin, does not begin as one does"},
    {762,
     "its boot sector gives its sectors per copy of the file allocation table as %1, but sector "
     "%2, where copy %3 would begin, does not begin as the first copy does"},
    {763,
     "sector %4, where its boot sector places the root folder (after reserved sectors: %1, copies "
     "of the file allocation table: %2, sectors per copy: %3), reads as part of a table"},
    {764,
     "sector %4, where its boot sector places the root folder (after reserved sectors: %1, copies "
     "of the file allocation table: %2, sectors per copy: %3), begins with a folder's own entries"},
    {765,
     "most entries from sector %4 on, where its boot sector places the root folder (after reserved "
     "sectors: %1, copies of the file allocation table: %2, sectors per copy: %3), read as "
     "damaged"},
    {766,
     "sector %2, where its boot sector places the root folder after its one copy of the file "
     "allocation table (sectors per copy: %1), is blank with entries after it, and no folder's own "
     "entry tells whether the table ends a sector later"},
    {767,
     "its boot sector gives its sectors per copy of the file allocation table as %1, room for %2 "
     "clusters, but its other fields give %3 clusters"},
    {768,
     "its boot sector gives its sectors per cluster as %1, which end the volume at cluster %2, but "
     "%3 entries of the file allocation table run past it"},
    {769,
     "its boot sector places its areas where they do not lie, and more than one change of a field "
     "fits what the volume holds"},
};

}  // namespace

// Returns a view of the whole constexpr table, in table order (rising codes). The array and the
// string literals its Default pointers name have static storage, so the span and every text
// pointer taken from it stay valid for the life of the program; callers need not copy them.
// Iterating the span walks the same entries, in the same order, that FindBuiltInText searches and
// BuiltInLanguageFileText writes.
std::span<const BuiltInText> BuiltInTexts() { return kTexts; }

// Looks up one code's default wording and returns nullptr when the table has no entry for it,
// including codes that fall in a gap or lie outside 0 to 769; callers must check the result before
// using it. The lookup costs about log2 of the entry count in comparisons instead of a scan, which
// is why the table must stay sorted by code.
const char* FindBuiltInText(int code) {
    // The comparator takes the table entry first and the searched code second, the order
    // std::lower_bound uses for its element-versus-value test, so it yields the first entry whose
    // Code is not less than the code asked for. Worked cases: code 105 lands on the entry for 105
    // itself; code 5 lands on the entry for 6, the next code up; code 800 runs past the last
    // entry, 769, and yields the end iterator; a negative code lands on the entry for 0.
    const auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                                     [](const BuiltInText& t, int c) { return t.Code < c; });
    // The end check must come first, since dereferencing the end iterator is undefined; only then
    // is the found entry compared with the code, because lower_bound also stops on the next higher
    // code. So code 105 returns its text, while code 5, which stopped on 6, and code 800, which
    // reached the end, both return nullptr. As codes are unique, at most one entry can match and
    // no further search is needed.
    return it != std::end(kTexts) && it->Code == code ? it->Default : nullptr;
}

// Writes the whole table as the text of a language file, so a file can be produced that holds
// every built-in default under its code. The result depends only on the constant table and
// LangEncodeForFile, so each call builds the same string; it is built afresh each time, in one
// growing string.
std::string BuiltInLanguageFileText() {
    // The output always starts with the "[Strings]" section line, so every code=text line after it
    // belongs to that section. The table is never empty, so the section always holds one line per
    // table entry after this header.
    std::string out = "[Strings]\n";
    for (const BuiltInText& t : kTexts)
        out += std::to_string(t.Code) + "=" + LangEncodeForFile(t.Default) + "\n";
    // Each entry becomes one line of the decimal code, an equals sign, the wording as
    // LangEncodeForFile returns it, and a newline, in table order, so the lines rise by code. For
    // example the entry for 0 gives "0=" followed by the encoded "Lost files" and a newline. Gaps
    // in the codes leave no empty lines. Texts 42 and 240 hold a raw newline in their wording;
    // whatever LangEncodeForFile returns for them is written unchanged.
    return out;
}
