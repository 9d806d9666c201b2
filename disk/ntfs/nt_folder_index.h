// The names a folder's index gives its files: the entries of its
// $INDEX_ROOT and of the INDX blocks of its $INDEX_ALLOCATION that its
// $BITMAP marks in use. Read only for files whose own records no longer give
// their names: their folders still name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "layout/ntfs_index.h"

class VZ_Drive;

class NtFolderIndex {
public:
    // Reads the index of folder record `folder`. The record window moves.
    // False when the folder has no index that can be read; the blocks that
    // can be read are kept when others cannot.
    bool Read(VZ_Drive& drive, uint32_t folder);

    // The $FILE_NAME values the index gives record `record` (whose sequence
    // number is `sequence`, or any when 0), in their order; a DOS name only
    // when the file has no other here.
    std::vector<const uint8_t*> NamesOf(uint64_t record, uint16_t sequence) const;

    // Every entry that holds a file name, in the index's order.
    const std::vector<layout::IndexEntry>& Entries() const { return entries_; }

private:
    void Take(const uint8_t* header, size_t size);

    std::vector<uint8_t> root_;
    std::unique_ptr<uint8_t, void (*)(void*)> blocks_{nullptr, nullptr};
    std::vector<layout::IndexEntry> entries_;
};

// Largest $INDEX_ALLOCATION read for names: a folder of a few hundred
// thousand files stays below it.
constexpr uint64_t kNtMaxIndexBytes = uint64_t(256) << 20;
