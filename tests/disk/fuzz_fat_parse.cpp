// Fuzz target: the boot-sector checks, the directory-entry parser and the
// tests of what a folder's piece holds, the partition-table reader and the
// FAT entry reader over arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/fat/fat_dirent.h"
#include "disk/fat/fat_entry.h"
#include "disk/partition/partition_entry.h"
#include "disk/source/boot_sector.h"
#include "disk/source/target_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BootSectorInfo info;
    if (ParseBootSector(data, size, info)) {
        if (info.BytesPerSector < 512 || info.SectorsPerCluster < 1 || info.TotalSectors == 0)
            std::abort();
    }

    // The rest as folder entries, with and without the FAT32 high words.
    size_t start = size > 512 ? 512 : 0;
    for (bool fat32 : {false, true}) {
        FatDirParser parser(fat32);
        FatDirItem item;
        for (size_t at = start; at + FAT_DIRENT_SIZE <= size; at += FAT_DIRENT_SIZE) {
            auto step = parser.Feed(data + at, item);
            if (step == FatDirParser::Step::End) break;
            if (step != FatDirParser::Step::Item) continue;
            std::string clean = CleanTargetName(item.Name);
            if (clean.empty() || clean == "." || clean == ".." ||
                clean.find('/') != std::string::npos || clean.size() > 255)
                std::abort();
        }
    }

    // The same entries as the cluster after a lost folder's, or a root's
    // first piece; the input as the start of a table.
    if (const size_t count = (size - start) / FAT_DIRENT_SIZE; count > 0) {
        FatGoesOnAsFolder(data + start, count, false, 4000);
        for (int fs = 1; fs <= 3; ++fs) {
            // The input's own first bytes as the table that tells whole entries.
            const FatVolumeFacts facts{fs, 4000, data, start, 1u << 20};
            FatRootContentOf(data + start, count, facts);
            if (FatLastWholeEntry(data + start, 0, count, facts) > count) std::abort();
            // Only bytes no entry holds are passed over.
            for (size_t i = 0; i < count; ++i)
                if (FatIsPassedOverEntry(data + start, i, facts) &&
                    !FatIsDamagedEntry(data + start + i * FAT_DIRENT_SIZE))
                    std::abort();
            // A root with an entry whole as written is never refused as a table's.
            if (FatHoldsWholeEntryAsWritten(data + start, count, facts) &&
                !FatBeginsAsTableStretch(data + start, count, fs) &&
                FatRootContentOf(data + start, count, facts) == FatRootContent::Damaged)
                std::abort();
        }
    }
    for (int fs = 1; fs <= 3; ++fs) {
        FatBeginsAsTable(data, size, fs);
        // A copy's first entries read as a table.
        if (FatBeginsAsTableCopy(data, size, fs) && !FatReadsAsTable(data, size, fs)) std::abort();
    }

    // The input as a disk of 512-byte sectors.
    PartitionEntry table[PARTITION_TABLE_SIZE];
    SectorReader read = [&](uint64_t sector, uint8_t* buffer) {
        if (sector >= size / 512) return false;
        std::memcpy(buffer, data + sector * 512, 512);
        return true;
    };
    ReadPartitionTable(read, 512, table);
    const uint64_t diskSectors = size / 512;
    ForEachUsablePartition(
        table, diskSectors,
        [&](int i, const PartitionEntry& e) {
            if (i < 0 || i >= PARTITION_TABLE_SIZE || e.StartSector >= diskSectors) std::abort();
        },
        [&](int i, const PartitionEntry& e) {
            if (i < 0 || i >= PARTITION_TABLE_SIZE || e.StartSector < diskSectors) std::abort();
        });

    // The input as a table, followed cluster by cluster.
    for (int fs = 1; fs <= 3; ++fs) {
        std::vector<uint32_t> chain;
        uint32_t c = 2;
        for (int i = 0; i < 64; ++i) {
            chain.push_back(c);
            c = FatEntryAt(data, size, fs, size, c);
            if (c < 2 || FatIsEndOfChain(fs, c)) break;
        }
        if (FatLoopFreePrefix(chain.data(), chain.size()) > chain.size()) std::abort();
    }
    return 0;
}
