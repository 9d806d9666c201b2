/*
 * Builds a window-like harness around the single-threaded scan. The constructor creates the tree,
 * the file list and the image list. It wires each ThreadStatus callback to a plain lambda or
 * static function that reaches this object through a static pointer. It also routes the program
 * folder, message boxes and error hooks into the recording vectors. Sources and commands become
 * tree nodes that own TreeNodeData records. Point selects a node, Click lists it through the
 * source cache, and Scan runs a TScanner on the calling thread against the node's cached slot. The
 * callbacks serve whichever Window was constructed last.
 */
#include "tests/support/scan/single_scan_window.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/format.h"
#include "disk/items/file_row.h"
#include "platform/win32/hooks.h"
#include "platform/win32/win32.h"

namespace singlescantest {

namespace fs = std::filesystem;

namespace {

// Holds the live Window for the capture-less lambdas and static row callbacks, which cannot carry
// a this pointer; it is null outside a Window's lifetime.
Window*& Current() {
    static Window* w = nullptr;
    return w;
}

}  // namespace

Window::Window(const std::string& folder) : programFolder(folder) {
    // Called before Current() is set and before any view or record below is built.
    TAVRO::System::Memory::vinit();
    // Set before any hook is installed, since the sink and status callbacks below dereference
    // Current() without a null check.
    Current() = this;
    win32::SetProgramFolderOverride(folder);
    // Every message box is recorded in boxes and answered with IDOK, so no code path waits on a
    // user.
    win32::SetMessageBoxSink([](HWND, const std::string& text, const std::string& caption, UINT) {
        Current()->boxes.push_back({text, caption});
        return IDOK;
    });
    tree = std::make_unique<TTreeView>(nullptr);
    files = std::make_unique<TListView>(nullptr);
    images = std::make_unique<TImageList>(nullptr);
    for (int i = 0; i < 41; ++i) images->AddThemeIcon("image-missing", nullptr);
    // Each tree node owns its TreeNodeData: deleting the node frees the record and clears Data, so
    // the record is not freed again.
    tree->OnDeletion = [](TObject*, TTreeNode* node) {
        FreeTreeNodeData(TreeNodeDataOf(node));
        node->Data = nullptr;
    };
    status.Tree = tree.get();
    status.FileList = files.get();
    status.TreeImages = images.get();
    status.AddFileRow = AddFileRow;
    status.AddFolderRow = AddFolderRow;
    // Folder nodes are added through the item manager with the given parent, name, value and
    // extra; the other two arguments are dropped.
    status.AddFolderTreeNode = [](TTreeNode* parent, const char* name, uint64_t value, uint32_t,
                                  uintptr_t extra, uint8_t) -> TTreeNode* {
        return Current()->items.AddChildItem(parent, 33, name, value, static_cast<intptr_t>(extra),
                                             0);
    };
    // Every command request reports success without doing anything.
    status.RunCommand = [](uint32_t) { return true; };
    status.TreeClickState = &treeClickState;
    status.ItemManager = &items;
    status.LogInfo = [](const char* t) { Current()->infos.push_back(t); };
    status.LogWarning = [](const char* t) { Current()->infos.push_back(t); };
    // Warnings join the info messages in infos; only errors land in reported, alongside the global
    // error handler's reports.
    status.LogError = [](const char* t) { Current()->reported.push_back(t); };
    status.StartProgress = [] {};
    // Counts each stop and, when the pointers are set, snapshots the progress total and position
    // so a test can read the last values after the scan.
    status.StopProgress = [] {
        Window& w = *Current();
        ++w.progressStops;
        if (w.status.ProgressTotal) w.lastTotal = *w.status.ProgressTotal;
        if (w.status.ProgressPosition) w.lastPosition = *w.status.ProgressPosition;
    };
    // Both the item manager and the cache reach the views through status, so status is filled in
    // before either is used.
    items.Status = &status;
    cache.Status = &status;
    // A null text is recorded as an empty string; the same handler also serves TErrHook.
    GlobalErrorHandler = [](const char* t, int) { Current()->reported.push_back(t ? t : ""); };
    TErrHook = GlobalErrorHandler;
}

// Clears the list and the tree first, which runs OnDeletion for each node and frees its records,
// then empties the cache, and only then removes the hooks and resets Current(), while they still
// point here.
Window::~Window() {
    files->Items->Clear();
    tree->Items->Clear();
    cache.ClearAll();
    GlobalErrorHandler = nullptr;
    TErrHook = nullptr;
    win32::SetMessageBoxSink(nullptr);
    win32::SetProgramFolderOverride("");
    Current() = nullptr;
}

// The record copies the source by value, and the image path is duplicated with strdup so that the
// record does not point into the caller's string.
TTreeNode* Window::AddSource(const VZ_Source& source, const char* caption) {
    TTreeNode* node = tree->Items->AddChild(nullptr, caption);
    TreeNodeData* record = NewTreeNodeData();
    record->ItemType = ITEM_TYPE_SOURCE;
    record->Source = source;
    if (source.ImageFileName) record->Source.ImageFileName = strdup(source.ImageFileName);
    node->Data = record;
    return node;
}

TTreeNode* Window::AddImageSource(const std::string& path) {
    VZ_Source s{};
    // The path's c_str is only borrowed until AddSource duplicates it, so path needs to live only
    // for this call.
    s.ImageFileName = const_cast<char*>(path.c_str());
    s.DriveLetter = 0xFF;
    s.PhysicalNumber = 0xFF;
    s.Flags = VZ_FILE;
    return AddSource(s, path.c_str());
}

TTreeNode* Window::AddPhysicalSource(uint8_t number) {
    VZ_Source s{};
    s.DriveLetter = 0xFF;
    s.PhysicalNumber = number;
    s.Flags = VZ_PHYSICAL;
    return AddSource(s, "Hard Drive");
}

// The command's record is a copy of its source's record, retyped as a command with the id as
// Param, so a scan started from it still reaches the source.
TTreeNode* Window::AddCommand(TTreeNode* source, uint32_t id) {
    TTreeNode* node = tree->Items->AddChild(source, GetCommandName(&items, static_cast<int>(id)));
    TreeNodeData* record = CopyTreeNodeData(TreeNodeDataOf(source));
    record->ItemType = ITEM_TYPE_COMMAND;
    record->Param = id;
    node->Data = record;
    return node;
}

// Keeps the tree selection and the status' current node and record in step, as a click in the
// window would.
void Window::Point(TTreeNode* node) {
    tree->Selected = node;
    status.CurrentNode = node;
    status.CurrentNodeData = TreeNodeDataOf(node);
}

// Lists the node's contents through the cache into the views; returns what EnumItemFiles returns.
bool Window::Click(TTreeNode* node) {
    Point(node);
    return cache.EnumItemFiles(&status, false, false);
}

// For a command node this is also its source's slot, since AddCommand copies the source record.
VZPluginSlot* Window::SlotOf(TTreeNode* node) {
    return cache.GetSourceFromCache(&TreeNodeDataOf(node)->Source, true, false);
}

// Each call uses a fresh TScanner that shares workState and the format chooser with the window,
// and passes this window as the chooser's context.
bool Window::Scan(TTreeNode* command, uint32_t type, uint8_t rescan) {
    Point(command);
    TScanner scanner;
    scanner.WorkState = &workState;
    scanner.Rescan = rescan;
    scanner.ChooseFormats = chooser;
    scanner.ChooseFormatsContext = this;
    return scanner.ExecuteScan(type, SlotOf(command), &status);
}

std::vector<std::string> Window::ChildTexts(TTreeNode* node) const {
    std::vector<std::string> out;
    for (int i = 0; i < node->Count; ++i) out.push_back(node->Item[i]->Text.c_str());
    return out;
}

// Linear search by exact caption: the first match when several rows share it, null when none does.
TListItem* Window::RowNamed(const std::string& caption) {
    for (int i = 0; i < files->Items->Count; ++i)
        if (caption == files->Items->Item[i]->Caption.c_str()) return files->Items->Item[i];
    return nullptr;
}

void Window::WriteSettings(const std::string& lines) {
    // Overwrites Settings.ini with a [MAIN] section followed by the lines as given, so the lines
    // carry their own newlines.
    std::ofstream(fs::path(programFolder) / "Settings.ini") << "[MAIN]\n" << lines;
}

// The data value travels in the row's Data, and deleted is reduced to a bool before the listed
// columns are built; the row is marked as a file.
void Window::AddFileRow(const char* name, uint64_t size, const char* type, const char* c,
                        const char* m, const char* a, uintptr_t data, uint8_t deleted) {
    Window& w = *Current();
    TListItem* row = w.files->Items->Add();
    row->Caption = name;
    row->Data = reinterpret_cast<void*>(data);
    FileRow::Listed(size, type, c, m, a, deleted != 0).AppendTo(row);
    TAVRO::System::Strings::SetFolderRowMark(row, false);
}

// Folder rows get empty columns, the given image index and a folder mark, and their names are
// recorded in folderRows in listing order.
void Window::AddFolderRow(const char* name, const char*, const char*, const char*, uintptr_t data,
                          uint8_t, int32_t image) {
    Window& w = *Current();
    TListItem* row = w.files->Items->Add();
    row->Caption = name;
    row->ImageIndex = image;
    row->Data = reinterpret_cast<void*>(data);
    FileRow{}.AppendTo(row);
    TAVRO::System::Strings::SetFolderRowMark(row, true);
    w.folderRows.push_back(name);
}

}  // namespace singlescantest
