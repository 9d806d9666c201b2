// A stand-in for the main window in tests of the single-threaded scan: a tree
// view, a file list, an image list, a source cache and the ThreadStatus
// callbacks doing what the main window's do, plus recorded error reports and
// message boxes, and a program folder of its own (format database, settings).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/format.h"
#include "disk/cache/recover_request.h"
#include "disk/cache/source_cache.h"
#include "disk/items/file_row.h"
#include "disk/items/item_manager.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/devices.h"
#include "platform/win32/hooks.h"
#include "platform/win32/win32.h"
#include "scan/single/scanner.h"
#include "tests/fixtures/fixtures.h"
#include "tests/scan/format_db_builder.h"

namespace stest {

namespace fs = std::filesystem;

// Capture-less callbacks below reach the live window through this function-local static pointer,
// so only one Window may exist at a time; the constructor sets it and the destructor resets it to
// null.
struct Window;
inline Window*& Current() {
    static Window* w = nullptr;
    return w;
}

// A scratch folder of the test, made empty.
inline std::string Scratch(const std::string& sub) {
    // The base folder comes from TROVEX_TEST_TMP, or a fixed folder under /tmp when that is unset;
    // removing before creating makes the result empty even if an earlier run left files there.
    const char* base = std::getenv("TROVEX_TEST_TMP");
    const fs::path dir = fs::path(base ? base : "/tmp/trovex-s-test") / sub;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    // A file that cannot be read gives an empty vector, the same as an empty file.
    auto bytes = fixtures::ReadBytes(path);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

struct Box {
    std::string text, caption;
};

struct Window {
    // vinit runs first and Current() is set before any sink or callback is installed, since every
    // callback below dereferences Current().
    explicit Window(const std::string& folder) : programFolder(folder) {
        TAVRO::System::Memory::vinit();
        Current() = this;
        win32::SetProgramFolderOverride(folder);
        win32::SetMessageBoxSink(
            [](HWND, const std::string& text, const std::string& caption, UINT) {
                Current()->boxes.push_back({text, caption});
                return IDOK;
            });
        tree = std::make_unique<TTreeView>(nullptr);
        files = std::make_unique<TListView>(nullptr);
        images = std::make_unique<TImageList>(nullptr);
        // Fills the list with 41 copies of one theme icon, so image indexes 0 to 40 refer to an
        // existing image.
        for (int i = 0; i < 41; ++i) images->AddThemeIcon("image-missing", nullptr);
        // Deleting a node frees the TreeNodeData that AddSource or AddCommand attached to it and
        // nulls Data, so clearing the tree in the destructor releases every record.
        tree->OnDeletion = [](TObject*, TTreeNode* node) {
            FreeTreeNodeData(TreeNodeDataOf(node));
            node->Data = nullptr;
        };
        status.Tree = tree.get();
        status.FileList = files.get();
        status.TreeImages = images.get();
        status.AddFileRow = AddFileRow;
        status.AddFolderRow = AddFolderRow;
        // Folder nodes are added through the item manager with image 33; the uint32_t and final
        // uint8_t arguments are ignored.
        status.AddFolderTreeNode = [](TTreeNode* parent, const char* name, uint64_t value, uint32_t,
                                      uintptr_t extra, uint8_t) -> TTreeNode* {
            return Current()->items.AddChildItem(parent, 33, name, value,
                                                 static_cast<intptr_t>(extra), 0);
        };
        status.RunCommand = [](uint32_t) { return true; };
        status.TreeClickState = &treeClickState;
        status.ItemManager = &items;
        // Infos and warnings land in the same vector in arrival order, while errors go to
        // reported.
        status.LogInfo = [](const char* t) { Current()->infos.push_back(t); };
        status.LogWarning = [](const char* t) { Current()->infos.push_back(t); };
        status.LogError = [](const char* t) { Current()->reported.push_back(t); };
        status.StartProgress = [] {};
        // Counts each stop and snapshots the progress values only if their pointers are set, so
        // lastTotal and lastPosition otherwise keep their earlier values.
        status.StopProgress = [] {
            Window& w = *Current();
            ++w.progressStops;
            if (w.status.ProgressTotal) w.lastTotal = *w.status.ProgressTotal;
            if (w.status.ProgressPosition) w.lastPosition = *w.status.ProgressPosition;
        };
        items.Status = &status;
        cache.Status = &status;
        // A null text is recorded as an empty string, so every error report adds exactly one
        // entry; TErrHook is set to the same handler.
        GlobalErrorHandler = [](const char* t, int) { Current()->reported.push_back(t ? t : ""); };
        TErrHook = GlobalErrorHandler;
    }
    // The lists and tree are cleared before the cache, and the tree's OnDeletion frees node
    // records; the global hooks are unset before Current() is reset, since they depend on it.
    ~Window() {
        files->Items->Clear();
        tree->Items->Clear();
        cache.ClearAll();
        GlobalErrorHandler = nullptr;
        TErrHook = nullptr;
        win32::SetMessageBoxSink(nullptr);
        win32::SetProgramFolderOverride("");
        Current() = nullptr;
    }

    TTreeNode* AddSource(const VZ_Source& source, const char* caption) {
        TTreeNode* node = tree->Items->AddChild(nullptr, caption);
        TreeNodeData* record = NewTreeNodeData();
        record->ItemType = ITEM_TYPE_SOURCE;
        record->Source = source;
        // The record keeps its own copy of the image file name, because callers such as
        // AddImageSource pass a pointer into a string that dies when they return.
        if (source.ImageFileName) record->Source.ImageFileName = strdup(source.ImageFileName);
        node->Data = record;
        return node;
    }
    TTreeNode* AddImageSource(const std::string& path) {
        VZ_Source s{};
        s.ImageFileName = const_cast<char*>(path.c_str());
        s.DriveLetter = 0xFF;
        s.PhysicalNumber = 0xFF;
        s.Flags = VZ_FILE;
        return AddSource(s, path.c_str());
    }
    TTreeNode* AddPhysicalSource(uint8_t number) {
        VZ_Source s{};
        s.DriveLetter = 0xFF;
        s.PhysicalNumber = number;
        s.Flags = VZ_PHYSICAL;
        return AddSource(s, "Hard Drive");
    }
    // A command node under a source, as the listing adds them.
    TTreeNode* AddCommand(TTreeNode* source, uint32_t id) {
        TTreeNode* node =
            tree->Items->AddChild(source, GetCommandName(&items, static_cast<int>(id)));
        // The command's record is a copy of its source's, so it carries the same Source; only
        // ItemType and Param (the command id) tell it apart.
        TreeNodeData* record = CopyTreeNodeData(TreeNodeDataOf(source));
        record->ItemType = ITEM_TYPE_COMMAND;
        record->Param = id;
        node->Data = record;
        return node;
    }
    // Keeps the tree's selection and the status's current node and data in step; Click and Scan
    // both go through here.
    void Point(TTreeNode* node) {
        tree->Selected = node;
        status.CurrentNode = node;
        status.CurrentNodeData = TreeNodeDataOf(node);
    }
    bool Click(TTreeNode* node) {
        Point(node);
        // The listing's rows arrive through AddFileRow and AddFolderRow below, appended to files.
        return cache.EnumItemFiles(&status, false, false);
    }
    // The slot of a node's source, loaded with its file system analysed.
    VZPluginSlot* SlotOf(TTreeNode* node) {
        return cache.GetSourceFromCache(&TreeNodeDataOf(node)->Source, true, false);
    }

    // Runs one scan on this thread as the scan thread would.
    bool Scan(TTreeNode* command, uint32_t type, uint8_t rescan = 0) {
        // Pointing at the command comes first so status describes it; the slot is looked up from
        // the command's record, which holds a copy of its source.
        Point(command);
        TScanner scanner;
        // The scanner shares this window's workState, and gets chooser with the window as its
        // context.
        scanner.WorkState = &workState;
        scanner.Rescan = rescan;
        scanner.ChooseFormats = chooser;
        scanner.ChooseFormatsContext = this;
        return scanner.ExecuteScan(type, SlotOf(command), &status);
    }

    std::vector<std::string> ChildTexts(TTreeNode* node) const {
        std::vector<std::string> out;
        // Only the node's direct children are listed, in their order.
        for (int i = 0; i < node->Count; ++i) out.push_back(node->Item[i]->Text.c_str());
        return out;
    }
    TListItem* RowNamed(const std::string& caption) {
        for (int i = 0; i < files->Items->Count; ++i)
            if (caption == files->Items->Item[i]->Caption.c_str()) return files->Items->Item[i];
        return nullptr;
    }
    // Reports other than the language lookup's notes on its developer mode.
    std::vector<std::string> Failures() const {
        std::vector<std::string> out;
        for (const auto& r : reported)
            if (r.find("LanguageStatus=") == std::string::npos) out.push_back(r);
        return out;
    }
    // Matches any report that contains part as a substring, language notes included.
    bool WasReported(const std::string& part) const {
        for (const auto& r : reported)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    void WriteSettings(const std::string& lines) {
        // Replaces Settings.ini with a [MAIN] section followed by lines as given, so the caller
        // supplies the line breaks.
        std::ofstream(fs::path(programFolder) / "Settings.ini") << "[MAIN]\n" << lines;
    }

    static void AddFileRow(const char* name, uint64_t size, const char* type, const char* c,
                           const char* m, const char* a, uintptr_t data, uint8_t) {
        Window& w = *Current();
        TListItem* row = w.files->Items->Add();
        row->Caption = name;
        // Data holds the opaque value the scanner passed, cast back to a pointer.
        row->Data = reinterpret_cast<void*>(data);
        FileRow::Listed(size, type, c, m, a).AppendTo(row);
        TAVRO::System::Strings::SetFolderRowMark(row, false);
    }
    static void AddFolderRow(const char* name, const char*, const char*, const char*,
                             uintptr_t data, uint8_t, int32_t image) {
        Window& w = *Current();
        TListItem* row = w.files->Items->Add();
        row->Caption = name;
        row->ImageIndex = image;
        row->Data = reinterpret_cast<void*>(data);
        // Folder rows get a default FileRow's subitems, a folder mark and an entry in folderRows.
        FileRow{}.AppendTo(row);
        TAVRO::System::Strings::SetFolderRowMark(row, true);
        w.folderRows.push_back(name);
    }

    std::string programFolder;
    std::unique_ptr<TTreeView> tree;
    std::unique_ptr<TListView> files;
    std::unique_ptr<TImageList> images;
    ThreadStatus status{};
    VZ_ItemManager items;
    VZ_SourceCache cache;
    uint32_t treeClickState = 7;
    // Atomic because the scanner it is handed to reads it as its work state.
    std::atomic<uint32_t> workState{0};
    // Stays null unless a test installs a format chooser before Scan.
    TChooseFormatsCallback chooser = nullptr;
    int progressStops = 0;
    uint32_t lastTotal = 0, lastPosition = 0;
    std::vector<std::string> infos, reported, folderRows;
    std::vector<Box> boxes;
};

// Makes an image (or the fixtures' disks) the physical drives of the run.
inline void MapDevices(const std::string& folder, const std::string& lines) {
    // Writes devices.ini with a [devices] header and the given lines, points TROVEX_DEVICE_MAP at
    // it (overwriting any earlier value) and reloads the device map so the mapping applies at
    // once.
    const std::string path = folder + "/devices.ini";
    std::ofstream(path) << "[devices]\n" << lines;
    setenv("TROVEX_DEVICE_MAP", path.c_str(), 1);
    win32::ReloadDeviceMap();
}

// Lines of a command's standard output; the test fails when it cannot run.
inline std::vector<std::string> CommandLines(const std::string& command) {
    std::vector<std::string> out;
    // If popen fails, a failed expectation is recorded and an empty vector is returned.
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe) return out;
    char line[4096];
    // Trailing CR and LF are stripped, and a line longer than 4095 characters is split across
    // several entries by fgets.
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        out.push_back(s);
    }
    // A nonzero exit status fails the test, but the lines already read are still returned.
    EXPECT_EQ(pclose(pipe), 0) << command << " failed (is sleuthkit installed?)";
    return out;
}

}  // namespace stest
