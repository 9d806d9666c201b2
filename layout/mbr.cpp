/*
 * Reads the four 16-byte partition entries of an MBR or extended boot record, returning a zeroed
 * entry where the index or the bytes fall short.
 */
#include "layout/mbr.h"

#include <cstring>

#include "layout/le.h"

namespace layout {

MbrEntry ParseMbrEntryBytes(const uint8_t* b) {
    MbrEntry e{};
    e.BootIndicator = b[offsetof(MbrEntryLayout, bootIndicator)];
    std::memcpy(e.ChsFirst, b + offsetof(MbrEntryLayout, chsFirst), sizeof e.ChsFirst);
    e.Type = b[offsetof(MbrEntryLayout, type)];
    std::memcpy(e.ChsLast, b + offsetof(MbrEntryLayout, chsLast), sizeof e.ChsLast);
    e.StartSector = Le32(b + offsetof(MbrEntryLayout, startSector));
    e.SectorCount = Le32(b + offsetof(MbrEntryLayout, sectorCount));
    return e;
}

MbrEntry ParseMbrEntry(const uint8_t* sector, size_t size, int index) {
    if (index < 0 || index >= kMbrEntryCount) return MbrEntry{};
    // Entry index starts at 0x1BE + 16 * index, so index 3 needs at least 0x1FE bytes; otherwise
    // At returns nullptr and the entry is empty.
    const uint8_t* at =
        LeView(sector, size)
            .At(kMbrEntriesOffset + sizeof(MbrEntryLayout) * index, sizeof(MbrEntryLayout));
    return at ? ParseMbrEntryBytes(at) : MbrEntry{};
}

}  // namespace layout
