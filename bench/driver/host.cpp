/*
 * Runs the recovery engine without the main window. The constructor copies the program's data
 * files into a fresh temporary folder, points the program folder there and applies the given
 * settings. It then creates bare tree, list and progress controls and wires the status record to
 * them. The row and node callbacks the engine calls reach the host through one global pointer and
 * do their work on the main thread. AddImage, AddDisk and AddCommand build tree nodes with
 * records; Point or Click selects one, and the destructor undoes the setup and deletes the folder.
 */
#include "bench/driver/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/system/globals.h"
#include "core/tavro/text/format.h"
#include "disk/items/file_row.h"
#include "platform/vcl/mainthread.h"
#include "platform/win32/devices.h"
#include "platform/win32/hooks.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// Set by the constructor and cleared by the destructor, and read by every callback below. A second
// Host would take it over.
Host* g_host = nullptr;

// The drive tree's folder picture (only its index: nothing is drawn).
constexpr int kFolderImage = 33;

// The row of a command's caption carries its command node; such rows are not
// part of the file system's listing.
bool IsCommandRow(uintptr_t data) {
    // The row's data is a tree node pointer. If that node's record is a command, the row is a
    // command's caption.
    const TreeNodeData* record = TreeNodeDataOf(reinterpret_cast<TTreeNode*>(data));
    return record && record->ItemType == ITEM_TYPE_COMMAND;
}

void AddFileRow(const char* name, uint64_t size, const char* type, const char* created,
                const char* modified, const char* accessed, uintptr_t data, uint8_t deleted) {
    vcl::OnMainThread([&] {
        Host& h = *g_host;
        ++h.counters.fileRows;
        TListItem* row = h.files->Items->Add();
        row->Caption = name ? name : "";
        row->Data = reinterpret_cast<void*>(data);
        // The deleted byte becomes the listing's deleted flag, and any non-zero value counts as
        // deleted.
        FileRow::Listed(size, type, created, modified, accessed, deleted != 0).AppendTo(row);
        TAVRO::System::Strings::SetFolderRowMark(row, false);
    });
}

void AddFolderRow(const char* name, const char* created, const char* modified, const char* accessed,
                  uintptr_t data, uint8_t, int32_t image) {
    vcl::OnMainThread([&] {
        Host& h = *g_host;
        // Command rows are added to the list but left out of the folder count.
        if (!IsCommandRow(data)) ++h.counters.folderRows;
        TListItem* row = h.files->Items->Add();
        row->Caption = name ? name : "";
        row->ImageIndex = image;
        row->Data = reinterpret_cast<void*>(data);
        FileRow::Listed(std::nullopt, "", created, modified, accessed).AppendTo(row);
        TAVRO::System::Strings::SetFolderRowMark(row, true);
    });
}

TTreeNode* AddFolderNode(TTreeNode* parent, const char* name, uint64_t value, uint32_t,
                         uintptr_t folderRef, uint8_t) {
    return vcl::OnMainThread([&]() -> TTreeNode* {
        return g_host->items.AddChildItem(parent, kFolderImage, name ? name : "", value,
                                          static_cast<intptr_t>(folderRef), 0);
    });
}

void Report(const char* text) { std::fprintf(stderr, "report: %s\n", text ? text : ""); }

void ReportHook(const char* text, int) { Report(text); }

// A private copy of the program folder's data files, so that a run never
// changes the build's own files and starts from the shipped settings.
bool CopyProgramFiles(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // A data file missing from the program folder is skipped. A failed copy of one that exists
    // ends the copy with false.
    for (const char* name : {"vzfmt.dat", "vzstr.dat", "Settings.ini"})
        if (fs::exists(from / name) && !fs::copy_file(from / name, to / name, error)) return false;
    if (fs::is_directory(from / "Languages"))
        fs::copy(from / "Languages", to / "Languages", fs::copy_options::recursive, error);
    return !error;
}

// "Key=Value" into section MAIN of the run's Settings.ini.
bool ApplySetting(const std::string& line) {
    const size_t equals = line.find('=');
    // A line with no '=', or with nothing before it, is refused. "Key=" writes an empty value, and
    // only the first '=' splits, so "A=b=c" writes "b=c" under A.
    if (equals == std::string::npos || equals == 0) return false;
    Settings::WriteString(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str());
    return true;
}

}  // namespace

Host::Host(const std::string& programFolder, const std::vector<std::string>& settings) {
    TAVRO::System::Memory::vinit();
    Application->Initialize();
    g_host = this;
    GlobalErrorHandler = ReportHook;
    TErrHook = ReportHook;
    std::string pattern = (fs::temp_directory_path() / "trovex-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, giving a new folder per run. On failure,
    // ready_ is never set to true.
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    if (!CopyProgramFiles(programFolder, folder_)) return;
    // The override comes before the settings are applied, so ApplySetting writes to the copied
    // Settings.ini rather than the build's.
    win32::SetProgramFolderOverride(folder_);
    LanguagesFolder = folder_ + "/Languages/";
    for (const std::string& line : settings)
        if (!ApplySetting(line)) return;
    tree = std::make_unique<TTreeView>(nullptr);
    files = std::make_unique<TListView>(nullptr);
    bar = std::make_unique<TProgressBar>(nullptr);
    // Deleting a node frees its record and clears Data, so no node points at a freed record. The
    // destructor's clearing of the tree relies on this.
    tree->OnDeletion = [](TObject*, TTreeNode* node) {
        FreeTreeNodeData(TreeNodeDataOf(node));
        node->Data = nullptr;
    };
    FillStatus();
    ReadCacheSettings();
    ready_ = true;
}

Host::~Host() {
    // Rows and nodes go first, their records freed through OnDeletion, before the cache is
    // cleared.
    if (files) files->Items->Clear();
    if (tree) tree->Items->Clear();
    cache.ClearAll();
    GlobalErrorHandler = nullptr;
    TErrHook = nullptr;
    win32::SetProgramFolderOverride("");
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
    g_host = nullptr;
}

void Host::FillStatus() {
    status.Tree = tree.get();
    status.FileList = files.get();
    status.AddFileRow = AddFileRow;
    status.AddFolderTreeNode = AddFolderNode;
    status.AddFolderRow = AddFolderRow;
    // Commands always report success and info messages are dropped. Warnings and errors go to
    // stderr through Report.
    status.RunCommand = [](uint32_t) { return true; };
    status.TreeClickState = &treeClickState;
    status.Application = Application;
    status.ItemManager = &items;
    status.LogWarning = Report;
    status.LogError = Report;
    status.LogInfo = [](const char*) {};
    items.Status = &status;
    cache.Status = &status;
    progress.Status = &status;
    progress.Idle = 1;
    progress.Bar = bar.get();
    progress.Application = Application;
    extractor.Status = &status;
    extractor.Cache = &cache;
    extractor.Progress = &progress;
}

// What the main window reads into the cache when it starts.
void Host::ReadCacheSettings() {
    namespace K = Settings::Keys;
    // Each read falls back to the cache's current value when the key is absent.
    cache.CacheSizeRecords = Settings::ReadInt(K::CoreNTFSCacheSizeRecords, cache.CacheSizeRecords);
    cache.BufferSizeClusters =
        Settings::ReadInt(K::CoreIOBufferSizeClusters, cache.BufferSizeClusters);
    cache.ShowOnlyDeletedFiles = Settings::ReadBool(K::CoreNTFSShowOnlyDeletedFiles, false) ? 1 : 0;
}

TTreeNode* Host::AddImage(const std::string& path) {
    TTreeNode* node = tree->Items->AddChild(nullptr, path.c_str());
    TreeNodeData* record = NewTreeNodeData();
    if (!record) return node;
    record->ItemType = ITEM_TYPE_SOURCE;
    record->Source.ImageFileName = strdup(path.c_str());
    record->Source.DriveLetter = 0xFF;
    record->Source.PhysicalNumber = 0xFF;
    record->Source.Flags = VZ_FILE;
    node->Data = record;
    return node;
}

TTreeNode* Host::AddDisk(const std::string& path) {
    const std::string map = folder_ + "/devices.ini";
    {
        // The stream lives in its own block so the file is closed and flushed before
        // ReloadDeviceMap reads it.
        std::ofstream out(map);
        const std::string name = "PHYSICALDRIVE" + std::to_string(int(kDiskNumber));
        out << "[devices]\n" << name << "=" << path << "\n";
        for (const std::string& property : diskProperties) out << name << "." << property << "\n";
    }
    // The map is named through the environment, overwriting any earlier value, and then reloaded.
    setenv("TROVEX_DEVICE_MAP", map.c_str(), 1);
    win32::ReloadDeviceMap();
    TTreeNode* node = tree->Items->AddChild(nullptr, path.c_str());
    TreeNodeData* record = NewTreeNodeData();
    if (!record) return node;
    record->ItemType = ITEM_TYPE_SOURCE;
    record->Source.DriveLetter = 0xFF;
    record->Source.PhysicalNumber = kDiskNumber;
    record->Source.Flags = VZ_PHYSICAL;
    node->Data = record;
    return node;
}

TTreeNode* Host::AddCommand(TTreeNode* parent, uint32_t id) {
    TTreeNode* node = tree->Items->AddChild(parent, GetCommandName(&items, static_cast<int>(id)));
    // The command node's record starts as a copy of its parent's, so it keeps the parent's source.
    // It is then turned into a command with the id as its parameter.
    TreeNodeData* record = CopyTreeNodeData(TreeNodeDataOf(parent));
    if (!record) return node;
    record->ItemType = ITEM_TYPE_COMMAND;
    record->Param = id;
    node->Data = record;
    return node;
}

// The tree's selection and the status record's current node and record are set together, so they
// always name the same node.
void Host::Point(TTreeNode* node) {
    tree->Selected = node;
    status.CurrentNode = node;
    status.CurrentNodeData = TreeNodeDataOf(node);
}

bool Host::Click(TTreeNode* node) {
    Point(node);
    // Returns what EnumItemFiles reports; the rows it adds arrive through the callbacks above.
    return cache.EnumItemFiles(&status, false, false);
}

VZPluginSlot* Host::SlotOf(TTreeNode* node) {
    return cache.GetSourceFromCache(&TreeNodeDataOf(node)->Source, true, false);
}

}  // namespace bench
