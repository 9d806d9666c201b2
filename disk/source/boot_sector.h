// The checks of a boot sector's fields, for the file system that the
// caller's detection rule (layout/file_system.h) found in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/boot_sector.h"
#include "layout/file_system.h"

// Largest sector size the engines' detection tries; the boot-sector buffer
// holds one.
constexpr int VZ_MAX_SECTOR_SIZE = 32768;
constexpr int VZ_BOOT_BUFFER_SIZE = 51200;

// What a boot sector says about its volume, once every field was checked.
struct BootSectorInfo {
    int32_t FileSystem = FS_NONE;
    int32_t BytesPerSector = 0;
    int32_t SectorsPerCluster = 0;
    uint64_t TotalSectors = 0;
    int32_t MftRecordSize = 0;  // 0 when the boot sector gives none
};

// Reads and checks the fields of a boot sector of file system `fs`. False for
// any other code or when a field is unusable (a sector size that is not a
// power of two from 512 to 32768, a cluster size of 0, no total, a FAT area
// that does not fit the volume, an MFT record size out of range).
bool ParseBootSectorAs(int32_t fs, const uint8_t* sector, size_t len, BootSectorInfo& info);
// The same for the file system the older engine's detection finds in it
// (layout::SignatureFileSystemLaterWins).
bool ParseBootSector(const uint8_t* sector, size_t len, BootSectorInfo& info);

// Whether a usable boot sector (`info` parsed from it) read `offset` sectors
// after a volume's start is the copy that volume keeps: FAT32 names the
// copy's sector in its boot sector, NTFS keeps it right after the sectors it
// counts.
bool IsBootCopyAt(const uint8_t* sector, const BootSectorInfo& info, uint64_t offset);

// A field of a FAT boot sector that keeps a volume from being listed although
// it opens: the places of its tables and of its root folder follow from these
// fields, and no volume holds the values named here.
enum class FatListingDamage {
    None,
    NoReservedSectors,   // 0: the boot sector itself is a reserved sector
    TooManyFats,         // above kMaxFatCopies
    NoRootEntries,       // FAT12/16: a fixed root folder of 0 entries
    RootClusterOutside,  // FAT32: below 2 or past the volume's last cluster
};
struct FatListingCheck {
    FatListingDamage damage = FatListingDamage::None;
    uint64_t value = 0;  // the field's value
};
// Formatters write one or two copies of the table; more than eight is damage.
constexpr uint8_t kMaxFatCopies = 8;
// `maxCluster`: the volume's last cluster number.
FatListingCheck CheckFatListing(const layout::FatBootSector& boot, bool fat32, uint64_t maxCluster);
