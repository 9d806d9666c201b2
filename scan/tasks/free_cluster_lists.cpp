// The lists of free clusters: from the first FAT copy of a FAT volume and
// from the $Bitmap of an NTFS volume.
#include <algorithm>
#include <cstring>

#include "core/tavro/memory/valloc.h"
#include "disk/fat/fat_entry.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "scan/tasks/free_clusters_reader.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;
using TAVRO::System::Memory::vsize;

namespace {

constexpr size_t kFatListReserve = 65535;
constexpr size_t kNtfsListReserve = 15728640;
// MFT record 6 is the volume's $Bitmap.
constexpr uint64_t kBitmapRecord = 6;
// No NTFS volume has larger file records.
constexpr uint32_t kMaxRecordSize = 65536;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Clusters that lie on the volume: the data area holds (total sectors - its
// first sector) / sectors per cluster clusters from number 2 on. Clusters
// past it would be read from beyond the volume's end.
uint64_t FatClusterEnd(const ClusterGeometry& g) {
    const uint64_t start = g.FatDataStart();
    const uint64_t data = g.TotalSectors > start && g.SectorsPerCluster
                              ? (g.TotalSectors - start) / g.SectorsPerCluster
                              : 0;
    return std::min<uint64_t>(g.TotalClusters, data + 2);
}

// The record, fixed up, in a block of its own (valloc); null when it cannot
// be read or used.
uint8_t* ReadBitmapRecord(X_Drive& drive, const ClusterGeometry& g, uint8_t*& block) {
    block = nullptr;
    const uint32_t size = g.MftRecordSize;
    const uint32_t bps = g.BytesPerSector;
    if (size == 0 || size > kMaxRecordSize || bps == 0 || g.BytesPerCluster == 0) return nullptr;
    if (g.MftCluster > UINT64_MAX / 2 / g.BytesPerCluster) return nullptr;
    const uint64_t byte = g.MftCluster * g.BytesPerCluster + kBitmapRecord * size;
    const uint64_t sector = byte / bps;
    const uint32_t skip = static_cast<uint32_t>(byte - sector * bps);
    // Records smaller than a sector need not start a sector: read the
    // covering sectors.
    const uint32_t sectors = (skip + size + bps - 1) / bps;
    block = static_cast<uint8_t*>(valloc(sectors * bps));
    if (!block) return nullptr;
    if (!drive.Seek(g.SectorPosition(sector))) {
        drive.ReportError("X_Drive::Seek", UnicodeString(), false);
        return nullptr;
    }
    if (!drive.Read(block, static_cast<int32_t>(sectors))) return nullptr;
    uint8_t* record = block + skip;
    const uint32_t allocated = Le32(record + 24);
    if (allocated > size || allocated < Le16(record + 4)) return nullptr;
    if (!NtApplyFixupsBuffer(record, size)) return nullptr;
    if (std::memcmp(record, "FILE", 4) != 0 || Le16(record + 20) > allocated) return nullptr;
    return record;
}

}  // namespace

uint32_t X_Drive_FreeClustersEnumerator::GetFatEntry(const X_Drive& drive, uint32_t cluster) {
    const uint8_t* table = drive.FatTable;
    const uint64_t size = drive.FatSize;
    if (!table) return 0;
    switch (drive.FileSystem.load()) {
        case 1:
        case 2:
            return FatEntryAt(table, size, drive.FileSystem.load(), UINT64_MAX, cluster);
        case 3: {
            // All 32 bits: a cluster is free only when its whole entry is 0.
            const uint64_t at = static_cast<uint64_t>(cluster) * 4;
            if (size < 4 || at > size - 4) return 0;
            return Le32(table + at);
        }
        default:
            return 0;
    }
}

bool X_Drive_FreeClustersEnumerator::BuildFatFreeList(X_Drive& drive, CLUSTER_LIST& list) {
    if (!drive.Handle.load() || !drive.FatTable) return false;
    const ClusterGeometry g = ClusterGeometry::Of(drive);
    list.clear();
    list.reserve(kFatListReserve);
    uint64_t entries = 0;
    switch (g.FileSystem) {
        case 1:
            entries = static_cast<uint64_t>(drive.FatSize) * 2 / 3;
            break;
        case 2:
            entries = drive.FatSize / 2;
            break;
        case 3:
            entries = drive.FatSize / 4;
            break;
        default:
            return false;
    }
    const uint64_t end = std::min<uint64_t>(FatClusterEnd(g), UINT32_MAX);
    for (uint64_t c = 2; c < end; ++c) {
        if (c < entries && GetFatEntry(drive, static_cast<uint32_t>(c)) != 0) continue;
        list.push_back(static_cast<uint32_t>(c));
    }
    return true;
}

bool X_Drive_FreeClustersEnumerator::BuildNtfsFreeList(X_Drive& drive, CLUSTER_LIST& list) {
    if (!drive.Handle.load() || drive.FileSystem.load() != 4) return false;
    const ClusterGeometry g = ClusterGeometry::Of(drive);
    list.clear();
    list.reserve(std::min<uint64_t>(kNtfsListReserve, g.TotalClusters));
    uint8_t* block = nullptr;
    uint8_t* record = ReadBitmapRecord(drive, g, block);
    int64_t size = -1;
    uint8_t* data = nullptr;
    if (record) {
        NtAttrSearch search;
        NtFindAttributesIn(record, g.MftRecordSize, 0x80, &search, nullptr);
        uint8_t* chosen = NtSelectAttributeIn(&search, 0x80);
        if (chosen && chosen != kNtChosenInList) {
            size =
                drive.NtAllocAndExtractAttribute(record, 0x80, &search, OA_GET_DATA_SIZE, nullptr);
            if (size > 0) {
                int64_t got = drive.NtAllocAndExtractAttribute(record, 0x80, &search, 0, nullptr);
                if (got != -1) data = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(got));
            }
        }
    }
    vfree(block);
    if (!data) return false;
    // The bitmap's padding bits past the last cluster stand for no cluster.
    const uint64_t end = std::min<uint64_t>(g.TotalClusters, UINT32_MAX);
    const uint64_t bytes =
        std::min<uint64_t>({static_cast<uint64_t>(size), (end + 7) / 8, vsize(data)});
    for (uint64_t i = 0; i < bytes; ++i)
        for (uint32_t b = 0; b < 8; ++b) {
            const uint64_t c = i * 8 + b;
            if (c < end && !(data[i] & (1u << b))) list.push_back(static_cast<uint32_t>(c));
        }
    vfree(data);
    return true;
}

}  // namespace ZEMTA
