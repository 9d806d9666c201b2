// Builds a TNodeTree: a pool of nodes, children kept in the order added.
// Side tables make appending and finding a child constant-time, so a folder
// with a hundred thousand files builds as fast as a small one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "disk/source/nt_node_tree.h"

class NtTreeBuilder {
public:
    // Releases the tree built before and allocates a fresh root and a pool
    // of `capacity` nodes. False when either cannot be allocated (the tree is
    // then left empty).
    bool Start(TNodeTree& tree, uint32_t capacity);
    // The next pool node as the last child of parent; NULL when the pool is used up.
    TNodeTreeNode* AddChild(uint32_t recordNumber, TNodeTreeNode* parent);
    TNodeTreeNode* FindOrAddChild(TNodeTreeNode* parent, uint32_t recordNumber);

private:
    size_t Index(const TNodeTreeNode* node) const;
    TNodeTree* tree_ = nullptr;
    std::vector<TNodeTreeNode*> last_; // last child per node (pool index + 1; 0 = root)
    std::unordered_map<uint64_t, TNodeTreeNode*> folders_;
};

// Releases a tree's pool and root.
void NtFreeTree(TNodeTree& tree);

// Whether a node reference (from a drive-tree record) belongs to the tree.
bool NtTreeOwns(const TNodeTree& tree, const TNodeTreeNode* node);

// Ancestor chains: nearest parent first, at most kNtChainRoom numbers.
constexpr size_t kNtChainRoom = 128;
