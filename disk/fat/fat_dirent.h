// Parsing of FAT directory entries: short names (code page 437), long-name
// groups assembled whole and converted to UTF-8, first clusters and dates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layout/fat_dirent.h"

constexpr size_t FAT_DIRENT_SIZE = layout::kFatDirEntrySize;
constexpr uint8_t FAT_ATTR_VOLUME = 0x08;
constexpr uint8_t FAT_ATTR_DIRECTORY = 0x10;
constexpr uint8_t FAT_ATTR_LONG_NAME = 0x0F;
constexpr uint8_t FAT_DELETED_MARK = 0xE5;
// A long name holds at most 255 characters (20 entries); a longer run of
// long-name entries only occurs in damaged folders and is cut to this many.
constexpr size_t FAT_MAX_LFN_ENTRIES = 20;

// One listed entry: the name to show and the short entry's fields.
struct FatDirItem {
    std::string Name;  // UTF-8
    uint8_t Attributes = 0;
    bool Deleted = false;
    uint32_t FirstCluster = 0;
    uint32_t FileSize = 0;
    uint16_t CreateTime = 0, CreateDate = 0, AccessDate = 0, WriteTime = 0, WriteDate = 0;
    bool IsDirectory() const { return (Attributes & FAT_ATTR_DIRECTORY) != 0; }
};

// The short name of an entry: base and extension with trailing blanks cut,
// joined by '.' unless the extension is blank; code page 437 to UTF-8; the
// lower-case marks of byte 12 are honoured. A deleted entry's first
// character shows as '?'.
std::string FatShortName(const uint8_t* entry);

// First cluster of a short entry; the high word counts on FAT32 only.
uint32_t FatEntryFirstCluster(const uint8_t* entry, bool fat32);

// UTF-16 to UTF-8; stops at the first NUL, drops the 0xFFFF fillers, and
// turns unpaired surrogates into U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, size_t count);

// Walks the entries of one folder in stored order. Feed every 32-byte entry;
// an entry that completes a name fills `item`. A long name is taken only
// whole: its parts in order under one check byte that matches the short
// entry; where they disagree, the short name stands, never a cut long name.
class FatDirParser {
public:
    enum class Step { Continue, Item, End };
    explicit FatDirParser(bool fat32) : fat32_(fat32) {}
    Step Feed(const uint8_t* entry, FatDirItem& item);
    // Forgets the long-name parts met so far: a free or damaged entry the
    // listing passed over stands between them and what follows.
    void Reset();

private:
    bool fat32_;
    // The long-name entries met since the last short entry, in stored order.
    std::vector<std::array<uint8_t, FAT_DIRENT_SIZE>> group_;
    // The parts in hand make no one name: a live part out of order, under
    // another check byte, or without the part that begins its group.
    bool broken_ = false;
    // The deleted parts in hand follow other parts directly: they may be
    // the tail of a group whose check byte was changed, so they are a name
    // only when their first part holds its end.
    bool split_ = false;
    void AddToGroup(const uint8_t* entry);
    bool GroupNames(const uint8_t* shortEntry) const;
    std::string GroupName() const;
};

// "." and "..", the only entries a listing passes over by name.
bool FatIsDotEntry(const std::string& name);

// Whether the 32 bytes at `entry` can stand in a folder: a long-name part
// with its fixed fields as written, or a short entry (live or deleted) whose
// name bytes a short name may hold, whose attribute byte has no unknown bit
// and whose first cluster lies on the volume (up to `maxCluster`).
bool FatIsPlausibleDirEntry(const uint8_t* entry, bool fat32, uint64_t maxCluster);

// Whether the entries of a folder's first buffer after its first one (`count`
// entries at `entries`, the first included) show a folder: at least one
// entry before the end mark, and every entry up to it plausible.
bool FatRestIsFolder(const uint8_t* entries, size_t count, bool fat32, uint64_t maxCluster);

// Whether a cluster (`count` entries at `entries`) goes on with the entries
// of the folder before it: the same test from its first entry on, which
// must be neither the end mark nor "." or ".." (a cluster that begins with
// those begins a folder of its own).
bool FatGoesOnAsFolder(const uint8_t* entries, size_t count, bool fat32, uint64_t maxCluster);

// Whether the 32 bytes at `entry` are nothing a folder holds: neither a
// long-name part nor a short entry as written (name bytes and attributes;
// the first cluster is not looked at, as the listing tells of one outside
// the volume).
bool FatIsDamagedEntry(const uint8_t* entry);

// What tells an entry that is whole from bytes that only look like one: the
// volume's table, which gives a live file's first cluster to a chain, and
// the bytes of its clusters, which no file's size passes.
struct FatVolumeFacts {
    int fileSystem = 0;  // FS_FAT12, FS_FAT16 or FS_FAT32
    uint64_t maxCluster = 0;
    const uint8_t* table = nullptr;  // NULL: not loaded, and no entry is known whole
    uint64_t tableBytes = 0;
    uint64_t dataBytes = 0;
};

// Whether entry `index` of `entries` is a live short entry that looks whole:
// neither a label nor "." or "..", no unknown attribute bit, a first cluster
// the table gives to a chain, a size the volume can hold, and long-name parts
// (those right before it) written for it. Its name is not judged: a byte no
// short name holds leaves a live file whole (and then the parts' check
// byte, which that byte changed, is not asked either).
bool FatIsWholeEntry(const uint8_t* entries, size_t index, const FatVolumeFacts& facts);

// Whether the listing passes over entry `index` of `entries`: bytes no
// folder entry holds (`FatIsDamagedEntry`), unless they make an entry that
// looks whole, or a short entry of which only the name is wrong. That is a
// deleted entry, which the table no longer backs, or a live one without
// clusters or size (an empty file, a label), whose attributes have no
// unknown bit, whose first cluster is none or one of the volume's, and
// whose size the volume can hold: one odd byte of a name is no reason to
// hide a file, while an entry wrong in more than its name may be any bytes.
bool FatIsPassedOverEntry(const uint8_t* entries, size_t index, const FatVolumeFacts& facts);

// The last entry from `from` on (of `count`) that looks whole; `count` when
// none does.
size_t FatLastWholeEntry(const uint8_t* entries, size_t from, size_t count,
                         const FatVolumeFacts& facts);

// Whether `count` entries begin as a stretch of a table (FatReadsAsTable of
// their first sector): where fields place a folder there, they place it wrongly.
bool FatBeginsAsTableStretch(const uint8_t* entries, size_t count, int fileSystem);

// Whether one of `count` entries looks whole with a name as written (not
// damaged): what tells a root's entries from a table's numbers or a file's
// bytes that the fields place it on.
bool FatHoldsWholeEntryAsWritten(const uint8_t* entries, size_t count, const FatVolumeFacts& facts);

// What the first piece of a root folder holds. The root has no "." entry
// to begin with, and damaged entries in it must not hide the others. A piece
// that begins as a stretch of a table holds no folder entries, whatever
// follows: the fields place the root there wrongly (asked first, so that a
// table's links never pass as entries). Otherwise it holds entries when its
// first run of entries is at least half plausible, or when any of its
// entries looks whole with a name as written; a zeroed first entry is an
// end mark, and only such whole entries after it tell a root. It is empty
// when every entry is free, as after the end mark. Anything else (entries
// damaged from the first on, or a file's bytes) is damaged: no entry in the
// piece tells a root, but one in the root's next clusters may. Whether the
// fields place the root where it lies is told by the volume's own evidence
// (disk/fat/fat_placement.h), before the root is read.
enum class FatRootContent { Entries, Empty, NoEntries, Damaged };
FatRootContent FatRootContentOf(const uint8_t* entries, size_t count, const FatVolumeFacts& facts);
