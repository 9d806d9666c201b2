// Lists a drive-tree node and, depth first, every folder below it by clicking
// through the test window, collecting the rows with their paths.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/disk/k_window.h"

namespace ktest {

struct Listed {
    std::string path;  // '/'-separated from the listed node
    bool folder = false;
    bool deleted = false;
    bool inLostFiles = false;
    uint64_t size = 0;
    uintptr_t data = 0;
};

inline void ListTree(Window& w, TTreeNode* node, const std::string& prefix,
                     std::vector<Listed>& out, bool inLost = false, int depth = 0) {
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
        l.deleted = w.rowDeleted.count(row) && w.rowDeleted[row];
        l.inLostFiles = inLost;
        if (!folder) {
            l.size = std::stoull(row->SubItems->Strings[5].c_str());
            l.data = reinterpret_cast<uintptr_t>(row->Data);
        }
        if (!lost) out.push_back(l);
        if (folder) folders.push_back({l.path, child, inLost || lost});
    }
    for (const auto& f : folders) ListTree(w, f.node, f.path, out, f.lost, depth + 1);
}

}  // namespace ktest
