// A stand-in for the main window in tests of the source cache, the drive-tree
// items and the walk: a real tree view, file list and image list, and the
// ThreadStatus callbacks doing what the main window's do (rows with their
// columns and folder marks, folder nodes with a placeholder child, log lines,
// progress start and stop counted).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tavro/strings/rows.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "disk/walk/file_enum.h"
#include "platform/vcl/vcl.h"
#include "tests/support/report_log.h"

namespace drivetreetest {

using TAVRO::System::Strings::IsFolderRow;
using TAVRO::System::Strings::SetFolderRowMark;

// One window at a time: the callbacks are plain functions and find it here.
struct Window : testsupport::ReportLog {
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // A source node at the top of the tree, as the drive tree adds them.
    TTreeNode* AddImageSource(const std::string& path);
    TTreeNode* AddPhysicalSource(uint8_t number);

    // What a click on the node does.
    bool Click(TTreeNode* node, bool reload = false, bool quiet = false);

    static void AddFileRow(const char* name, uint64_t size, const char* type, const char* c,
                           const char* m, const char* a, uintptr_t data, uint8_t deleted);
    static TTreeNode* AddFolderTreeNode(TTreeNode* parent, const char* name, uint64_t value,
                                        uint32_t, uintptr_t extra, uint8_t deleted);
    static void AddFolderRow(const char* name, const char* c, const char* m, const char* a,
                             uintptr_t data, uint8_t deleted, int32_t image);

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
    std::vector<std::string> infos, warnings, errors;
    std::map<TListItem*, bool> rowDeleted;
};

// One entry of a listed tree.
struct Listed {
    std::string path;  // '/'-separated from the listed node
    bool folder = false;
    bool deleted = false;
    bool inLostFiles = false;
    uint64_t size = 0;
    uintptr_t data = 0;
};

// Lists a drive-tree node and, depth first, every folder below it by clicking
// through the window, collecting the rows with their paths.
void ListTree(Window& w, TTreeNode* node, const std::string& prefix, std::vector<Listed>& out,
              bool inLost = false, int depth = 0);

}  // namespace drivetreetest
