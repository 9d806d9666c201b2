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
// the source, and the FAT folder rows whose own first cluster does. Nothing
// is read unless the source ends before its volume does.
void ReportRowsPastEnd(ThreadStatus* status, VZPluginSlot* slot, const TreeNodeData& listed);

// After a listing of the folder of status->CurrentNode that stopped where
// the source ends (`unreadFrom`, a byte of the folder): says, in a warning of
// the message list, that the folder was read only in part, or not at all.
void ReportFolderReadInPart(ThreadStatus* status, uint64_t unreadFrom);

// Why a folder's own entries cannot be read, told before it is listed: the
// folder lists nothing and recovers nothing, and a listing or a recovery that
// meets it names it with that cause.
struct FolderUnread {
    enum class Cause : uint8_t {
        None,
        PastEnd,     // its entries begin past the end of the source
        Unreadable,  // a sector of its first piece cannot be read
        Outside,     // its first cluster lies outside the volume's clusters
        NotAFolder,  // its first piece does not begin as a folder's entries do
        Taken,       // a deleted folder whose first cluster another folder or file holds now
    };
    Cause cause = Cause::None;
    // Unreadable: the first such sector; NotAFolder: the piece's first
    // sector; from the volume's start.
    uint64_t sector = 0;
    uint32_t error = 0;  // Unreadable: the system's code for it
    // Outside: the folder's first cluster and the volume's last; Taken: its
    // first cluster.
    uint64_t cluster = 0;
    uint64_t lastCluster = 0;
    explicit operator bool() const { return cause != Cause::None; }
};

// For a folder of a loaded volume (a listed folder, or one the folder search
// found): reads the piece its listing reads first, without a report.
FolderUnread FolderEntriesUnread(VZ_SourceCache& cache, const TreeNodeData& folder);
// The same for a folder row; a file row, or a row of another kind of node,
// has no such cause.
FolderUnread FolderEntriesUnread(VZ_SourceCache& cache, const vcl::TListItem& row);
// Says in an error line of the message list why the folder of
// status->CurrentNode cannot be listed.
void ReportFolderUnread(ThreadStatus* status, const FolderUnread& unread);
