// Fuzz target: every shared parse over arbitrary bytes, whole and cut short.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "layout/boot_sector.h"
#include "layout/fat_dirent.h"
#include "layout/file_system.h"
#include "layout/le.h"
#include "layout/mbr.h"
#include "layout/mft_record.h"
#include "layout/ntfs_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t len : {size, size / 2}) {
        for (bool fat32 : {false, true}) {
            const layout::FatGeometry g =
                layout::FatGeometryOf(layout::ParseFatBoot(data, len), fat32);
            if (g.clusterCount && g.firstDataSector >= g.totalSectors) std::abort();
            layout::ParseFatBootExtension(data, len, fat32);
        }
        const layout::NtfsBootSector n = layout::ParseNtfsBoot(data, len);
        layout::NtfsRecordBytes(
            n.clustersPerRecordRaw,
            uint64_t{n.bytesPerSector} * layout::NtfsSectorsPerCluster(n.sectorsPerClusterRaw));
        layout::HasBootSignature(data, len);
        for (auto rule : {layout::SignatureFileSystemLaterWins,
                          layout::SignatureFileSystemFirstWins, layout::PartitionFinderFileSystem,
                          layout::PartitionSearchFileSystem, layout::DriveLetterFileSystem}) {
            const int32_t fs = rule(data, len);
            if (fs < FS_NONE || fs > FS_NTFS) std::abort();
        }
        for (int i = 0; i < 5; ++i) layout::ParseMbrEntry(data, len, i);
    }
    for (size_t at = 0; at + 64 <= size; at += 32) {
        layout::ParseFatDirEntry(data + at);
        layout::IsFatFolderStart(data + at);
    }
    for (auto width : {layout::FatWidth::Fat12, layout::FatWidth::Fat16, layout::FatWidth::Fat32})
        for (uint32_t c : {0u, 1u, 2u, uint32_t(size / 2), uint32_t(size), 0xFFFFFFFFu})
            layout::FatTableEntry(data, size, width, c);
    for (uint64_t c : {uint64_t(0), uint64_t(size / 4), uint64_t(size), ~uint64_t(0)})
        layout::Fat32StoredEntry(data, size, c);

    std::vector<uint8_t> record(data, data + size);
    layout::MftApplyFixups(record.data(), record.size());
    layout::MftAttrWalker walker(record.data(), record.size());
    layout::MftAttr a;
    while (walker.Next(a)) {
        if (a.p < record.data() || a.size > record.size() ||
            size_t(a.p - record.data()) > record.size() - a.size)
            std::abort();
        const uint8_t* value = nullptr;
        size_t valueSize = 0;
        if (layout::MftResidentValue(a, value, valueSize) &&
            size_t(value - a.p) + valueSize > a.size)
            std::abort();
        layout::NonResidentHeader h;
        layout::ParseNonResidentHeader(a, h);
    }
    layout::AttrListEntry e;
    for (size_t pos = 0; layout::ParseAttrListEntry(data, size, pos, e); pos += e.length)
        if (e.length < sizeof(layout::AttrListEntryLayout) || e.length > size - pos) std::abort();
    std::vector<uint8_t> inUse(data, data + size);
    // A tear lies in a stride of the record.
    if (layout::MftTornStride(inUse.data(), inUse.size()) > inUse.size() / layout::kMftUsaStride)
        std::abort();
    layout::MftApplyFixupsInUse(inUse.data(), inUse.size());
    // A field passed over lies inside the record, and what is taken for it too.
    const layout::MftRecordDiagnosis passed = layout::DiagnoseMftRecord(inUse.data(), inUse.size());
    if (passed.spared != layout::MftRecordFault::None &&
        (passed.sparedAt > inUse.size() || passed.sparedTaken > inUse.size()))
        std::abort();
    // The same bytes as a record marked "BAAD": one taken is a valid record,
    // one refused is left as read.
    std::vector<uint8_t> marked(data, data + size);
    if (marked.size() >= 4) layout::PutLe32(marked.data(), layout::kMftBadSignature);
    const std::vector<uint8_t> read = marked;
    const layout::MftBadMark mark = layout::MftTakeBadMark(marked.data(), marked.size());
    if (mark == layout::MftBadMark::Taken &&
        !layout::MftRecordIsValid(marked.data(), marked.size()))
        std::abort();
    if (mark != layout::MftBadMark::Taken && marked != read) std::abort();
    // The first fault lies inside the record (but the update sequence array,
    // whose place is the fault).
    const layout::MftRecordDiagnosis d = layout::DiagnoseMftRecord(record.data(), record.size());
    if (d.fault != layout::MftRecordFault::None &&
        d.fault != layout::MftRecordFault::UpdateSequence && d.at > record.size())
        std::abort();
    // Judged for its data, the record agrees with the attribute walk that
    // reads the data: data found is the walk's first unnamed $DATA, whole;
    // a record without a fault whose data is not found gives the walk none.
    const layout::MftRecordDiagnosis forData =
        layout::DiagnoseMftRecordFor(record.data(), record.size(), layout::kAttrData);
    const uint8_t* walkData = nullptr;
    layout::MftAttrWalker dataWalker(record.data(), record.size());
    while (!walkData && dataWalker.Next(a))
        if (a.Type() == layout::kAttrData && a.NameLength() == 0) {
            const uint8_t* value = nullptr;
            size_t valueSize = 0;
            if (!a.NonResident() && !layout::MftResidentValue(a, value, valueSize)) break;
            walkData = a.p;
        }
    if (forData.found && walkData != record.data() + forData.at) std::abort();
    if (forData.fault == layout::MftRecordFault::None && !forData.found && walkData) std::abort();
    // The same bytes as a folder's index: its root, and an INDX block.
    const uint8_t* node = nullptr;
    size_t nodeSize = 0;
    uint32_t blockSize = 0;
    std::vector<uint8_t> block(data, data + size);
    for (bool root : {true, false}) {
        const bool parsed =
            root ? layout::ParseIndexRoot(data, size, blockSize, node, nodeSize)
                 : layout::ParseIndexBlock(block.data(), block.size(), node, nodeSize);
        if (!parsed) continue;
        const uint8_t* begin = root ? data : block.data();
        layout::IndexEntryWalker entries(node, nodeSize);
        layout::IndexEntry ie;
        while (entries.Next(ie))
            if (ie.key < begin || size_t(ie.key - begin) + ie.keySize > size) std::abort();
    }
    return 0;
}
