/*
 * Decodes FAT structures from raw bytes: the fields of a 32-byte short folder entry, the "." and
 * ".." pair that opens a folder cluster, and one cluster's allocation-table entry at 12, 16 or 32
 * bits. The table readers are given the table's byte length and return 0 for an entry past it,
 * while the entry readers read their bytes unchecked.
 */
#include "layout/fat_dirent.h"

#include "layout/le.h"

namespace layout {

FatDirEntry ParseFatDirEntry(const uint8_t* e) {
    FatDirEntry d;
    d.attributes = e[offsetof(FatDirEntryLayout, attributes)];
    d.caseFlags = e[offsetof(FatDirEntryLayout, caseFlags)];
    d.createTime = Le16(e + offsetof(FatDirEntryLayout, createTime));
    d.createDate = Le16(e + offsetof(FatDirEntryLayout, createDate));
    d.accessDate = Le16(e + offsetof(FatDirEntryLayout, accessDate));
    d.firstClusterHigh = Le16(e + offsetof(FatDirEntryLayout, firstClusterHigh));
    d.writeTime = Le16(e + offsetof(FatDirEntryLayout, writeTime));
    d.writeDate = Le16(e + offsetof(FatDirEntryLayout, writeDate));
    d.firstClusterLow = Le16(e + offsetof(FatDirEntryLayout, firstClusterLow));
    d.fileSize = Le32(e + offsetof(FatDirEntryLayout, fileSize));
    return d;
}

bool IsFatFolderStart(const uint8_t* s) {
    // The ".." entry is the second 32-byte entry; only its first two name bytes and its size are
    // tested, and of the "." entry only its first byte.
    const uint8_t* dotDot = s + kFatDirEntrySize;
    return s[0] == '.' && dotDot[0] == '.' && dotDot[1] == '.' &&
           Le32(dotDot + offsetof(FatDirEntryLayout, fileSize)) == 0;
}

uint32_t FatTableEntry(const uint8_t* table, uint64_t tableBytes, FatWidth width,
                       uint32_t cluster) {
    uint64_t at = 0;
    switch (width) {
        case FatWidth::Fat12: {
            // Two entries share three bytes.
            at = static_cast<uint64_t>(cluster) * 3 / 2;
            // Two bytes are read even for the table's last entry, so an entry whose word would run
            // past the table reads as 0.
            if (tableBytes < 2 || at > tableBytes - 2) return 0;
            const uint32_t word = Le16(table + at);
            return (cluster & 1) ? (word >> 4) : (word & 0x0FFF);
        }
        case FatWidth::Fat16:
            at = static_cast<uint64_t>(cluster) * 2;
            if (tableBytes < 2 || at > tableBytes - 2) return 0;
            return Le16(table + at);
        case FatWidth::Fat32:
            return Fat32StoredEntry(table, tableBytes, cluster) & 0x0FFFFFFF;
    }
    return 0;
}

uint32_t Fat32StoredEntry(const uint8_t* table, uint64_t tableBytes, uint64_t cluster) {
    // Comparing against a quotient keeps cluster * 4 from overflowing: with 10 table bytes the
    // limit is 1, so clusters 0 and 1 fit and cluster 2 reads as 0.
    if (tableBytes < 4 || cluster > (tableBytes - 4) / 4) return 0;
    return Le32(table + cluster * 4);
}

}  // namespace layout
