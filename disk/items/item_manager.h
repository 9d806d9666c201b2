// The drive-tree item manager: folder nodes under listed nodes, the command
// node captions, partition nodes, and the records every node carries.
#pragma once

#include <cstdint>
#include <string>

#include "disk/source/vz_base.h"
#include "disk/status/thread_status.h"
#include "disk/status/tree_node_data.h"
#include "platform/vcl/vcl.h"

class VZ_Drive;

// Tree and row images these operations name.
constexpr int kImageSelectedFolder = 32;
constexpr int kImageFoundPartition = 27;

class VZ_ItemManager : public VZ_Base {
public:
    explicit VZ_ItemManager(ThreadStatus* status = nullptr) : Status(status) {}
    ~VZ_ItemManager();
    VZ_ItemManager(const VZ_ItemManager&) = delete;
    VZ_ItemManager& operator=(const VZ_ItemManager&) = delete;

    // A folder node (item type 2) under parent (NULL: a top-level node);
    // selected image 32. NULL when its record cannot be had (reported; the
    // node stays without a record).
    TTreeNode* AddChildItem(TTreeNode* parent, int imageIndex, AnsiString caption, uint64_t param,
                            intptr_t nodeIndex, int32_t resultKind);
    // A result folder node (item type 3, parameter 0); the image serves as
    // the selected image too. Note the order: result kind before node index.
    TTreeNode* AddChildItemEx(TTreeNode* parent, AnsiString caption, int imageIndex,
                              int32_t resultKind, intptr_t nodeIndex);
    // One partition node of a whole disk under the status's current node, and its row.
    void AddPartitionSource(VZ_Drive* drive, uint64_t startSector, uint64_t sectorCount,
                            AnsiString caption);

    // The last listed node, kept by the main window.
    struct TPInfo {
        AnsiString Caption;
        TreeNodeData* Data = nullptr;
    };

    // Group nodes of the drive tree, filled by the main window.
    TTreeNode* LogicalGroup = nullptr;
    TTreeNode* LogicalSubGroups[5] = {};
    TTreeNode* PhysicalGroup = nullptr;
    TTreeNode* ImagesGroup = nullptr;

    ThreadStatus* Status = nullptr;
    TreeNodeData* LastRecord = nullptr;  // made by the last add; owned by its node
    uint8_t LastAddOk = 0;
    TPInfo Info;

private:
    TTreeNode* AddRecordNode(TTreeNode* parent, const AnsiString& caption, int imageIndex,
                             int selectedIndex, TreeNodeData*& record);
};

// --- Node records ----------------------------------------------------------------
// Records live on the C runtime heap with their image name (malloc); a node's
// owner frees them with FreeTreeNodeData (or free() of the name, then of the record) when the node
// goes.

// item type -1, no image name, drive letter and physical number 0xFF, file-system code -1.
TreeNodeData* NewTreeNodeData();
// A copy with its own copy of the image name; a fresh record for NULL. NULL on allocation failure.
TreeNodeData* CopyTreeNodeData(const TreeNodeData* source);
void FreeTreeNodeData(TreeNodeData* record);
// The record a node carries, NULL for none.
inline TreeNodeData* TreeNodeDataOf(const TTreeNode* node) {
    return node ? static_cast<TreeNodeData*>(node->Data) : nullptr;
}

// The folder a node stands for, as a line of the message list names it: the
// captions from its drive (with the disk's before a partition's) down to
// it, joined by '/'; a drive's node is its root, which ends with '/'. With
// two sources open, their folders of one name are told apart.
std::string FolderPlaceOf(const TTreeNode* node);

// --- Captions and icons -----------------------------------------------------------
// Caption of a command node; an id outside 0..8 (taken unsigned) is reported
// ("Internal error. GetCommandName: Invalid command id") and gives "???".
AnsiString GetCommandName(void* owner, int commandId);

// Index in `list` of the extension's small icon ("." included, ".txt"), -1
// when there is none. Faded icons (deleted rows) are blended half-way to
// white. Results are cached per image list, extension and fading, so the
// list gains one image per distinct icon, not per row.
int GetFileTypeIcon(TCustomImageList* list, const char* extension, bool faded);
// The picture that the window shows for a file type: the window may install a
// resolver that stands in for icons its theme lacks; without one this is
// GetFileTypeIcon. Install it before any thread that adds rows starts.
using FileTypeIconResolver = int (*)(TCustomImageList* list, const char* extension, bool faded);
void SetFileTypeIconResolver(FileTypeIconResolver resolver);
int ResolveFileTypeIcon(TCustomImageList* list, const char* extension, bool faded);
// The first n bytes as an unsigned little-endian number (n >= 4 uses 4 bytes).
uint32_t PackBytesLE(const uint8_t* bytes, int n);
// Empties the icon cache (a new image list, or tests).
void ResetFileTypeIconCache();
