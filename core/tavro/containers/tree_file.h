// The stored form of a found-file tree, shared by every node type:
//   0  u32  magic "TFN1"
//   4  u32  bytes per stored node
//   8  u32  node count
//   12 u32  first child of the root (0 = none)
//   16      the nodes, each little-endian field by field
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TAVRO::System::SpecialMemoryStructures {

inline constexpr size_t kTreeHeaderSize = 16;
inline constexpr uint32_t kTreeMagic = 0x314E4654u;  // "TFN1"

struct TreeHeader {
    uint32_t nodeSize = 0;
    uint32_t count = 0;
    uint32_t rootFirstChild = 0;
};

void StoreTreeHeader(uint8_t* out, uint32_t nodeSize, uint32_t count, uint32_t rootFirstChild);
// True when the bytes hold a header for nodes of `nodeSize` bytes, exactly
// `count` nodes follow, the count leaves room for the root's index and the
// root's link names a node or none.
bool ParseTreeHeader(const uint8_t* bytes, size_t size, uint32_t nodeSize, TreeHeader& header);

// Whole-file helpers of the stored containers. Writing goes through a
// temporary file and a rename, so a failed write keeps the old file.
bool WriteWholeFile(const char* path, const uint8_t* bytes, size_t size);
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes);

}  // namespace TAVRO::System::SpecialMemoryStructures
