#include "disk/ntfs/nt_tree_builder.h"

#include <cstdlib>

bool NtTreeBuilder::Start(TNodeTree& tree, uint32_t capacity)
{
    // A tree built before goes; drive-tree records that still name its nodes
    // fail NtTreeOwns from now on.
    NtFreeTree(tree);
    tree.Root = static_cast<TNodeTreeNode*>(std::calloc(1, sizeof(TNodeTreeNode)));
    tree.Pool = static_cast<TNodeTreeNode*>(std::calloc(capacity ? capacity : 1, sizeof(TNodeTreeNode)));
    if (!tree.Root || !tree.Pool) {
        NtFreeTree(tree);
        return false;
    }
    tree.Capacity = capacity;
    tree_ = &tree;
    last_.assign(size_t(capacity) + 1, nullptr);
    folders_.clear();
    return true;
}

size_t NtTreeBuilder::Index(const TNodeTreeNode* node) const
{
    return node == tree_->Root ? 0 : size_t(node - tree_->Pool) + 1;
}

TNodeTreeNode* NtTreeBuilder::AddChild(uint32_t recordNumber, TNodeTreeNode* parent)
{
    if (!tree_ || !parent || tree_->Count >= tree_->Capacity) return nullptr;
    TNodeTreeNode* node = &tree_->Pool[tree_->Count++];
    *node = TNodeTreeNode{recordNumber, nullptr, nullptr};
    TNodeTreeNode*& last = last_[Index(parent)];
    if (last) last->NextSibling = node;
    else parent->FirstChild = node;
    last = node;
    // The first child with a number is the one FindOrAddChild finds.
    folders_.emplace((uint64_t(Index(parent)) << 32) | recordNumber, node);
    return node;
}

TNodeTreeNode* NtTreeBuilder::FindOrAddChild(TNodeTreeNode* parent, uint32_t recordNumber)
{
    const uint64_t key = (uint64_t(Index(parent)) << 32) | recordNumber;
    auto it = folders_.find(key);
    if (it != folders_.end()) return it->second;
    return AddChild(recordNumber, parent);
}

void NtFreeTree(TNodeTree& tree)
{
    std::free(tree.Pool);
    std::free(tree.Root);
    tree = TNodeTree{};
}

bool NtTreeOwns(const TNodeTree& tree, const TNodeTreeNode* node)
{
    if (!node) return false;
    if (node == tree.Root) return true;
    if (!tree.Pool) return false;
    const auto at = reinterpret_cast<uintptr_t>(node), begin = reinterpret_cast<uintptr_t>(tree.Pool);
    if (at < begin) return false;
    const uintptr_t offset = at - begin;
    return offset % sizeof(TNodeTreeNode) == 0 && offset / sizeof(TNodeTreeNode) < tree.Count;
}
