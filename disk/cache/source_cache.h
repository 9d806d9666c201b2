// The cache of loaded sources. Every source the user opens stays loaded in a
// slot until the main window closes; the listing of drive-tree nodes, the
// recovery of listed rows and the commands reach sources through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "disk/cache/plugin_slot.h"
#include "disk/cache/recover_request.h"
#include "disk/fat/fat_types.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/vcl.h"

struct PartitionEntry;

constexpr int kCacheSlotCount = 1000;
// The last five slots are never used.
constexpr int kCacheUsableSlots = 995;

class VZ_SourceCache : public VZ_Base {
public:
    VZ_SourceCache();
    ~VZ_SourceCache();
    VZ_SourceCache(const VZ_SourceCache&) = delete;
    VZ_SourceCache& operator=(const VZ_SourceCache&) = delete;

    // --- Slots -------------------------------------------------------------------
    // The slot of the source, loaded into the next free slot when absent; NULL
    // when it cannot be loaded or the cache is full (reported). A slot loaded
    // without analysis is analysed on the first request that asks for it.
    VZPluginSlot* GetSourceFromCache(const VZ_Source* source, bool analyse, bool reload);
    // Opens the source into slot `index`; NULL only when it cannot be opened.
    VZPluginSlot* LoadSourceToSlot(const VZ_Source* source, bool analyse, int index);
    // Closes and empties every used slot; harmless when called twice.
    void ClearAll();
    // Reads the file system of a loaded slot (NTFS tables or the FAT); a
    // failure logs text 67 and leaves the slot unanalysed.
    void AnalyseSlot(VZPluginSlot* slot);

    // Slot `index`, made on first use. Throws std::bad_alloc.
    VZPluginSlot* Slot(int index);
    // The loaded slot of a node record's source without loading it (the
    // record's cache slot as other parts call it), NULL when not loaded.
    VZPluginSlot* FindSlot(const TreeNodeData* record);
    // The loaded slots of whole image files, in the order they were loaded
    // (each image once, however many nodes named it).
    std::vector<VZPluginSlot*> ImageSlots();

    // --- Listing -------------------------------------------------------------
    // Lists the node that status->CurrentNode names (its record in
    // status->CurrentNodeData) into the file list and the tree.
    bool EnumItemFiles(ThreadStatus* status, bool reload, bool quiet);
    // Adds the caption row of a scan type's result group.
    void DublicateCommandToListView(TTreeNode* commandNode, int scanType);
    // Adds a partition node for each usable entry of the table under the
    // status's current node; the number added. An entry that starts past the
    // disk's end is left out with a line in the log.
    int AddPartitionItems(ThreadStatus* status, VZ_Drive* drive, const PartitionEntry* table);

    // --- Recovery ------------------------------------------------------------
    // One row into a file, into memory or its size only (see VZ_RecoverRequest);
    // pointer-sized because memory mode returns a block's address.
    uintptr_t RecoverFile(TFileExtractor* context, VZ_RecoverRequest* request);

    // --- Fields --------------------------------------------------------------
    // Made as sources are loaded: a thousand empty slots made up front
    // would cost every start of the program.
    std::unique_ptr<std::unique_ptr<VZPluginSlot>[]> Slots;
    int32_t Count = 0;
    int32_t CacheSizeRecords = 16;
    int32_t BufferSizeClusters = 512;
    uint8_t ShowOnlyDeletedFiles = 0;
    uint8_t NoProgress = 0;  // set: the listing never starts or stops progress
    ThreadStatus* Status = nullptr;
    FatListParams FatParams{};
    VZPluginSlot* CurrentSlot = nullptr;
    VZ_Drive* CurrentDrive = nullptr;
    TGenericScanResult* CurrentStore = nullptr;
    TTreeNode* CaptionNode = nullptr;  // command node most recently added with a caption row
    uint8_t WalkRunning = 0;           // set by the main window while its walk runs
    // Set by the walk while it lists a level again on its way back: the
    // level said what lies past the source's end when it was entered.
    uint8_t WalkRelisting = 0;
    // Folders listed (not listed again by a walk) whose entries the source
    // held only in part or not at all, since the count was last cleared: a
    // recovery counts those its walk entered.
    uint32_t FoldersNotRead = 0;

    // The analysis of each file system, reached through its table.
    bool AnalyseNtfs(VZPluginSlot* slot);
    bool AnalyseFat(VZPluginSlot* slot);

private:
    bool ListItemFiles(ThreadStatus* status, bool reload, bool quiet);
    uintptr_t RecoverRow(TFileExtractor* context, VZ_RecoverRequest* request);
    bool AnalyseFileSystem(VZPluginSlot* slot);
    void CloseSlot(VZPluginSlot* slot);
    bool ListSource(ThreadStatus* status, VZPluginSlot* slot, TreeNodeData* record);
    bool ListFolder(ThreadStatus* status, VZPluginSlot* slot, TreeNodeData* record);
    TTreeNode* AddCommandNode(ThreadStatus* status, uint32_t id);
};

// Adds one stored find as a file-list row through status->AddFileRow; always true.
bool RenderFoundFile(TFoundFile* file, TGenericScanResult* store, uint32_t rowData,
                     ThreadStatus* status);
// The per-child callback of TAbstractTree::EnumChildren over the cache's current store.
bool RenderFoundFileCallback(void* cache, uint32_t index, TFoundFile* node, uint32_t unused);
