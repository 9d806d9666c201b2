/*
 * Parses folder index nodes, from the $INDEX_ROOT value or from an INDX block read from disk, down
 * to their node header, and walks that header's entries. ParseIndexRoot and ParseIndexBlock each
 * return the header and its byte count, which a caller passes to IndexEntryWalker. ParseIndexBlock
 * changes the block in place, so the entries it hands on show the fixed-up bytes.
 */
#include "layout/ntfs_index.h"

#include "layout/le.h"
#include "layout/mft_record.h"

namespace layout {

IndexEntryWalker::IndexEntryWalker(const uint8_t* header, size_t size) : header_(header) {
    if (!header || size < sizeof(IndexHeaderLayout)) return;
    const uint32_t entries = Le32(header + offsetof(IndexHeaderLayout, entriesOffset));
    const uint32_t length = Le32(header + offsetof(IndexHeaderLayout, indexLength));
    // A header that fails these checks leaves pos_ and end_ at 0, so the first Next returns false.
    if (entries < sizeof(IndexHeaderLayout) || length > size || entries > length) return;
    pos_ = entries;
    end_ = length;
}

bool IndexEntryWalker::Next(IndexEntry& out) {
    if (end_ - pos_ < sizeof(IndexEntryLayout)) return false;
    const uint8_t* e = header_ + pos_;
    const uint16_t length = Le16(e + offsetof(IndexEntryLayout, length));
    const uint16_t key = Le16(e + offsetof(IndexEntryLayout, keyLength));
    const uint32_t flags = Le32(e + offsetof(IndexEntryLayout, flags));
    // For example, an entry of length 0x68 may carry a key of up to 0x58 bytes, which is 0x68 less
    // the 16 fixed bytes.
    if ((flags & kIndexEntryLast) || length < sizeof(IndexEntryLayout) || length % 8 != 0 ||
        length > end_ - pos_ || key > length - sizeof(IndexEntryLayout)) {
        // Setting end_ to pos_ makes every later call stop at the size check above.
        end_ = pos_;
        return false;
    }
    out.reference = Le64(e);
    out.key = e + sizeof(IndexEntryLayout);
    out.keySize = key;
    pos_ += length;
    return true;
}

bool ParseIndexRoot(const uint8_t* value, size_t size, uint32_t& blockSize, const uint8_t*& header,
                    size_t& headerSize) {
    if (!value || size < sizeof(IndexRootLayout) + sizeof(IndexHeaderLayout) ||
        Le32(value + offsetof(IndexRootLayout, indexedType)) != kAttrFileName)
        return false;
    blockSize = Le32(value + offsetof(IndexRootLayout, blockSize));
    header = value + sizeof(IndexRootLayout);
    headerSize = size - sizeof(IndexRootLayout);
    return true;
}

bool ParseIndexBlock(uint8_t* block, size_t size, const uint8_t*& header, size_t& headerSize) {
    if (!block || size < sizeof(IndexBlockLayout) + sizeof(IndexHeaderLayout) ||
        Le32(block) != kIndexBlockSignature)
        return false;
    UpdateSequence us;
    // For example, a 4096-byte block has 8 strides, so its array must hold 9 entries.
    const size_t strides = size / kMftUsaStride;
    // The array holds the sequence number and one entry per stride, and
    // every stride was written with the rest.
    if (!ReadUpdateSequence(block, size, sizeof(IndexBlockLayout), us) || us.count != strides + 1 ||
        FirstTornStride(block, size, us, strides) != 0)
        return false;
    // Fixups are written only after every stride checks out, so a refused block is left as read.
    ApplyUpdateSequence(block, size, us, strides);
    header = block + sizeof(IndexBlockLayout);
    headerSize = size - sizeof(IndexBlockLayout);
    return true;
}

}  // namespace layout
