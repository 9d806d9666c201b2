// The 32-byte entries of a FAT folder (short entries and the long-name parts
// that precede them) and the entries of the file allocation table itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout {

struct FatDirEntryLayout {
    uint8_t name[8];
    uint8_t extension[3];
    uint8_t attributes;
    uint8_t caseFlags;  // 0x08 base in lower case, 0x10 extension in lower case
    uint8_t createTenths;
    uint8_t createTime[2];
    uint8_t createDate[2];
    uint8_t accessDate[2];
    uint8_t firstClusterHigh[2];  // FAT32 only
    uint8_t writeTime[2];
    uint8_t writeDate[2];
    uint8_t firstClusterLow[2];
    uint8_t fileSize[4];
};
static_assert(sizeof(FatDirEntryLayout) == 32);
static_assert(offsetof(FatDirEntryLayout, attributes) == 11);
static_assert(offsetof(FatDirEntryLayout, caseFlags) == 12);
static_assert(offsetof(FatDirEntryLayout, createTime) == 14);
static_assert(offsetof(FatDirEntryLayout, createDate) == 16);
static_assert(offsetof(FatDirEntryLayout, accessDate) == 18);
static_assert(offsetof(FatDirEntryLayout, firstClusterHigh) == 20);
static_assert(offsetof(FatDirEntryLayout, writeTime) == 22);
static_assert(offsetof(FatDirEntryLayout, writeDate) == 24);
static_assert(offsetof(FatDirEntryLayout, firstClusterLow) == 26);
static_assert(offsetof(FatDirEntryLayout, fileSize) == 28);

// A part of a long name: 13 UTF-16 units in three pieces.
struct FatLongNameLayout {
    uint8_t order;  // 0x40 marks the last part, stored first
    uint8_t name1[10];
    uint8_t attributes;  // 0x0F
    uint8_t type;
    uint8_t checksum;  // of the short name the parts belong to
    uint8_t name2[12];
    uint8_t firstClusterLow[2];
    uint8_t name3[4];
};
static_assert(sizeof(FatLongNameLayout) == 32);
static_assert(offsetof(FatLongNameLayout, name1) == 1 &&
              offsetof(FatLongNameLayout, attributes) == 11);
static_assert(offsetof(FatLongNameLayout, checksum) == 13 &&
              offsetof(FatLongNameLayout, name2) == 14);
static_assert(offsetof(FatLongNameLayout, name3) == 28);

inline constexpr size_t kFatDirEntrySize = sizeof(FatDirEntryLayout);
inline constexpr size_t kFatDirAttributes = offsetof(FatDirEntryLayout, attributes);
inline constexpr size_t kFatLongNameChecksum = offsetof(FatLongNameLayout, checksum);
// Byte offsets of the 13 UTF-16 units of a long-name part, in text order.
inline constexpr size_t kFatLongNameUnits[13] = {
    offsetof(FatLongNameLayout, name1) + 0,  offsetof(FatLongNameLayout, name1) + 2,
    offsetof(FatLongNameLayout, name1) + 4,  offsetof(FatLongNameLayout, name1) + 6,
    offsetof(FatLongNameLayout, name1) + 8,  offsetof(FatLongNameLayout, name2) + 0,
    offsetof(FatLongNameLayout, name2) + 2,  offsetof(FatLongNameLayout, name2) + 4,
    offsetof(FatLongNameLayout, name2) + 6,  offsetof(FatLongNameLayout, name2) + 8,
    offsetof(FatLongNameLayout, name2) + 10, offsetof(FatLongNameLayout, name3) + 0,
    offsetof(FatLongNameLayout, name3) + 2};

// The fields of a short entry (32 bytes at `entry`).
struct FatDirEntry {
    uint8_t attributes = 0;
    uint8_t caseFlags = 0;
    uint16_t createTime = 0, createDate = 0, accessDate = 0, writeTime = 0, writeDate = 0;
    uint16_t firstClusterHigh = 0, firstClusterLow = 0;
    uint32_t fileSize = 0;
    // The high half counts on FAT32 only; FAT12/16 keep other data there.
    uint32_t FirstCluster(bool fat32) const {
        return fat32 ? (static_cast<uint32_t>(firstClusterHigh) << 16) | firstClusterLow
                     : firstClusterLow;
    }
};
FatDirEntry ParseFatDirEntry(const uint8_t* entry);

// A cluster that starts a folder: its "." entry followed by a ".." entry of
// size 0. Reads the first 64 bytes of `s`.
bool IsFatFolderStart(const uint8_t* s);

// Widths of the entries of the file allocation table.
enum class FatWidth { Fat12, Fat16, Fat32 };
// The entry of `cluster` in a table of `tableBytes` bytes; 0 (free) for an
// entry the table does not hold. FAT32 entries keep their low 28 bits.
uint32_t FatTableEntry(const uint8_t* table, uint64_t tableBytes, FatWidth width, uint32_t cluster);
// The whole stored word of a FAT32 entry, its top four bits included; 0 for
// an entry the table does not hold.
uint32_t Fat32StoredEntry(const uint8_t* table, uint64_t tableBytes, uint64_t cluster);

}  // namespace layout
