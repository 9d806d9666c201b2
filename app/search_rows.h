// Rows of the search results: copies of file-list rows, each with a private
// copy of the node record of the folder where it was found. The record is
// kept with its row as a typed pointer, never as text in a column.
#pragma once

#include "disk/status/tree_node_data.h"
#include "platform/vcl/vcl.h"

// Appends a copy of `source` (caption, image, data, sub-items, folder mark)
// to `target`, with a copy of `node`'s record (a fresh record when no node).
TListItem* CopyListItem(void* sender, TCustomListView* target, TListItem* source, TTreeNode* node);
// Frees the row's private record; harmless for a row without one.
void FreeListItemData(void* sender, TListItem* row);
// The row's private record; null for no row or a row without one.
TreeNodeData* GetListItemData(const TListItem* row);
