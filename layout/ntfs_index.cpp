#include "layout/ntfs_index.h"

#include <cstring>

#include "layout/le.h"
#include "layout/mft_record.h"

namespace layout {

IndexEntryWalker::IndexEntryWalker(const uint8_t* header, size_t size) : header_(header) {
    if (!header || size < sizeof(IndexHeaderLayout)) return;
    const uint32_t entries = Le32(header + offsetof(IndexHeaderLayout, entriesOffset));
    const uint32_t length = Le32(header + offsetof(IndexHeaderLayout, indexLength));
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
    if ((flags & kIndexEntryLast) || length < sizeof(IndexEntryLayout) || length % 8 != 0 ||
        length > end_ - pos_ || key > length - sizeof(IndexEntryLayout)) {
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
    const size_t usa = Le16(block + offsetof(IndexBlockLayout, usaOffset)) & ~size_t(1);
    const size_t count = Le16(block + offsetof(IndexBlockLayout, usaCount));
    const size_t strides = size / kMftUsaStride;
    // The array holds the sequence number and one entry per stride.
    if (count != strides + 1 || usa < sizeof(IndexBlockLayout) || usa > size ||
        (size - usa) / 2 < count)
        return false;
    for (size_t k = 1; k <= strides; ++k)
        if (std::memcmp(block + kMftUsaStride * k - 2, block + usa, 2) != 0) return false;
    for (size_t k = 1; k <= strides; ++k)
        std::memcpy(block + kMftUsaStride * k - 2, block + usa + 2 * k, 2);
    header = block + sizeof(IndexBlockLayout);
    headerSize = size - sizeof(IndexBlockLayout);
    return true;
}

}  // namespace layout
