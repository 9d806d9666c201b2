/*
 * Stands in for the main window in the drive tree tests: a tree, a file list and an icon list.
 * These are wired into a status block whose callbacks the item manager and cache call to add rows
 * and nodes, run commands, log and show progress. The callbacks are plain functions, so they reach
 * the live Window through a static pointer the constructor sets; only one Window may exist at a
 * time. Click points the status block at a node and lets the cache list it, and ListTree walks
 * those listings recursively into flat entries.
 */
#include "tests/support/disk/drive_tree_window.h"

#include <cstring>
#include <optional>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/text/format.h"
#include "disk/items/file_row.h"

namespace drivetreetest {

namespace {

Window*& Current() {
    static Window* w = nullptr;
    return w;
}

}  // namespace

Window::Window() {
    TAVRO::System::Memory::vinit();
    Current() = this;
    tree = std::make_unique<TTreeView>(nullptr);
    files = std::make_unique<TListView>(nullptr);
    images = std::make_unique<TImageList>(nullptr);
    // The 41 placeholder icons cover indices 0 to 40, so every fixed index used here, up to 39,
    // has one.
    for (int i = 0; i < 41; ++i) images->AddThemeIcon("image-missing", nullptr);
    files->MultiSelect = true;
    // A row's deleted flag is dropped when the list deletes the row, so the map holds no freed
    // rows.
    files->OnDeletion = [](TObject*, TListItem* row) { Current()->rowDeleted.erase(row); };
    // Each node's record is freed when the tree deletes the node, and Data is nulled so the record
    // is not reached again.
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
    items.Status = &status;
    cache.Status = &status;
    // Both error hooks collect into reported, and a null text becomes an empty line.
    GlobalErrorHandler = [](const char* t, int) { Current()->reported.push_back(t ? t : ""); };
    TErrHook = GlobalErrorHandler;
}

Window::~Window() {
    // Rows are cleared while Current still points here, since the list's deletion handler uses it;
    // the hooks and the pointer are cleared last.
    files->Items->Clear();
    tree->Items->Clear();
    cache.ClearAll();
    GlobalErrorHandler = nullptr;
    TErrHook = nullptr;
    Current() = nullptr;
}

// A top-level source node for an image file; the record holds its own strdup copy of the path.
TTreeNode* Window::AddImageSource(const std::string& path) {
    TTreeNode* node = tree->Items->AddChild(nullptr, path);
    TreeNodeData* record = NewTreeNodeData();
    record->ItemType = ITEM_TYPE_SOURCE;
    record->Source.ImageFileName = strdup(path.c_str());
    record->Source.Flags = VZ_FILE;
    node->Data = record;
    return node;
}

TTreeNode* Window::AddPhysicalSource(uint8_t number) {
    TTreeNode* node = tree->Items->AddChild(nullptr, "Hard Drive");
    TreeNodeData* record = NewTreeNodeData();
    record->ItemType = ITEM_TYPE_SOURCE;
    record->Source.PhysicalNumber = number;
    record->Source.Flags = VZ_PHYSICAL;
    node->Data = record;
    return node;
}

// The selection and the status block's current node and record are set before EnumItemFiles runs,
// since the cache is handed the status block. The result is whatever EnumItemFiles returns.
bool Window::Click(TTreeNode* node, bool reload, bool quiet) {
    tree->Selected = node;
    status.CurrentNode = node;
    status.CurrentNodeData = TreeNodeDataOf(node);
    return cache.EnumItemFiles(&status, reload, quiet);
}

// The extension passed for the icon starts at the last dot ('.txt' for 'a.b.txt') and is empty
// when there is no dot. When no icon is found, the row gets 36 if deleted and 35 otherwise. The
// deleted flag is also kept in rowDeleted for ListTree.
void Window::AddFileRow(const char* name, uint64_t size, const char* type, const char* c,
                        const char* m, const char* a, uintptr_t data, uint8_t deleted) {
    Window& w = *Current();
    TListItem* row = w.files->Items->Add();
    row->Caption = name;
    row->Data = reinterpret_cast<void*>(data);
    std::string name_(name);
    const size_t dot = name_.rfind('.');
    int image = GetFileTypeIcon(w.images.get(), dot == std::string::npos ? "" : name_.c_str() + dot,
                                deleted);
    row->ImageIndex = image >= 0 ? image : (deleted ? 36 : 35);
    FileRow::Listed(size, type, c, m, a, deleted != 0).AppendTo(row);
    SetFolderRowMark(row, false);
    w.rowDeleted[row] = deleted;
}

// The name '|LF' marks the lost files folder, which gets icon 39 and the caption 'Lost files';
// other folders get 34 when deleted and 33 otherwise. Each folder node added here gets one blank
// child whose record is typed as a separator.
TTreeNode* Window::AddFolderTreeNode(TTreeNode* parent, const char* name, uint64_t value, uint32_t,
                                     uintptr_t extra, uint8_t deleted) {
    Window& w = *Current();
    const bool lost = std::string(name) == "|LF";
    TTreeNode* node =
        w.items.AddChildItem(parent, lost ? 39 : (deleted ? 34 : 33), lost ? "Lost files" : name,
                             value, static_cast<intptr_t>(extra), 0);
    // A null from AddChildItem is passed on, and no placeholder child is added.
    if (!node) return nullptr;
    TTreeNode* dummy = w.tree->Items->AddChild(node, "");
    TreeNodeData* record = NewTreeNodeData();
    record->ItemType = ITEM_TYPE_SEPARATOR;
    dummy->Data = record;
    return node;
}

// An image other than -1 overrides the lost, deleted and present icons. The row's Data is what
// ListTree reads back as the folder's tree node.
void Window::AddFolderRow(const char* name, const char* c, const char* m, const char* a,
                          uintptr_t data, uint8_t deleted, int32_t image) {
    Window& w = *Current();
    TListItem* row = w.files->Items->Add();
    const bool lost = std::string(name) == "|LF";
    row->Caption = lost ? "< Lost files >" : name;
    row->ImageIndex = image != -1 ? image : (lost ? 39 : (deleted ? 34 : 33));
    row->Data = reinterpret_cast<void*>(data);
    FileRow::Listed(std::nullopt, "< Folder >", c, m, a).AppendTo(row);
    SetFolderRowMark(row, true);
    w.rowDeleted[row] = deleted;
}

// Clicks each node to list it, then recurses into its folders only after the whole row list has
// been read, since the next click replaces the rows. A depth of 64 stops a folder loop, and a
// failed ASSERT returns only from the current call.
void ListTree(Window& w, TTreeNode* node, const std::string& prefix, std::vector<Listed>& out,
              bool inLost, int depth) {
    ASSERT_LT(depth, 64) << prefix;
    ASSERT_TRUE(w.Click(node)) << prefix;
    struct Pending {
        std::string path;
        TTreeNode* node;
        bool lost;
    };
    std::vector<Pending> folders;
    for (int i = 0; i < w.files->Items->Count; ++i) {
        TListItem* row = w.files->Items->Item[i];
        const bool folder = IsFolderRow(row);
        TTreeNode* child = folder ? static_cast<TTreeNode*>(row->Data) : nullptr;
        const TreeNodeData* record = TreeNodeDataOf(child);
        // Caption rows of scan commands and partition rows are not entries.
        if (folder && (!record || record->ItemType != ITEM_TYPE_FOLDER)) continue;
        const std::string caption = row->Caption.c_str();
        const bool lost = caption == "< Lost files >";
        Listed l;
        l.path = prefix.empty() ? caption : prefix + "/" + caption;
        l.folder = folder;
        // Rows missing from the map count as present; count is checked first, so operator[] adds
        // no entry.
        l.deleted = w.rowDeleted.count(row) && w.rowDeleted[row];
        l.inLostFiles = inLost;
        if (!folder) {
            // The size is the sixth sub-item, parsed as decimal, and stoull throws if that text is
            // not a number.
            l.size = std::stoull(row->SubItems->Strings[5].c_str());
            l.data = reinterpret_cast<uintptr_t>(row->Data);
        }
        // The lost files folder itself is not listed. Its contents are listed under the prefix '<
        // Lost files >' and flagged inLostFiles, down through every folder below it.
        if (!lost) out.push_back(l);
        if (folder) folders.push_back({l.path, child, inLost || lost});
    }
    for (const auto& f : folders) ListTree(w, f.node, f.path, out, f.lost, depth + 1);
}

}  // namespace drivetreetest
