// The records kept with drive-tree nodes. A node's record is reached through
// a typed helper, never through text.
#pragma once

#include "disk/items/item_manager.h"
#include "disk/status/tree_node_data.h"

inline TreeNodeData* NewNodeRecord() { return NewTreeNodeData(); }
inline TreeNodeData* CopyNodeRecord(const TreeNodeData* source) { return CopyTreeNodeData(source); }
inline TreeNodeData* NodeRecord(const TTreeNode* node) { return TreeNodeDataOf(node); }

// Frees a record and the image name it owns; null is fine. Always true.
inline bool FreeItemData(void* sender, TreeNodeData* record) {
    FreeTreeNodeData(record);
    return true;
}
