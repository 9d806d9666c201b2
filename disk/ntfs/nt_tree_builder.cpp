#include "disk/ntfs/nt_tree_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool NtTreeBuilder::Start(TNodeTree& tree, uint32_t capacity) {
    // A tree built before goes; drive-tree records that still name its nodes
    // fail NtTreeOwns from now on.
    NtFreeTree(tree);
    // Zeroed pages cost no memory until a node lands in them: the room for
    // the nodes a damaged volume might add is free on a healthy one.
    tree.Root = static_cast<TNodeTreeNode*>(std::calloc(1, sizeof(TNodeTreeNode)));
    tree.Pool =
        static_cast<TNodeTreeNode*>(std::calloc(capacity ? capacity : 1, sizeof(TNodeTreeNode)));
    if (!tree.Root || !tree.Pool) {
        NtFreeTree(tree);
        return false;
    }
    tree.Capacity = capacity;
    tree_ = &tree;
    root_ = Folder{};
    folders_.clear();
    return true;
}

bool NtTreeBuilder::Grow() {
    // Indexes are 32 bits, and NT_LOST_FILES_RECORD must stay no index.
    constexpr uint64_t kMost = 0xFFFFFFF0u;
    const uint64_t capacity = std::min<uint64_t>(uint64_t(tree_->Capacity) * 2 + 64, kMost);
    if (capacity <= tree_->Capacity) return false;
    // Every node is written whole when it is added: the new room needs no
    // zeros, and a large block grows without being copied or touched.
    auto* pool = static_cast<TNodeTreeNode*>(
        std::realloc(tree_->Pool, size_t(capacity) * sizeof(TNodeTreeNode)));
    if (!pool) return false;
    tree_->Pool = pool;
    if (tree_->NameIndex) {
        auto* names = static_cast<uint16_t*>(std::realloc(tree_->NameIndex, size_t(capacity) * 2));
        if (!names) return false;
        std::memset(names + tree_->Capacity, 0, size_t(capacity - tree_->Capacity) * 2);
        tree_->NameIndex = names;
    }
    tree_->Capacity = uint32_t(capacity);
    return true;
}

uint32_t NtTreeBuilder::AddChild(uint32_t recordNumber, Folder* parent) {
    if (!tree_ || !parent) return 0;
    // More nodes than planned (names of hard links beyond the room set
    // aside): the pool grows rather than leave files out.
    if (tree_->Count >= tree_->Capacity && !Grow()) return 0;
    const uint32_t index = ++tree_->Count;
    *Node(index) = TNodeTreeNode{recordNumber, 0, 0};
    if (parent->last)
        Node(parent->last)->NextSibling = index;
    else
        Node(parent->node)->FirstChild = index;
    parent->last = index;
    return index;
}

bool NtTreeBuilder::SetNameIndex(uint32_t node, uint32_t which) {
    if (!tree_ || node == 0 || node > tree_->Count || which > UINT16_MAX) return false;
    if (!tree_->NameIndex) {
        if (which == 0) return true;
        // Zeroed pages again: only the pages of nodes with a later name are touched.
        tree_->NameIndex =
            static_cast<uint16_t*>(std::calloc(tree_->Capacity ? tree_->Capacity : 1, 2));
        if (!tree_->NameIndex) return false;
    }
    tree_->NameIndex[node - 1] = uint16_t(which);
    return true;
}

NtTreeBuilder::Folder* NtTreeBuilder::FindOrAddChild(Folder* parent, uint32_t recordNumber,
                                                     bool mayBeChild) {
    if (!tree_ || !parent) return nullptr;
    const uint64_t key = (uint64_t(parent->node) << 32) | recordNumber;
    auto it = folders_.find(key);
    if (it != folders_.end()) return &it->second;
    Folder found;
    if (mayBeChild) {
        // A file that turns out to hold children (a damaged parent
        // reference): its node is among the children already added.
        for (uint32_t c = Node(parent->node)->FirstChild; c && !found.node;
             c = Node(c)->NextSibling)
            if (Node(c)->RecordNumber == recordNumber) found.node = c;
        for (uint32_t c = found.node ? Node(found.node)->FirstChild : 0; c;
             c = Node(c)->NextSibling)
            found.last = c;
    }
    if (!found.node) found.node = AddChild(recordNumber, parent);
    if (!found.node) return nullptr;
    return &folders_.emplace(key, found).first->second;
}

void NtFreeTree(TNodeTree& tree) {
    std::free(tree.Pool);
    std::free(tree.Root);
    std::free(tree.NameIndex);
    tree = TNodeTree{};
}

bool NtTreeOwns(const TNodeTree& tree, const TNodeTreeNode* node) {
    if (!node) return false;
    if (node == tree.Root) return true;
    if (!tree.Pool) return false;
    const auto at = reinterpret_cast<uintptr_t>(node),
               begin = reinterpret_cast<uintptr_t>(tree.Pool);
    if (at < begin) return false;
    const uintptr_t offset = at - begin;
    return offset % sizeof(TNodeTreeNode) == 0 && offset / sizeof(TNodeTreeNode) < tree.Count;
}
