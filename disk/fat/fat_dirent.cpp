#include "disk/fat/fat_dirent.h"

#include <algorithm>
#include <cstring>

#include "disk/fat/fat_entry.h"
#include "layout/file_system.h"
#include "layout/le.h"
#include "platform/win32/case_map.h"
#include "platform/win32/code_page_437.h"
#include "platform/win32/text.h"

namespace {

void AppendCodePoint(std::string& out, uint32_t cp) { win32::AppendUtf8(out, cp); }

size_t TrimmedLength(const uint8_t* p, size_t n) {
    while (n > 0 && p[n - 1] == ' ') --n;
    return n;
}

// The check byte that long-name entries carry for their short entry's 11 name bytes.
uint8_t ShortNameChecksum(const uint8_t* name, uint8_t first) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + (i ? name[i] : first));
    return sum;
}

// A deleted short entry lost its first byte, so any first byte may match.
bool ChecksumMatches(const uint8_t* shortEntry, uint8_t check) {
    if (shortEntry[0] != FAT_DELETED_MARK)
        return ShortNameChecksum(shortEntry, shortEntry[0]) == check;
    for (int first = 0; first < 256; ++first)
        if (ShortNameChecksum(shortEntry, static_cast<uint8_t>(first)) == check) return true;
    return false;
}

char32_t Cp437Char(uint8_t c) { return c < 0x80 ? c : win32::kCp437High[c - 0x80]; }

bool InCp437(char32_t ch) {
    if (ch < 0x80) return true;
    for (char16_t high : win32::kCp437High)
        if (high == ch) return true;
    return false;
}

// A short name is stored in capitals; its lower-case marks ask for the
// small letters of the volume's code page, the accented ones too (a file
// "effacé.txt" is stored as EFFACÉ TXT with both marks). A capital whose
// small letter the page lacks stays as stored.
char32_t ShortNameChar(uint8_t c, bool lower) {
    const char32_t ch = Cp437Char(c);
    if (!lower) return ch;
    const char32_t small = win32::LowerCaseOf(ch);
    return InCp437(small) ? small : ch;
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = text[i];
        if (u == 0) break;
        if (u == 0xFFFF) continue;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendCodePoint(out, u);
    }
    return out;
}

std::string FatShortName(const uint8_t* entry) {
    // Byte 12 asks for a lower-case base (0x08) or extension (0x10), as
    // systems that write 8.3 names of lower-case files mark them.
    const uint8_t caseFlags = entry[offsetof(layout::FatDirEntryLayout, caseFlags)];
    bool lowerBase = (caseFlags & 0x08) != 0, lowerExt = (caseFlags & 0x10) != 0;
    std::string name;
    size_t baseLen = TrimmedLength(entry, 8);
    for (size_t i = 0; i < baseLen; ++i) {
        uint8_t c = entry[i];
        if (i == 0 && c == FAT_DELETED_MARK) {
            name += '?';
            continue;
        }
        // 0x05 stands for a first byte 0xE5, which would read as the deleted mark.
        if (i == 0 && c == 0x05) c = 0xE5;
        AppendCodePoint(name, ShortNameChar(c, lowerBase));
    }
    size_t extLen = TrimmedLength(entry + 8, 3);
    if (extLen > 0) {
        name += '.';
        for (size_t i = 0; i < extLen; ++i)
            AppendCodePoint(name, ShortNameChar(entry[8 + i], lowerExt));
    }
    return name;
}

uint32_t FatEntryFirstCluster(const uint8_t* entry, bool fat32) {
    return layout::ParseFatDirEntry(entry).FirstCluster(fat32);
}

bool FatIsDotEntry(const std::string& name) { return name == "." || name == ".."; }

namespace {

// The bytes no short name holds; '.' only in the names "." and "..".
bool ShortNameByteAllowed(uint8_t c) {
    static constexpr char kForbidden[] = "\"*+,./:;<=>?[\\]|";
    return c >= 0x20 && c != 0x7F && std::memchr(kForbidden, c, sizeof kForbidden - 1) == nullptr;
}

bool IsDotName(const uint8_t* name) {
    static constexpr char kDot[] = ".          ", kDotDot[] = "..         ";
    return std::memcmp(name, kDot, 11) == 0 || std::memcmp(name, kDotDot, 11) == 0;
}

// A long-name part or a short entry as written, whatever cluster it names.
bool HoldsEntryBytes(const uint8_t* entry, const layout::FatDirEntry& fields) {
    if ((fields.attributes & 0x3F) == FAT_ATTR_LONG_NAME) {
        // A long-name part keeps its type byte and its cluster field at 0, and
        // numbers its parts from 1 to at most 20 (0x40 marks the last one).
        const uint8_t order = entry[0];
        const bool orderValid =
            order == FAT_DELETED_MARK ||
            ((order & 0xA0) == 0 && (order & 0x1F) >= 1 && (order & 0x1F) <= FAT_MAX_LFN_ENTRIES);
        return orderValid && entry[offsetof(layout::FatLongNameLayout, type)] == 0 &&
               fields.firstClusterLow == 0;
    }
    if (fields.attributes & 0xC0) return false;
    if (IsDotName(entry)) return true;
    for (size_t i = 0; i < 11; ++i) {
        const uint8_t c = entry[i];
        // 0x05 stands for a first byte 0xE5; 0xE5 itself marks a deleted entry.
        if (i == 0 && (c == 0x05 || c == FAT_DELETED_MARK)) continue;
        if (!ShortNameByteAllowed(c)) return false;
    }
    return true;
}

}  // namespace

bool FatIsPlausibleDirEntry(const uint8_t* entry, bool fat32, uint64_t maxCluster) {
    const layout::FatDirEntry fields = layout::ParseFatDirEntry(entry);
    if (!HoldsEntryBytes(entry, fields)) return false;
    return (fields.attributes & 0x3F) == FAT_ATTR_LONG_NAME ||
           fields.FirstCluster(fat32) <= maxCluster;
}

bool FatIsDamagedEntry(const uint8_t* entry) {
    return !HoldsEntryBytes(entry, layout::ParseFatDirEntry(entry));
}

namespace {

// At least one entry from `from` on before the end mark, and every entry up
// to it plausible.
bool EntriesShowFolder(const uint8_t* entries, size_t from, size_t count, bool fat32,
                       uint64_t maxCluster) {
    size_t seen = 0;
    for (size_t i = from; i < count; ++i) {
        const uint8_t* entry = entries + i * FAT_DIRENT_SIZE;
        if (entry[0] == 0x00) break;
        if (!FatIsPlausibleDirEntry(entry, fat32, maxCluster)) return false;
        ++seen;
    }
    return seen > 0;
}

}  // namespace

bool FatRestIsFolder(const uint8_t* entries, size_t count, bool fat32, uint64_t maxCluster) {
    return EntriesShowFolder(entries, 1, count, fat32, maxCluster);
}

bool FatGoesOnAsFolder(const uint8_t* entries, size_t count, bool fat32, uint64_t maxCluster) {
    if (count == 0 || entries[0] == 0x00 || IsDotName(entries)) return false;
    return EntriesShowFolder(entries, 0, count, fat32, maxCluster);
}

bool FatIsWholeEntry(const uint8_t* entries, size_t index, const FatVolumeFacts& facts) {
    const uint8_t* entry = entries + index * FAT_DIRENT_SIZE;
    if (!facts.table || entry[0] == 0x00 || entry[0] == FAT_DELETED_MARK) return false;
    const layout::FatDirEntry fields = layout::ParseFatDirEntry(entry);
    const bool fat32 = facts.fileSystem == FS_FAT32;
    // Its name is not looked at: one changed byte there leaves the file whole,
    // and only the listing can reach a live file's clusters.
    if ((fields.attributes & (0xC0 | FAT_ATTR_VOLUME)) ||
        (fields.attributes & 0x3F) == FAT_ATTR_LONG_NAME || IsDotName(entry) ||
        fields.fileSize > facts.dataBytes)
        return false;
    const uint32_t first = fields.FirstCluster(fat32);
    if (first < 2 || first > facts.maxCluster) return false;
    const uint32_t next =
        FatEntryAt(facts.table, facts.tableBytes, facts.fileSystem, facts.maxCluster, first);
    if (next < 2 || FatIsBadCluster(facts.fileSystem, next) ||
        (next > facts.maxCluster && !FatIsEndOfChain(facts.fileSystem, next)))
        return false;
    // The long-name parts right before it carry the check byte of its name,
    // unless that name holds a byte no short name holds: the change that
    // put it there changed the check byte too.
    if (!HoldsEntryBytes(entry, fields)) return true;
    const uint8_t check = ShortNameChecksum(entry, entry[0]);
    for (size_t k = index; k-- > 0 && index - k <= FAT_MAX_LFN_ENTRIES;) {
        const uint8_t* part = entries + k * FAT_DIRENT_SIZE;
        if (part[layout::kFatDirAttributes] != FAT_ATTR_LONG_NAME || part[0] == 0x00 ||
            part[0] == FAT_DELETED_MARK)
            break;
        if (part[layout::kFatLongNameChecksum] != check) return false;
    }
    return true;
}

namespace {

// A short entry whose fields but its name are as the listing needs them: see
// FatIsPassedOverEntry.
bool OnlyNameIsWrong(const uint8_t* entry, const FatVolumeFacts& facts) {
    const layout::FatDirEntry fields = layout::ParseFatDirEntry(entry);
    if (entry[0] == 0x00 || (fields.attributes & 0xC0) ||
        (fields.attributes & 0x3F) == FAT_ATTR_LONG_NAME)
        return false;
    const uint32_t first = fields.FirstCluster(facts.fileSystem == FS_FAT32);
    // A live entry with clusters is told by the table (FatIsWholeEntry).
    if (entry[0] != FAT_DELETED_MARK)
        return first == 0 && fields.fileSize == 0 && !(fields.attributes & FAT_ATTR_DIRECTORY);
    return (first == 0 || (first >= 2 && first <= facts.maxCluster)) &&
           fields.fileSize <= facts.dataBytes;
}

}  // namespace

bool FatIsPassedOverEntry(const uint8_t* entries, size_t index, const FatVolumeFacts& facts) {
    const uint8_t* entry = entries + index * FAT_DIRENT_SIZE;
    return FatIsDamagedEntry(entry) && !FatIsWholeEntry(entries, index, facts) &&
           !OnlyNameIsWrong(entry, facts);
}

size_t FatLastWholeEntry(const uint8_t* entries, size_t from, size_t count,
                         const FatVolumeFacts& facts) {
    for (size_t i = count; i-- > from;)
        if (FatIsWholeEntry(entries, i, facts)) return i;
    return count;
}

bool FatBeginsAsTableStretch(const uint8_t* entries, size_t count, int fileSystem) {
    // A sector is the least a table copy is placed by.
    constexpr uint64_t kSector = 512;
    return FatReadsAsTable(entries, std::min<uint64_t>(count * FAT_DIRENT_SIZE, kSector),
                           fileSystem);
}

bool FatHoldsWholeEntryAsWritten(const uint8_t* entries, size_t count,
                                 const FatVolumeFacts& facts) {
    for (size_t i = 0; i < count; ++i)
        if (FatIsWholeEntry(entries, i, facts) && !FatIsDamagedEntry(entries + i * FAT_DIRENT_SIZE))
            return true;
    return false;
}

FatRootContent FatRootContentOf(const uint8_t* entries, size_t count, const FatVolumeFacts& facts) {
    if (count == 0) return FatRootContent::NoEntries;
    bool free = true;
    for (size_t i = 0; i < count && free; ++i) free = entries[i * FAT_DIRENT_SIZE] == 0x00;
    if (free) return FatRootContent::Empty;
    // Where the piece begins as a stretch of a table, the fields place the
    // root wrongly, and what follows is no root's, however well its numbers
    // fit a chain or pass as entries.
    if (FatBeginsAsTableStretch(entries, count, facts.fileSystem)) return FatRootContent::NoEntries;
    // A zeroed first entry is an end mark at the root's first byte: the
    // listing passes it over where whole entries follow, as any end mark.
    // Here a name must be as written, as a file's bytes seldom hold one.
    if (entries[0] == 0x00)
        return FatHoldsWholeEntryAsWritten(entries, count, facts) ? FatRootContent::Entries
                                                                  : FatRootContent::Damaged;
    size_t used = 0, plausible = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + i * FAT_DIRENT_SIZE;
        if (entry[0] == 0x00) break;
        ++used;
        plausible +=
            FatIsPlausibleDirEntry(entry, facts.fileSystem == FS_FAT32, facts.maxCluster) ? 1 : 0;
    }
    if (2 * plausible >= used) return FatRootContent::Entries;
    // Damage may reach past that run, and an end mark may stand before the
    // rest: an entry that looks whole anywhere in the piece tells a root.
    return FatHoldsWholeEntryAsWritten(entries, count, facts) ? FatRootContent::Entries
                                                              : FatRootContent::Damaged;
}

void FatDirParser::Reset() {
    group_.clear();
    broken_ = false;
    split_ = false;
}

void FatDirParser::AddToGroup(const uint8_t* entry) {
    const size_t check = layout::kFatLongNameChecksum;
    const bool deleted = entry[0] == FAT_DELETED_MARK;
    if (!deleted && (entry[0] & 0x40)) {
        // The first stored part of a live group, which numbers its parts.
        Reset();
    } else if (!deleted) {
        // A live part goes on with the part before it, one lower, under
        // the same check byte.
        const uint8_t* before = group_.empty() ? nullptr : group_.back().data();
        if (!before || before[0] == FAT_DELETED_MARK ||
            (before[0] & 0x1F) != (entry[0] & 0x1F) + 1 || before[check] != entry[check])
            broken_ = true;
    } else if (!group_.empty() &&
               (group_.back()[0] != FAT_DELETED_MARK || group_.back()[check] != entry[check])) {
        // Deleted parts keep no order; another check byte begins another
        // name, unless this one's check byte was changed.
        Reset();
        split_ = true;
    }
    if (group_.size() == FAT_MAX_LFN_ENTRIES) {
        // A live group numbers at most 20 parts; a longer run of deleted
        // ones is cut to its last 20.
        if (!deleted) {
            broken_ = true;
            return;
        }
        group_.erase(group_.begin());
    }
    std::array<uint8_t, FAT_DIRENT_SIZE> copy;
    std::memcpy(copy.data(), entry, FAT_DIRENT_SIZE);
    group_.push_back(copy);
}

bool FatDirParser::GroupNames(const uint8_t* shortEntry) const {
    if (group_.empty() || broken_ ||
        !ChecksumMatches(shortEntry, group_.back()[layout::kFatLongNameChecksum]))
        return false;
    const auto& first = group_.front();
    // A live group counts down from its first stored part to part 1.
    if (first[0] != FAT_DELETED_MARK) return size_t(first[0] & 0x1F) == group_.size();
    if (!split_) return true;
    // The first stored part of a name holds its end: the terminator.
    for (size_t off : layout::kFatLongNameUnits)
        if (layout::Le16(first.data() + off) == 0) return true;
    return false;
}

std::string FatDirParser::GroupName() const {
    // The group stands on disk in reverse order of its text.
    std::vector<char16_t> units;
    units.reserve(group_.size() * 13);
    for (auto it = group_.rbegin(); it != group_.rend(); ++it)
        for (size_t off : layout::kFatLongNameUnits)
            units.push_back(static_cast<char16_t>(layout::Le16(it->data() + off)));
    return Utf16ToUtf8(units.data(), units.size());
}

FatDirParser::Step FatDirParser::Feed(const uint8_t* entry, FatDirItem& item) {
    if (entry[0] == 0x00) return Step::End;
    const layout::FatDirEntry fields = layout::ParseFatDirEntry(entry);
    if (fields.attributes == FAT_ATTR_LONG_NAME) {
        AddToGroup(entry);
        return Step::Continue;
    }
    item = FatDirItem{};
    if (GroupNames(entry)) item.Name = GroupName();
    Reset();
    if (item.Name.empty()) item.Name = FatShortName(entry);
    item.Attributes = fields.attributes;
    item.Deleted = entry[0] == FAT_DELETED_MARK;
    item.FirstCluster = fields.FirstCluster(fat32_);
    item.FileSize = fields.fileSize;
    item.CreateTime = fields.createTime;
    item.CreateDate = fields.createDate;
    item.AccessDate = fields.accessDate;
    item.WriteTime = fields.writeTime;
    item.WriteDate = fields.writeDate;
    return Step::Item;
}
