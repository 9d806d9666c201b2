#include "disk/ntfs/nt_tree_builder.h"

#include <cstdlib>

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

uint32_t NtTreeBuilder::AddChild(uint32_t recordNumber, Folder* parent) {
    if (!tree_ || !parent || tree_->Count >= tree_->Capacity) return 0;
    const uint32_t index = ++tree_->Count;
    *Node(index) = TNodeTreeNode{recordNumber, 0, 0};
    if (parent->last)
        Node(parent->last)->NextSibling = index;
    else
        Node(parent->node)->FirstChild = index;
    parent->last = index;
    return index;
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
