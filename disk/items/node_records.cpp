/*
 * Allocates, copies and frees the heap records that tree nodes carry, each record owning a
 * malloc'd copy of its image name. Also walks a node's ancestors to name its folder.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk/items/item_manager.h"

namespace {

char* DuplicateName(const char* name) {
    if (!name) return nullptr;
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

}  // namespace

TreeNodeData* NewTreeNodeData() {
    // calloc zeroes every field first, so only the fields whose default is not zero are set below.
    auto* record = static_cast<TreeNodeData*>(std::calloc(1, sizeof(TreeNodeData)));
    if (!record) return nullptr;
    record->ItemType = ITEM_TYPE_NEW;
    record->Source.DriveLetter = 0xFF;
    record->Source.PhysicalNumber = 0xFF;
    record->FileSystem = FS_NOT_LOADED;
    return record;
}

TreeNodeData* CopyTreeNodeData(const TreeNodeData* source) {
    if (!source) return NewTreeNodeData();
    auto* record = static_cast<TreeNodeData*>(std::malloc(sizeof(TreeNodeData)));
    if (!record) return nullptr;
    *record = *source;
    // The copy's name pointer must never be the source's, because each record frees its own name.
    record->Source.ImageFileName = nullptr;
    if (source->Source.ImageFileName) {
        record->Source.ImageFileName = DuplicateName(source->Source.ImageFileName);
        if (!record->Source.ImageFileName) {
            std::free(record);
            return nullptr;
        }
    }
    return record;
}

void FreeTreeNodeData(TreeNodeData* record) {
    if (!record) return;
    std::free(record->Source.ImageFileName);
    std::free(record);
}

std::string FolderPlaceOf(const TTreeNode* node) {
    std::vector<std::string> captions;
    bool source = false;
    for (; node != nullptr; node = node->Parent) {
        const TreeNodeData* record = TreeNodeDataOf(node);
        // A group of the tree holds drives; it is no part of their place.
        if (!record || record->ItemType == ITEM_TYPE_GROUP) break;
        const bool isSource = record->ItemType == ITEM_TYPE_SOURCE;
        // Past the drive, only the disk a partition lies on.
        if (source && !isSource) break;
        // When the walk starts at a drive node itself, an empty last caption makes the joined
        // place end with '/': a node "C:" gives "C:/".
        if (captions.empty() && isSource) captions.emplace_back();
        captions.push_back(node->Text.str());
        // After a source node, at most one more source (the disk a partition lies on) is taken and
        // the walk stops. For example, Sub under Folder under partition P on disk D gives
        // "D/P/Folder/Sub".
        if (source) break;
        source = isSource;
    }
    std::string place;
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
        if (it != captions.rbegin()) place += '/';
        place += *it;
    }
    return place;
}
