// Where a FAT volume's tables, root folder and data area lie. The boot
// sector's fields place them, and one wrong field puts the root on a table's
// last sectors or every cluster a sector away from where it lies: the files
// listed there would be written from bytes that are not theirs. The volume's
// own bytes tell whether things lie where the fields place them: the table
// begins with its media entry and every copy begins as the first does; the
// root holds entries, not a table's stretch nor a folder's own "." and ".."
// entries, and most of them are not damaged; a folder the root lists begins
// with a "." entry that names its own cluster where the fields place that
// cluster; the table has room for the volume's clusters, and no chain in use
// runs past the last of them.
//
// Where that evidence disagrees, the fields are tried again with one of
// them changed (the reserved sectors, the number of copies, the sectors per
// table, the root's entries, the sectors per cluster), each value taken from
// where the volume shows things: a copy of the table that begins elsewhere,
// a folder's "." entry found elsewhere. Only a change that the volume's
// folders confirm, or that its table copies place where a folder does not
// contradict them, is taken, and only where no other change fits as well;
// otherwise where things lie is unknown, and nothing is listed from there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "layout/boot_sector.h"

// Reads `count` sectors from sector `sector` of the volume into `out`; false
// when one of them lies past the source's end or cannot be read: such
// sectors tell nothing either way.
using FatSectorReader = std::function<bool(uint64_t sector, uint64_t count, uint8_t* out)>;

// The fields that place a FAT volume's areas.
enum class FatPlacementField : uint8_t {
    None,
    ReservedSectors,
    NumberOfFats,
    SectorsPerFat,
    RootEntries,
    SectorsPerCluster,
};

// What the volume shows. A correction names where it found things; an
// unknown placement names the first thing that disagrees with the fields.
enum class FatPlacementEvidence : uint8_t {
    None,
    // Disagreement, at the fields' own places:
    TableStart,    // `sector`, where the table would begin, does not begin as one does
    TableCopy,     // `sector`, where copy `value` would begin, does not begin as the first does
    RootInTable,   // `sector`, the root's first, reads as a stretch of a table
    RootIsFolder,  // `sector`, the root's first, begins with a folder's own "." and ".." entries
    RootDamaged,   // most entries of the root from `sector` on read as damaged
    RootBlank,     // `sector`, the root's first, is blank with entries after it, and one
                   // table is kept: nothing tells whether the table ends a sector later
    TableRoom,     // the table holds entries for `value` clusters, the fields give `count`
    ChainsPast,    // `count` entries of the table run past the last cluster, `value`
    Ambiguous,     // more than one change of a field fits what the volume holds
    // Where a correction found things:
    TableAt,   // the table begins at `sector`
    CopyAt,    // copy `value` of the table begins at `sector`
    FolderAt,  // the folder `folder` begins at `sector`, its "." entry naming cluster `value`
};

struct FatPlacement {
    enum class Kind : uint8_t {
        Sound,      // the fields place things where they lie, or nothing says otherwise
        Corrected,  // one field was taken anew: `fields` holds it
        Unknown,    // the fields place things wrongly, and no one change places them
    };
    Kind kind = Kind::Sound;
    int fileSystem = 0;
    // The fields to read the volume by: the boot sector's, or with one taken anew.
    layout::FatBootSector fields;
    // Corrected: the field taken anew, its value in the boot sector and the
    // value taken.
    FatPlacementField field = FatPlacementField::None;
    uint64_t given = 0, taken = 0;
    FatPlacementEvidence evidence = FatPlacementEvidence::None;
    uint64_t sector = 0;
    uint64_t value = 0;
    uint64_t count = 0;
    std::string folder;  // FolderAt: the folder's name as the root gives it
};

// Judges where the areas of a FAT volume of `fileSystem` (FS_FAT12, FS_FAT16,
// FS_FAT32) lie, its fields read from its boot sector and its sectors of
// `bytesPerSector` bytes read through `read`. The fields must pass
// CheckFatListing; a root or table that cannot be read tells nothing.
FatPlacement FatPlacementOf(const layout::FatBootSector& fields, int fileSystem,
                            uint32_t bytesPerSector, const FatSectorReader& read);
