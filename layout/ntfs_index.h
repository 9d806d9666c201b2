// NTFS folder indexes ($I30): the $INDEX_ROOT value, the INDX blocks of
// $INDEX_ALLOCATION and the entries both hold, each naming a file of the
// folder by its reference with a copy of its $FILE_NAME value. A folder's
// index is a second copy of its files' names, sizes and times: where a file's
// own record is damaged, it still tells what the file was called.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout {

struct IndexRootLayout {
    uint8_t indexedType[4];  // 0x30 for a folder's index of file names
    uint8_t collation[4];
    uint8_t blockSize[4];  // bytes of each INDX block
    uint8_t clustersPerBlock;
    uint8_t pad[3];
};
static_assert(offsetof(IndexRootLayout, blockSize) == 0x08 && sizeof(IndexRootLayout) == 0x10);

// The header of an index node, after the root's fields or a block's; its
// offsets count from the header itself.
struct IndexHeaderLayout {
    uint8_t entriesOffset[4];
    uint8_t indexLength[4];  // bytes in use, entries included
    uint8_t allocatedSize[4];
    uint8_t flags;
    uint8_t pad[3];
};
static_assert(offsetof(IndexHeaderLayout, indexLength) == 0x04 &&
              sizeof(IndexHeaderLayout) == 0x10);

struct IndexBlockLayout {
    uint8_t signature[4];  // "INDX"
    uint8_t usaOffset[2];
    uint8_t usaCount[2];
    uint8_t logSequence[8];
    uint8_t vcn[8];
};
// Its update sequence lies where a FILE record keeps its own (UpdateSequence).
static_assert(offsetof(IndexBlockLayout, usaOffset) == 0x04 &&
              offsetof(IndexBlockLayout, usaCount) == 0x06 && sizeof(IndexBlockLayout) == 0x18);

struct IndexEntryLayout {
    uint8_t reference[8];  // the file's record number under its sequence number
    uint8_t length[2];
    uint8_t keyLength[2];
    uint8_t flags[4];
};
static_assert(offsetof(IndexEntryLayout, keyLength) == 0x0A && sizeof(IndexEntryLayout) == 0x10);

inline constexpr uint32_t kIndexBlockSignature = 0x58444E49;  // "INDX"
inline constexpr uint32_t kIndexEntryLast = 0x02;             // the end of a node; no key
inline constexpr uint32_t kAttrIndexRoot = 0x90;
inline constexpr uint32_t kAttrIndexAllocation = 0xA0;
inline constexpr uint32_t kAttrBitmap = 0xB0;

struct IndexEntry {
    uint64_t reference = 0;
    const uint8_t* key = nullptr;  // a $FILE_NAME value in a folder's index
    size_t keySize = 0;
};

// The entries of one node, from its header on `size` bytes; an entry that
// does not fit (its length below the fixed fields, not in 8s, past the
// node's bytes in use, its key past itself) ends the walk, as does the last.
class IndexEntryWalker {
public:
    IndexEntryWalker(const uint8_t* header, size_t size);
    bool Next(IndexEntry& out);

private:
    const uint8_t* header_;
    size_t pos_ = 0, end_ = 0;
};

// The node of an $INDEX_ROOT value that indexes file names, and the size of
// the folder's INDX blocks; false for any other index or one that does not fit.
bool ParseIndexRoot(const uint8_t* value, size_t size, uint32_t& blockSize, const uint8_t*& header,
                    size_t& headerSize);

// One INDX block of `size` bytes, in place: its signature is checked and its
// update sequence applied; a block torn in the writing (a stride end that
// does not hold the sequence number) or whose sequence does not cover it is
// refused. Then the node's header, as above.
bool ParseIndexBlock(uint8_t* block, size_t size, const uint8_t*& header, size_t& headerSize);

}  // namespace layout
