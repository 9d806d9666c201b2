// A stand-in for the main window in tests of the source cache, the drive-tree
// items and the walk: a real tree view, file list and image list, and the
// ThreadStatus callbacks doing what the main window's do (rows with their
// columns and folder marks, folder nodes with a placeholder child, log lines,
// progress start and stop counted).
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/format.h"
#include "disk/cache/source_cache.h"
#include "disk/items/file_row.h"
#include "disk/items/item_manager.h"
#include "disk/walk/file_enum.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"
#include "tests/fixtures/fixtures.h"

namespace ktest {

using TAVRO::System::Strings::IsFolderRow;
using TAVRO::System::Strings::SetFolderRowMark;

struct Window;
inline Window*& Current() {
    static Window* w = nullptr;
    return w;
}

struct Window {
    Window() {
        TAVRO::System::Memory::vinit();
        Current() = this;
        tree = std::make_unique<TTreeView>(nullptr);
        files = std::make_unique<TListView>(nullptr);
        images = std::make_unique<TImageList>(nullptr);
        // Each fixed image index used below (33 to 39) must name an entry in this list, so
        // placeholder icons fill indexes 0 to 40 before any row or node is added.
        for (int i = 0; i < 41; ++i) images->AddThemeIcon("image-missing", nullptr);
        files->MultiSelect = true;
        // A freed row's address can be reused by a later row, so its entry is dropped here;
        // otherwise that row would inherit a stale deleted mark.
        files->OnDeletion = [](TObject*, TListItem* row) { Current()->rowDeleted.erase(row); };
        // Every tree node here carries a record from NewTreeNodeData. This handler frees it
        // whenever the node goes, including on the Clear in the destructor.
        tree->OnDeletion = [](TObject*, TTreeNode* node) {
            FreeTreeNodeData(TreeNodeDataOf(node));
            node->Data = nullptr;
        };
        status.Tree = tree.get();
        status.FileList = files.get();
        status.TreeImages = images.get();
        status.AddFileRow = AddFileRow;
        status.AddFolderTreeNode = AddFolderTreeNode;
        status.AddFolderRow = AddFolderRow;
        // Commands are only recorded and reported as run; none of them does anything.
        status.RunCommand = [](uint32_t id) {
            Current()->commands.push_back(id);
            return true;
        };
        status.TreeClickState = &treeClickState;
        status.ItemManager = &items;
        status.LogInfo = [](const char* t) { Current()->infos.push_back(t); };
        status.LogWarning = [](const char* t) { Current()->warnings.push_back(t); };
        status.LogError = [](const char* t) { Current()->errors.push_back(t); };
        status.StartProgress = [] { ++Current()->progressStarts; };
        status.StopProgress = [] { ++Current()->progressStops; };
        // The item manager and the cache call back through this status, so their rows and nodes
        // land in this window's views.
        items.Status = &status;
        cache.Status = &status;
        GlobalErrorHandler = [](const char* t, int) { Current()->reported.push_back(t ? t : ""); };
        TErrHook = GlobalErrorHandler;
    }
    // The rows and nodes are cleared while Current() still points here, because the deletion
    // handlers read it. The hooks are reset last so that later reports never reach a destroyed
    // window.
    ~Window() {
        files->Items->Clear();
        tree->Items->Clear();
        cache.ClearAll();
        GlobalErrorHandler = nullptr;
        TErrHook = nullptr;
        Current() = nullptr;
    }

    // A source node at the top of the tree, as the drive tree adds them.
    TTreeNode* AddImageSource(const std::string& path) {
        TTreeNode* node = tree->Items->AddChild(nullptr, path);
        TreeNodeData* record = NewTreeNodeData();
        record->ItemType = ITEM_TYPE_SOURCE;
        // The path is copied, so the record does not point into the caller's string.
        record->Source.ImageFileName = strdup(path.c_str());
        record->Source.Flags = VZ_FILE;
        node->Data = record;
        return node;
    }
    TTreeNode* AddPhysicalSource(uint8_t number) {
        TTreeNode* node = tree->Items->AddChild(nullptr, "Hard Drive");
        TreeNodeData* record = NewTreeNodeData();
        record->ItemType = ITEM_TYPE_SOURCE;
        record->Source.PhysicalNumber = number;
        record->Source.Flags = VZ_PHYSICAL;
        node->Data = record;
        return node;
    }

    // What a click on the node does.
    bool Click(TTreeNode* node, bool reload = false, bool quiet = false) {
        // The selection and both current-node fields are set before the cache enumerates, since
        // EnumItemFiles reads the node to list from the status. Its return value is the click's
        // result.
        tree->Selected = node;
        status.CurrentNode = node;
        status.CurrentNodeData = TreeNodeDataOf(node);
        return cache.EnumItemFiles(&status, reload, quiet);
    }

    // The icon is looked up by the text from the last dot on, e.g. "a.tar.gz" gives ".gz" and a
    // name without a dot gives "". A negative lookup falls back to 35, or 36 when deleted. The
    // row's Data keeps the value the walk passed, which ktest::ListTree reads back as the file's
    // data.
    static void AddFileRow(const char* name, uint64_t size, const char* type, const char* c,
                           const char* m, const char* a, uintptr_t data, uint8_t deleted) {
        Window& w = *Current();
        TListItem* row = w.files->Items->Add();
        row->Caption = name;
        row->Data = reinterpret_cast<void*>(data);
        std::string name_(name);
        const size_t dot = name_.rfind('.');
        int image = GetFileTypeIcon(w.images.get(),
                                    dot == std::string::npos ? "" : name_.c_str() + dot, deleted);
        row->ImageIndex = image >= 0 ? image : (deleted ? 36 : 35);
        FileRow::Listed(size, type, c, m, a).AppendTo(row);
        SetFolderRowMark(row, false);
        w.rowDeleted[row] = deleted;
    }
    static TTreeNode* AddFolderTreeNode(TTreeNode* parent, const char* name, uint64_t value,
                                        uint32_t, uintptr_t extra, uint8_t deleted) {
        Window& w = *Current();
        // "|LF" is the walk's name for the lost-files folder. It gets image 39 and the caption
        // "Lost files"; other folders get 33, or 34 when deleted.
        const bool lost = std::string(name) == "|LF";
        TTreeNode* node = w.items.AddChildItem(parent, lost ? 39 : (deleted ? 34 : 33),
                                               lost ? "Lost files" : name, value,
                                               static_cast<intptr_t>(extra), 0);
        // When AddChildItem gives no node, no placeholder is added and null goes back to the walk.
        if (!node) return nullptr;
        // The empty child with a separator record makes the folder node expandable before it has
        // been listed.
        TTreeNode* dummy = w.tree->Items->AddChild(node, "");
        TreeNodeData* record = NewTreeNodeData();
        record->ItemType = ITEM_TYPE_SEPARATOR;
        dummy->Data = record;
        return node;
    }
    static void AddFolderRow(const char* name, const char* c, const char* m, const char* a,
                             uintptr_t data, uint8_t deleted, int32_t image) {
        Window& w = *Current();
        TListItem* row = w.files->Items->Add();
        const bool lost = std::string(name) == "|LF";
        row->Caption = lost ? "< Lost files >" : name;
        // An image of -1 means the walk chose none, so the default for a lost, deleted or plain
        // folder is used.
        row->ImageIndex = image != -1 ? image : (lost ? 39 : (deleted ? 34 : 33));
        // For folder rows, Data is the folder's tree node, which ktest::ListTree casts back to
        // click it.
        row->Data = reinterpret_cast<void*>(data);
        FileRow::Listed(std::nullopt, "< Folder >", c, m, a).AppendTo(row);
        // The folder mark is what IsFolderRow tests to tell these rows from file rows.
        SetFolderRowMark(row, true);
        w.rowDeleted[row] = deleted;
    }

    // The reports but the language lookup's notes on its developer mode.
    std::vector<std::string> Failures() const {
        std::vector<std::string> out;
        // Reports containing "LanguageStatus=" are left out, so they never count as failures.
        for (const auto& r : reported)
            if (r.find("LanguageStatus=") == std::string::npos) out.push_back(r);
        return out;
    }
    bool WasReported(const std::string& part) const {
        // This is a substring match against every report, e.g. "open" matches "cannot open image".
        for (const auto& r : reported)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<TTreeView> tree;
    std::unique_ptr<TListView> files;
    std::unique_ptr<TImageList> images;
    ThreadStatus status{};
    VZ_ItemManager items;
    VZ_SourceCache cache;
    uint32_t treeClickState = 0;
    int progressStarts = 0;
    int progressStops = 0;
    std::vector<uint32_t> commands;
    std::vector<std::string> infos, warnings, errors, reported;
    // Keyed by row address; entries are removed by the list's OnDeletion handler.
    std::map<TListItem*, bool> rowDeleted;
};

// Makes the fixture disks physical drives.
inline void MapFixtureDisks() {
    // The last argument 1 overwrites any earlier map. ReloadDeviceMap makes the new value take
    // effect at once.
    setenv("TROVEX_DEVICE_MAP", fixtures::DeviceMap().c_str(), 1);
    win32::ReloadDeviceMap();
}

inline std::string TestTmp(const std::string& sub) {
    const char* base = std::getenv("TROVEX_TEST_TMP");
    // With TROVEX_TEST_TMP unset and sub "x", the result is "/tmp/trovex-k-test/x".
    std::string dir = std::string(base ? base : "/tmp/trovex-k-test") + "/" + sub;
    // The folder is removed and made again, so each caller starts with it empty. An empty string
    // is returned if the shell command fails.
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    return dir;
}

}  // namespace ktest
