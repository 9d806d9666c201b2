// The user texts of the disk layer, looked up by number with their defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/fat/fat_placement.h"
#include "disk/fat/fat_types.h"
#include "disk/source/boot_sector.h"

std::string DiskText(int code, const char* defaultText);

// ReportError with the text of `code`.
void ReportDiskText(void* sender, int code, const char* defaultText);
// ReportError with the system's text for the last error.
void ReportSystemError(void* sender);

// The line that says a volume reaches past the end of its source: the
// volume's sectors and their size as its boot sector gives them, and the
// bytes the source holds from the volume's start. Bytes, not sectors, so
// that a damaged sector size shows.
std::string ShortSourceText(uint64_t volumeSectors, uint64_t bytesPerSector, uint64_t sourceBytes);
// A line that names files whose data lies wholly or partly past the end of a
// short source (`names`: a few of them, joined).
std::string PastEndFilesText(const std::string& names);
// The line that says a folder (`folder`: its node's caption) was listed only
// as far as the source holds it: its entries from the folder's byte
// `unreadFrom` on lie past the end.
std::string FolderReadInPartText(const std::string& folder, uint64_t unreadFrom);
// The line that says a folder lists nothing: its entries lie past the end of
// the source.
std::string FolderPastEndText(const std::string& folder);
// The line that says a folder lists nothing: `sector` of the volume, where
// its entries lie, cannot be read (`error`: the system's code).
std::string FolderUnreadableText(const std::string& folder, uint64_t sector, uint32_t error);
// A folder whose first cluster lies outside the volume's clusters 2 to `last`.
std::string FolderOutsideText(const std::string& folder, uint64_t cluster, uint64_t last);
// A folder whose entries would begin at `sector`, which holds no folder entries.
std::string FolderNotAFolderText(const std::string& folder, uint64_t sector);
// A folder the folder search found, listed as far as byte `listed` of it:
// its next cluster is none of its own, and its entries may go on elsewhere.
std::string FolderMayGoOnText(const std::string& folder, uint64_t listed);
// A deleted folder (`folder`: its place, `FolderPlaceOf`) listed as far as
// byte `listed` of it, which its first cluster ends with: its entries may go
// on in clusters the table no longer links, which the command `scan` (the
// caption of the FAT folder search) looks for.
std::string DeletedFolderMayGoOnText(const std::string& folder, uint64_t listed,
                                     const std::string& scan);
// A volume (`volume`: its root's place, `FolderPlaceOf`) whose boot sector
// places the root folder at `sector`, which holds no folder entries.
std::string RootNoEntriesText(const std::string& volume, uint64_t sector);
// A folder the folder search found at `sector` on a volume whose fields
// place its areas wrongly: its own entry names `cluster`, which the fields
// place at `placed`.
std::string FolderMisplacedText(const std::string& folder, uint64_t cluster, uint64_t placed,
                                uint64_t sector);
// The line said of a volume whose fields place its areas wrongly: which
// field was taken anew and where the volume shows it, or, where no one
// field places them right, which fields place what where, what lies there
// instead, and that `scan` (the caption of the search for lost folders)
// searches the volume. `error` tells an error line from a warning.
std::string FatPlacementText(const std::string& volume, const FatPlacement& placement,
                             const std::string& scan, bool& error);
// The line that says a volume is read through the copy of its damaged boot
// sector.
std::string BootCopyText();
// The lines a folder's listing says of what it passed over, each naming the
// folder by its place (`FolderPlaceOf`): its own first entry damaged and the
// rest listed; how many entries, bytes no folder entry holds, it passed
// over; its end mark at byte `at` of the folder followed by whole entries,
// which were listed; the root's first sector, `sector`, blank and the
// entries of the sectors after it listed.
std::string DamagedFirstEntryText(const std::string& folder);
std::string DamagedEntriesText(const std::string& folder, uint64_t count);
std::string EndMarkPassedText(const std::string& folder, uint64_t at);
std::string BlankRootSectorText(const std::string& root, uint64_t sector);
// Those of the four lines above that a FAT listing's parameters call for,
// in that order: the blank first sector, the damaged first entry, the count,
// the end mark.
std::vector<std::string> FatPassedOverTexts(const std::string& folder, const FatListParams& params);
// A deleted folder whose first cluster, `cluster`, another folder or file
// holds now: it lists nothing, as the entries it held were overwritten.
std::string FolderTakenText(const std::string& folder, uint64_t cluster);
// The line that says how many logical partitions did not fit the table.
std::string LeftOutPartitionsText(int count);
// The line that says a partition entry starts past the end of the disk and
// is not shown (`caption`: the entry as its node would be named).
std::string PastEndPartitionText(const std::string& caption, uint64_t start, uint64_t diskSectors);
// The line that says no entry of a disk's partition table is offered
// (`partitionScan`: the caption of the command that searches the disk).
std::string NoUsablePartitionText(const std::string& partitionScan);
// The line that says why a FAT volume lists nothing; "" when `check` names
// no damage. `maxCluster`: the volume's last cluster number.
std::string FatListingDamageText(const FatListingCheck& check, uint64_t maxCluster);
