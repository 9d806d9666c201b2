// The folder tree of one NTFS source, kept in its VZ_Drive while the source
// stays loaded. The NTFS listing builds it; the source cache releases it.
#pragma once

#include <cstdint>

struct TNodeTreeNode {
    uint32_t RecordNumber;  // 0xFFFFFFFE marks the "Lost files" node
    TNodeTreeNode* FirstChild;
    TNodeTreeNode* NextSibling;
};

constexpr uint32_t NT_LOST_FILES_RECORD = 0xFFFFFFFEu;

struct TNodeTree {
    TNodeTreeNode* Pool;  // one node per MFT record, allocated zeroed
    uint32_t Capacity;
    uint32_t Count;
    TNodeTreeNode* Root;  // allocated apart from the pool
};
