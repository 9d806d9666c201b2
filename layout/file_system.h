// The file-system codes every layer shares, and every rule that decides from
// a boot sector which file system it announces. The rules disagree on some
// sectors (a sector that says both "NTFS" and "FAT32", a FAT boot sector laid
// out as the standard lays it out but without the jump a finder wants): each
// caller takes the rule that it was given, named here for what it decides,
// and none reads the signature bytes itself.
#pragma once

#include <cstddef>
#include <cstdint>

// File system of a source (signed 32-bit on purpose: -1 is "not loaded").
enum FileSystemCode : int32_t {
    FS_NOT_LOADED = -1,
    FS_NONE = 0,  // a whole disk, read raw
    FS_FAT12 = 1,
    FS_FAT16 = 2,
    FS_FAT32 = 3,
    FS_NTFS = 4,
};

namespace layout {

inline bool IsFatCode(int32_t code) { return code >= FS_FAT12 && code <= FS_FAT32; }
// "FAT12", "FAT16", "FAT32", "NTFS"; "" for the other codes.
const char* FileSystemName(int32_t code);

// The sources both engines open: "NTFS" at 3, "FAT12"/"FAT16" at 0x36 and
// "FAT32" at 0x52, each exact bytes without the blanks after them. `len` is
// the bytes available; a signature past them is not there.
//
// The older engine's loader (VZ_Drive) makes every test and lets a later
// match override an earlier one: a sector with both "NTFS" and "FAT32" is
// FAT32.
int32_t SignatureFileSystemLaterWins(const uint8_t* sector, size_t len);
// The multithreaded engine's source reader (X_Drive) stops at the first
// match, in the same order: that sector is NTFS.
int32_t SignatureFileSystemFirstWins(const uint8_t* sector, size_t len);

// The multithreaded partition finder's marks of a lost partition's boot
// sector: 0xEB at 0 and 55 AA at 510; then "FAT" with "12" or "16" at 54,
// "FAT32" at 82, or NTFS's 80 00 80 00 at 36, the first that holds. FS_NONE
// for any other sector, and for fewer than 512 bytes.
int32_t PartitionFinderFileSystem(const uint8_t* sector, size_t len);

// The single-threaded partition search's marks: NTFS needs EB 52 90 and
// "NTFS" at 3; FAT a jump (EB xx 90 or E9), a sector size that is a power of
// two from 512 to 32768 and its type text where the FAT layout keeps it
// ("FAT32" at 82, "FAT12"/"FAT16" at 54). FS_NONE for any other sector.
int32_t PartitionSearchFileSystem(const uint8_t* sector, size_t len);

// The platform's test of a volume behind a drive letter, field by field, as
// the system mounts one: NTFS by its OEM name and a sector size from 256 to
// 4096; FAT by a jump, its parameter block, and FAT12 or FAT16 by the count
// of clusters (below 4085 is FAT12), FAT32 by a zero 16-bit FAT size and no
// fixed root. The type texts are not read.
int32_t DriveLetterFileSystem(const uint8_t* sector, size_t len);

}  // namespace layout
