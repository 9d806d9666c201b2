// The folder tree of one NTFS source, kept in its VZ_Drive while the source
// stays loaded. The NTFS listing builds it; the source cache releases it.
#pragma once

#include <cstdint>

// Children and siblings are named by their place in the pool plus one (0 =
// none): a volume of a million files keeps a million nodes, and indexes keep
// each node at 12 bytes.
struct TNodeTreeNode {
    uint32_t RecordNumber;  // 0xFFFFFFFE marks the "Lost files" node
    uint32_t FirstChild;
    uint32_t NextSibling;
};

constexpr uint32_t NT_LOST_FILES_RECORD = 0xFFFFFFFEu;

struct TNodeTree {
    TNodeTreeNode* Pool;  // room for every node a build may add, allocated zeroed
    uint32_t Capacity;
    uint32_t Count;
    TNodeTreeNode* Root;  // allocated apart from the pool
    // A file with hard links has a node for each of its names: which name
    // (see NtFindFileName) each node of the pool stands for. NULL while every
    // node stands for its record's first name; allocated zeroed with the
    // pool's capacity once one does not.
    uint16_t* NameIndex;
};

// A name index with this bit set stands for name number (index & ~bit) that
// the listed folder's index gives the record: one its record does not give
// (its attribute list is damaged), beside those it gives.
constexpr uint32_t kNtNameFromIndex = 0x8000;

// The node of a child or sibling index; NULL for 0.
inline TNodeTreeNode* NtTreeNodeAt(const TNodeTree& tree, uint32_t index) {
    return index && index <= tree.Count ? &tree.Pool[index - 1] : nullptr;
}

// Which name of its record a node of the pool stands for.
inline uint32_t NtTreeNameIndex(const TNodeTree& tree, const TNodeTreeNode* node) {
    if (!tree.NameIndex || !tree.Pool || node < tree.Pool || node >= tree.Pool + tree.Count)
        return 0;
    return tree.NameIndex[node - tree.Pool];
}
