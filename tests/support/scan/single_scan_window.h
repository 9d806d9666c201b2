// A stand-in for the main window in tests of the single-threaded scan: a tree
// view, a file list, an image list, a source cache and the ThreadStatus
// callbacks doing what the main window's do, plus recorded error reports and
// message boxes, and a program folder of its own (format database, settings).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/cache/recover_request.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "platform/vcl/vcl.h"
#include "scan/single/scanner.h"
#include "tests/support/report_log.h"

namespace singlescantest {

struct Box {
    std::string text, caption;
};

// One window at a time: the callbacks are plain functions and find it here.
struct Window : testsupport::ReportLog {
    explicit Window(const std::string& folder);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    TTreeNode* AddSource(const VZ_Source& source, const char* caption);
    TTreeNode* AddImageSource(const std::string& path);
    TTreeNode* AddPhysicalSource(uint8_t number);
    // A command node under a source, as the listing adds them.
    TTreeNode* AddCommand(TTreeNode* source, uint32_t id);
    void Point(TTreeNode* node);
    bool Click(TTreeNode* node);
    // The slot of a node's source, loaded with its file system analysed.
    VZPluginSlot* SlotOf(TTreeNode* node);

    // Runs one scan on this thread as the scan thread would.
    bool Scan(TTreeNode* command, uint32_t type, uint8_t rescan = 0);

    std::vector<std::string> ChildTexts(TTreeNode* node) const;
    TListItem* RowNamed(const std::string& caption);
    void WriteSettings(const std::string& lines);

    static void AddFileRow(const char* name, uint64_t size, const char* type, const char* c,
                           const char* m, const char* a, uintptr_t data, uint8_t);
    static void AddFolderRow(const char* name, const char*, const char*, const char*,
                             uintptr_t data, uint8_t, int32_t image);

    std::string programFolder;
    std::unique_ptr<TTreeView> tree;
    std::unique_ptr<TListView> files;
    std::unique_ptr<TImageList> images;
    ThreadStatus status{};
    VZ_ItemManager items;
    VZ_SourceCache cache;
    uint32_t treeClickState = 7;
    std::atomic<uint32_t> workState{0};
    TChooseFormatsCallback chooser = nullptr;
    int progressStops = 0;
    uint32_t lastTotal = 0, lastPosition = 0;
    std::vector<std::string> infos, folderRows;
    std::vector<Box> boxes;
};

}  // namespace singlescantest
