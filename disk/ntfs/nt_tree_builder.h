// Builds a TNodeTree: a pool of nodes, children kept in the order added.
// Only folders are looked up, so only they cost a table entry; appending a
// child and finding a folder take constant time, and a folder of a hundred
// thousand files builds as fast as a small one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "disk/source/nt_node_tree.h"

class NtTreeBuilder {
public:
    // A node that children are added to: its pool index (0 = the root) and
    // its last child.
    struct Folder {
        uint32_t node = 0;
        uint32_t last = 0;
    };

    // Releases the tree built before and allocates a fresh root and a pool
    // of `capacity` nodes. False when either cannot be allocated (the tree is
    // then left empty).
    bool Start(TNodeTree& tree, uint32_t capacity);
    Folder* Root() { return &root_; }
    // A new node as the last child of parent; its pool index, 0 when the pool
    // is used up and cannot grow.
    uint32_t AddChild(uint32_t recordNumber, Folder* parent);
    // Makes a node stand for name `which` of its record; false when the
    // table of names cannot be allocated.
    bool SetNameIndex(uint32_t node, uint32_t which);
    // The first child of parent with that number: one this call made before,
    // else, when `mayBeChild` says a plain child of parent may carry the
    // number, that child; else a new node. NULL when the pool is used up.
    // Throws std::bad_alloc when the folder table cannot grow.
    Folder* FindOrAddChild(Folder* parent, uint32_t recordNumber, bool mayBeChild);

private:
    // Doubles the pool's room (and the table of names'); false when it
    // cannot.
    bool Grow();
    TNodeTreeNode* Node(uint32_t index) const {
        return index ? &tree_->Pool[index - 1] : tree_->Root;
    }
    TNodeTree* tree_ = nullptr;
    Folder root_;
    std::unordered_map<uint64_t, Folder> folders_;
};

// Releases a tree's pool and root.
void NtFreeTree(TNodeTree& tree);

// Whether a node reference (from a drive-tree record) belongs to the tree.
bool NtTreeOwns(const TNodeTree& tree, const TNodeTreeNode* node);

// Ancestor chains: nearest parent first, at most kNtChainRoom numbers.
constexpr size_t kNtChainRoom = 128;
