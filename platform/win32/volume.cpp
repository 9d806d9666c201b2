// Boot-sector detection and volume labels for the drive letters.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "layout/boot_sector.h"
#include "layout/fat_dirent.h"
#include "layout/file_system.h"
#include "layout/le.h"
#include "layout/mft_record.h"
#include "platform/win32/internal.h"
#include "platform/win32/text.h"

namespace win32::detail {
namespace {

// Resizes out to size zero bytes, then loops because pread may return fewer bytes than asked; end
// of file (0) or an error (-1) gives false.
bool ReadAt(int fd, uint64_t offset, size_t size, std::vector<uint8_t>* out) {
    out->assign(size, 0);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out->data() + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Labels are padded to their fixed width with spaces or zero bytes.
std::string TrimBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Callers pass at most 11 bytes, so 32 units are enough; a failed conversion gives an empty
// string.
std::string OemToUtf8(const uint8_t* bytes, size_t size) {
    char16_t wide[32];
    int n = MultiByteToWideChar(437, 0, reinterpret_cast<const char*>(bytes),
                                static_cast<int>(size), wide, 32);
    return Utf16ToUtf8(std::u16string(wide, n > 0 ? static_cast<size_t>(n) : 0));
}

// Whether an entry with the volume bit reads as a label: that bit alone
// (the archive bit aside), no cluster, and only bytes a label may hold.
// Any other entry with the bit set is damage (a root whose first sector was
// overwritten holds such entries), and the boot sector's label stands.
bool IsLabelEntry(const uint8_t* e) {
    const uint8_t attributes = e[layout::kFatDirAttributes];
    // The mask ignores 0x20 only: 0x28 passes, while 0x18 or 0x0A does not.
    if ((attributes & ~0x20) != 0x08) return false;
    if (e[20] | e[21] | e[26] | e[27]) return false;
    for (size_t i = 0; i < 11; ++i)
        if (e[i] < 0x20 || e[i] == 0x7F || std::strchr("\"*+,./:;<=>?[\\]|", e[i])) return false;
    return true;
}

// The label entry of a FAT root folder (not a long-name part).
bool FatRootLabel(const std::vector<uint8_t>& dir, std::string* label) {
    // A partial entry at the end of the buffer is never read.
    for (size_t off = 0; off + layout::kFatDirEntrySize <= dir.size();
         off += layout::kFatDirEntrySize) {
        const uint8_t* e = dir.data() + off;
        // A first byte of zero ends the listing, and 0xE5 marks a free entry that is skipped.
        if (e[0] == 0x00) break;
        if (e[0] == 0xE5) continue;
        const uint8_t attributes = e[layout::kFatDirAttributes];
        // All four low attribute bits set marks a long-name part.
        if ((attributes & 0x0F) == 0x0F) continue;
        if ((attributes & 0x08) && IsLabelEntry(e)) {
            *label = TrimBlanks(OemToUtf8(e, 11));
            return true;
        }
    }
    return false;
}

void FatLabel(int fd, const uint8_t* boot, int32_t fs, VolumeInfo* info) {
    const bool fat32 = fs == FS_FAT32;
    const layout::FatBootSector b = layout::ParseFatBoot(boot, 512);
    const layout::FatBootExtension ext = layout::ParseFatBootExtension(boot, 512, fat32);
    if (ext.HasSerialAndLabel()) info->serial = ext.serial;
    const layout::FatGeometry g = layout::FatGeometryOf(b, fat32);
    const uint64_t bps = b.bytesPerSector, clusterBytes = bps * b.sectorsPerCluster;
    std::vector<uint8_t> dir;
    bool read = false;
    // Only the first cluster of the root is read; clusters are numbered from 2, so cluster 2 sits
    // at firstRootSector by this formula.
    if (fat32) {
        if (b.rootCluster >= 2)
            read = ReadAt(
                fd,
                g.firstRootSector * bps + static_cast<uint64_t>(b.rootCluster - 2) * clusterBytes,
                clusterBytes, &dir);
    } else {
        // Outside FAT32 the root is a fixed area of rootEntries entries.
        read = ReadAt(fd, g.firstRootSector * bps, b.rootEntries * layout::kFatDirEntrySize, &dir);
    }
    // A label entry in the root wins over the label in the boot sector.
    if (read && FatRootLabel(dir, &info->label)) return;
    if (ext.HasSerialAndLabel()) {
        std::string label = TrimBlanks(OemToUtf8(ext.label, sizeof ext.label));
        // A boot-sector label of "NO NAME" leaves info->label as the caller set it.
        if (label != "NO NAME") info->label = label;
    }
}

// The name attribute of the $Volume record (record 3).
void NtfsLabel(int fd, const uint8_t* boot, VolumeInfo* info) {
    const layout::NtfsBootSector b = layout::ParseNtfsBoot(boot, 512);
    // Only the low 32 bits of the serial are kept.
    info->serial = static_cast<DWORD>(b.serial & 0xFFFFFFFF);
    const uint64_t clusterSize = static_cast<uint64_t>(b.bytesPerSector) *
                                 layout::NtfsSectorsPerCluster(b.sectorsPerClusterRaw);
    if (clusterSize == 0) return;
    const uint64_t recordSize = layout::NtfsRecordBytes(b.clustersPerRecordRaw, clusterSize);
    // The limits bound the buffer read below and keep record 3 away from a zero or huge size.
    if (recordSize < 512 || recordSize > 65536) return;
    // Keeps mftCluster * clusterSize under half the 64-bit range, which leaves room for adding 3 *
    // recordSize.
    if (b.mftCluster > (UINT64_MAX / 2) / clusterSize) return;
    std::vector<uint8_t> rec;
    if (!ReadAt(fd, b.mftCluster * clusterSize + 3 * recordSize, recordSize, &rec)) return;
    // A record whose fixups fail is not read at all.
    if (!layout::MftApplyFixups(rec.data(), rec.size())) return;
    layout::MftAttrWalker walker(rec.data(), rec.size());
    layout::MftAttr attr;
    while (walker.Next(attr)) {
        if (attr.Type() != layout::kAttrVolumeName || attr.NonResident()) continue;
        const uint8_t* value = nullptr;
        size_t valueLength = 0;
        if (!layout::MftResidentValue(attr, value, valueLength)) return;
        std::u16string name;
        // Reads the value as little-endian UTF-16 and drops an odd trailing byte.
        for (size_t i = 0; i + 1 < valueLength; i += 2)
            name += static_cast<char16_t>(layout::Le16(value + i));
        info->label = Utf16ToUtf8(name);
        return;
    }
}

}  // namespace

// fileSystem is written even when the result is false; the label and serial are written only when
// found, so the caller fills their defaults first.
bool ReadVolumeInfo(int fd, VolumeInfo* info) {
    std::vector<uint8_t> boot;
    if (!ReadAt(fd, 0, 512, &boot)) return false;
    info->fileSystem = layout::DriveLetterFileSystem(boot.data(), boot.size());
    if (info->fileSystem == FS_NTFS)
        NtfsLabel(fd, boot.data(), info);
    else if (layout::IsFatCode(info->fileSystem))
        FatLabel(fd, boot.data(), info->fileSystem, info);
    else
        return false;
    return true;
}

}  // namespace win32::detail
