// What the main window hands to VZ_SourceCache::RecoverFile: the extraction
// context it keeps for the whole run, and one request per row.
#pragma once

#include <cstdint>

#include "disk/source/recover_outcome.h"
#include "disk/status/show_progress_record.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/vcl.h"

class VZ_SourceCache;

// Deliver the data in a block of the C runtime heap (the result is its address).
constexpr uint32_t VZ_RECOVER_TO_MEMORY = 0x10;
// Only return the listed size; wins over VZ_RECOVER_TO_MEMORY.
constexpr uint32_t VZ_RECOVER_SIZE_ONLY = 0x20;

struct TFileExtractor {
    CancelFlag* CancelByte = nullptr;  // the cancel flag of the source last read
    ShowProgressRecord* Progress = nullptr;
    ThreadStatus* Status = nullptr;
    VZ_SourceCache* Cache = nullptr;
    uint32_t BufferSize = 16;  // sectors per read of the NTFS extraction
    AnsiString DestinationFolder;
    // The file the last file-mode call created (its free name), "" when none:
    // what a caller deletes after a failure, never a file that was there before.
    AnsiString LastTargetPath;
    // What the last file-mode call wrote: whole, kept with unreadable parts,
    // cut short, or overwritten. Beside the result, which stays 0 or 1.
    RecoverOutcome LastOutcome;
};

struct VZ_RecoverRequest {
    uint8_t IsBackgroundRecovery = 0;  // open the source privately instead of from the cache
    TTreeNode* SourceNode = nullptr;   // the node whose contents the list shows
    TListItem* FileRow =
        nullptr;  // caption = name, Data = per-node meaning, size in FileRow's columns
    uint32_t Flags = 0;
    TreeNodeData* NodeData = nullptr;  // used instead of SourceNode's record when set
};
