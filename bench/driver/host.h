// A headless stand-in for the main window, as far as the engines reach it:
// the drive tree, the file list, the item manager, the source cache and the
// ThreadStatus callbacks (carried to the main thread as the window's are), a
// program folder of its own holding the format database and the settings of
// the run, and the engine's reports written to stderr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/cache/recover_request.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "disk/status/show_progress_record.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/vcl.h"

namespace bench {

struct Counters {
    uint64_t fileRows = 0;
    uint64_t folderRows = 0;  // rows of the file system's folders, not of commands
};

class Host {
public:
    // The program folder of the run is a fresh temporary folder holding a
    // copy of programFolder's format database, settings and languages, with
    // `settings` ("Key=Value", section MAIN) written over the settings.
    Host(const std::string& programFolder, const std::vector<std::string>& settings);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // False when the program folder could not be made.
    bool Ready() const { return ready_; }
    // The physical drive number that AddDisk gives its image.
    static constexpr uint8_t kDiskNumber = 0;
    const std::string& ProgramFolder() const { return folder_; }

    // A top-level node for an image file of one volume, as "Add image" makes it.
    TTreeNode* AddImage(const std::string& path);
    // A top-level node for an image that stands for a whole physical disk
    // through the device map, as a raw image (one without a volume) must.
    // The disk's entry gets diskProperties ("SlowSectors=0-99999:10").
    TTreeNode* AddDisk(const std::string& path);
    std::vector<std::string> diskProperties;
    // A command node under a listed node, as the listing adds them.
    TTreeNode* AddCommand(TTreeNode* parent, uint32_t id);
    // Makes node the one being listed, as a click does.
    void Point(TTreeNode* node);
    // Lists a node through the source cache, as a click on it does.
    bool Click(TTreeNode* node);
    // The cache slot of a node's source, loaded and analysed.
    VZPluginSlot* SlotOf(TTreeNode* node);

    std::unique_ptr<TTreeView> tree;
    std::unique_ptr<TListView> files;
    std::unique_ptr<TProgressBar> bar;
    ThreadStatus status{};
    ShowProgressRecord progress{};
    VZ_ItemManager items;
    VZ_SourceCache cache;
    TFileExtractor extractor;
    uint32_t treeClickState = 0;
    Counters counters;

private:
    void FillStatus();
    void ReadCacheSettings();
    std::string folder_;
    bool ready_ = false;
};

}  // namespace bench
