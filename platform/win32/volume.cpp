// Boot-sector detection and volume labels for the drive letters.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/win32/internal.h"
#include "platform/win32/text.h"

namespace win32::detail {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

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

std::string TrimBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

std::string OemToUtf8(const uint8_t* bytes, size_t size) {
    char16_t wide[32];
    int n = MultiByteToWideChar(437, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size), wide, 32);
    return Utf16ToUtf8(std::u16string(wide, n > 0 ? static_cast<size_t>(n) : 0));
}

// The label entry of a FAT root folder (attribute 0x08 alone, not a long-name part).
bool FatRootLabel(const std::vector<uint8_t>& dir, std::string* label) {
    for (size_t off = 0; off + 32 <= dir.size(); off += 32) {
        const uint8_t* e = dir.data() + off;
        if (e[0] == 0x00) break;
        if (e[0] == 0xE5) continue;
        uint8_t attributes = e[11];
        if ((attributes & 0x0F) == 0x0F) continue;
        if (attributes & 0x08) {
            *label = TrimBlanks(OemToUtf8(e, 11));
            return true;
        }
    }
    return false;
}

void FatLabel(int fd, const uint8_t* boot, FileSystem fs, VolumeInfo* info) {
    const uint32_t bps = U16(boot + 0x0B), spc = boot[0x0D];
    const uint32_t reserved = U16(boot + 0x0E), fats = boot[0x10];
    const bool fat32 = fs == FileSystem::Fat32;
    const uint32_t fatSize = fat32 ? U32(boot + 0x24) : U16(boot + 0x16);
    const uint8_t* ext = boot + (fat32 ? 0x40 : 0x24);  // extended boot record
    if (ext[2] == 0x29) info->serial = U32(ext + 3);
    const uint64_t firstData = (static_cast<uint64_t>(reserved) + static_cast<uint64_t>(fats) * fatSize) * bps;
    std::vector<uint8_t> dir;
    bool read = false;
    if (fat32) {
        uint32_t rootCluster = U32(boot + 0x2C);
        if (rootCluster >= 2)
            read = ReadAt(fd, firstData + static_cast<uint64_t>(rootCluster - 2) * spc * bps, spc * bps, &dir);
    } else {
        read = ReadAt(fd, firstData, static_cast<size_t>(U16(boot + 0x11)) * 32, &dir);
    }
    if (read && FatRootLabel(dir, &info->label)) return;
    if (ext[2] == 0x29) {
        std::string label = TrimBlanks(OemToUtf8(ext + 7, 11));
        if (label != "NO NAME") info->label = label;
    }
}

// The name attribute (0x60) of the $Volume record (record 3).
void NtfsLabel(int fd, const uint8_t* boot, VolumeInfo* info) {
    info->serial = static_cast<DWORD>(U64(boot + 0x48) & 0xFFFFFFFF);
    const uint32_t bps = U16(boot + 0x0B);
    // Sectors per cluster and the record size are counts, or negative powers of two.
    const uint8_t rawSpc = boot[0x0D];
    if (rawSpc > 0x80 && rawSpc < 0xF0) return;
    const uint64_t clusterSize = static_cast<uint64_t>(bps) * (rawSpc > 0x80 ? (1u << (256 - rawSpc)) : rawSpc);
    const int8_t rawRecord = static_cast<int8_t>(boot[0x40]);
    if (rawRecord < -16 || clusterSize == 0) return;
    const uint64_t recordSize = rawRecord < 0 ? (1ull << -rawRecord) : static_cast<uint64_t>(rawRecord) * clusterSize;
    if (recordSize < 512 || recordSize > 65536) return;
    const uint64_t mft = U64(boot + 0x30);
    if (mft > (UINT64_MAX / 2) / clusterSize) return;
    std::vector<uint8_t> rec;
    if (!ReadAt(fd, mft * clusterSize + 3 * recordSize, recordSize, &rec)) return;
    if (std::memcmp(rec.data(), "FILE", 4) != 0) return;
    const uint16_t usaOffset = U16(&rec[4]), usaCount = U16(&rec[6]);
    if (usaCount == 0 || usaOffset + usaCount * 2u > rec.size() || (usaCount - 1u) * 512u > rec.size()) return;
    for (uint32_t i = 1; i < usaCount; ++i) {
        size_t end = i * 512u - 2;
        rec[end] = rec[usaOffset + i * 2];
        rec[end + 1] = rec[usaOffset + i * 2 + 1];
    }
    size_t off = U16(&rec[0x14]);
    for (int guard = 0; guard < 64 && off + 24 <= rec.size(); ++guard) {
        uint32_t type = U32(&rec[off]), length = U32(&rec[off + 4]);
        if (type == 0xFFFFFFFF || length < 24 || off + length > rec.size()) return;
        if (type == 0x60 && rec[off + 8] == 0) {
            uint32_t valueLength = U32(&rec[off + 0x10]);
            uint16_t valueOffset = U16(&rec[off + 0x14]);
            if (valueOffset + static_cast<uint64_t>(valueLength) > length) return;
            std::u16string name;
            for (uint32_t i = 0; i + 1 < valueLength; i += 2) name += static_cast<char16_t>(U16(&rec[off + valueOffset + i]));
            info->label = Utf16ToUtf8(name);
            return;
        }
        off += length;
    }
}

}  // namespace

FileSystem DetectFileSystem(const uint8_t* s, size_t size) {
    if (size < 512) return FileSystem::None;
    const uint32_t bps = U16(s + 0x0B);
    if (std::memcmp(s + 3, "NTFS    ", 8) == 0) {
        return (bps >= 256 && bps <= 4096 && PowerOfTwo(bps)) ? FileSystem::Ntfs : FileSystem::None;
    }
    const uint32_t spc = s[0x0D], reserved = U16(s + 0x0E), fats = s[0x10];
    const uint32_t rootEntries = U16(s + 0x11), media = s[0x15];
    if (!(bps >= 512 && bps <= 4096 && PowerOfTwo(bps)) || !PowerOfTwo(spc) || reserved == 0 ||
        fats == 0 || fats > 4 || (media != 0xF0 && media < 0xF8))
        return FileSystem::None;
    if (s[0] != 0xEB && s[0] != 0xE9) return FileSystem::None;
    const uint32_t fatSize16 = U16(s + 0x16);
    const uint32_t total = U16(s + 0x13) ? U16(s + 0x13) : U32(s + 0x20);
    if (fatSize16 == 0) {
        return (rootEntries == 0 && U32(s + 0x24) != 0) ? FileSystem::Fat32 : FileSystem::None;
    }
    // FAT12 and FAT16 are told apart by the count of clusters, as the format defines.
    const uint64_t rootSectors = (rootEntries * 32ull + bps - 1) / bps;
    const uint64_t meta = reserved + static_cast<uint64_t>(fats) * fatSize16 + rootSectors;
    if (total <= meta) return FileSystem::None;
    const uint64_t clusters = (total - meta) / spc;
    return clusters < 4085 ? FileSystem::Fat12 : FileSystem::Fat16;
}

bool ReadVolumeInfo(int fd, VolumeInfo* info) {
    std::vector<uint8_t> boot;
    if (!ReadAt(fd, 0, 512, &boot)) return false;
    info->fileSystem = DetectFileSystem(boot.data(), boot.size());
    switch (info->fileSystem) {
        case FileSystem::None: return false;
        case FileSystem::Ntfs: NtfsLabel(fd, boot.data(), info); break;
        default: FatLabel(fd, boot.data(), info->fileSystem, info); break;
    }
    return true;
}

}  // namespace win32::detail
