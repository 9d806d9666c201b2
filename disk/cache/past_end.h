// Files of a listing that a short source does not hold whole. A source may
// end before its volume does (an image of a failing disk, a partition cut
// short): a file whose data lies past that end is recovered with zeros where
// its data should be, and the user is told so when its folder is listed,
// before recovering it.
#pragma once

#include <cstdint>

#include "disk/status/thread_status.h"

class VZ_Drive;
class VZ_SourceCache;
class VZPluginSlot;
namespace vcl {
class TListItem;
}

// How far a recovery reads into the volume for a row: the byte after the last
// byte of the file's data, counted from the start of the volume; 0 when the
// data is not read from the volume's clusters (empty, resident, not found).
// The FAT chain is taken as the recovery takes it (the slot's table, or
// consecutive clusters without one).
uint64_t FatDataReach(VZ_Drive& drive, const uint8_t* fatTable, uint32_t firstCluster,
                      uint64_t size);
// The same for the unnamed data of an NTFS file record (a copy of the
// record's bytes, which this may rewrite).
uint64_t NtDataReach(VZ_Drive& drive, uint8_t* record);

// After a listing of the slot's source: names, in warnings of the message
// list, the file rows of status->FileList whose data reaches past the end of
// the source, and the FAT folder rows whose own first cluster does. Nothing is read unless the
// source ends before its volume does.
void ReportRowsPastEnd(ThreadStatus* status, VZPluginSlot* slot, const TreeNodeData& listed);

// Whether the entries of a folder row (a folder of a loaded volume) lie past
// the end of the source (its first cluster begins past it): the folder lists
// nothing and recovers nothing, and a recovery that meets it names it with
// that cause.
bool FolderEntriesPastEnd(VZ_SourceCache& cache, const vcl::TListItem& row);
