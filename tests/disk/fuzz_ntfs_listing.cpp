// Fuzz target: the NTFS listing over a small volume of which the input
// holds two MFT records and two clusters: record 40 (a file in the root
// folder, or whatever the input makes of it), record 41 (an extension record
// its attribute list may name), cluster 40 (where a non-resident attribute
// list, a run of data or an index block may lie) and cluster 41 (the block
// of the root folder's index). The volume is opened, its tree of all files
// built, every folder listed, and record 40 recovered into memory and into a
// file: the attribute lists and their completion, the extension records, the
// folder index read for a damaged record's name (one whose header is gone
// too: $MFT's bitmap marks both records in use) and the damage lines are
// all reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "tests/support/ntfs_synthetic_volume.h"
#include "tests/support/scratch.h"

using namespace ntfstest;

namespace {

constexpr uint32_t kFile = 40, kExtension = 41;
constexpr uint64_t kListCluster = 40, kIndexCluster = 41;
constexpr size_t kRecord = 1024, kCluster = SynthVolume::kBpc;

void Quiet(const char*, int) {}

// The root folder's index: a root that leads to one block, at cluster 41,
// marked in use.
Bytes RootFolder() {
    Bytes root(0x38, 0);
    Put32(root, 0x00, 0x30);  // it indexes file names
    Put32(root, 0x04, 1);
    Put32(root, 0x08, uint32_t(kCluster));
    root[0x0C] = 1;
    Put32(root, 0x10, 0x10);  // its node: the entries right after the header,
    Put32(root, 0x14, 0x28);  // only the last, which leads to block 0
    Put32(root, 0x18, 0x28);
    root[0x1C] = 1;
    Put16(root, 0x28, 0x18);
    Put32(root, 0x2C, 0x03);
    NonResidentShape blocks;
    blocks.allocated = blocks.dataSize = blocks.initialized = kCluster;
    blocks.pairs = SynthVolume::Pairs({{1, int64_t(kIndexCluster)}});
    blocks.name = u"$I30";
    return Record(kRecord,
                  {ResidentAttr(0x30, FileNameValue(5, u".", 3)), ResidentAttr(0x90, root, u"$I30"),
                   NonResidentAttr(0xA0, blocks), ResidentAttr(0xB0, {0x01}, u"$I30")},
                  3, true);
}

// $MFT's record, with a bitmap that marks records 0, 5, 40 and 41 in use:
// whatever the input leaves of record 40's or 41's header, the listing
// looks for the file its folder's index says is there.
Bytes MftRecord() {
    constexpr uint32_t kRecords = 64;
    const uint64_t clusters = (uint64_t(kRecords) * kRecord + kCluster - 1) / kCluster;
    NonResidentShape data;
    data.highest = int64_t(clusters) - 1;
    data.allocated = data.dataSize = data.initialized = clusters * kCluster;
    data.pairs = SynthVolume::Pairs({{int64_t(clusters), int64_t(SynthVolume::kMftCluster)}});
    Bytes inUse(kRecords / 8, 0);
    for (uint32_t n : {0u, 5u, kFile, kExtension}) inUse[n / 8] |= uint8_t(1u << (n % 8));
    return Record(kRecord,
                  {ResidentAttr(0x30, FileNameValue(5, u"$MFT")), NonResidentAttr(0x80, data),
                   ResidentAttr(0xB0, inUse)},
                  1, true);
}

struct Volume {
    std::string path;
    Volume() : path(testsupport::ScratchRoot() + "/listing.img") {
        SynthVolume v(512, uint32_t(kRecord), 64, 128);
        v.Put(0, MftRecord());
        v.Put(5, RootFolder());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(v.image.data()), std::streamsize(v.image.size()));
    }
    // The input's parts over the records and clusters they stand for.
    void Take(const uint8_t* data, size_t size) const {
        std::vector<uint8_t> bytes(2 * kRecord + 2 * kCluster, 0);
        std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        auto put = [&](uint64_t at, size_t from, size_t length) {
            f.seekp(std::streamoff(at));
            f.write(reinterpret_cast<const char*>(bytes.data() + from), std::streamsize(length));
        };
        const uint64_t mft = SynthVolume::kMftCluster * kCluster;
        put(mft + kFile * kRecord, 0, kRecord);
        put(mft + kExtension * kRecord, kRecord, kRecord);
        put(kListCluster * kCluster, 2 * kRecord, kCluster);
        put(kIndexCluster * kCluster, 2 * kRecord + kCluster, kCluster);
    }
};

void ListEveryFolder(VZ_Drive& drive) {
    ThreadStatus status{};
    TreeNodeData node{};
    status.CurrentNodeData = &node;
    drive.NtListFolder(&status, true);
    const TNodeTree& tree = drive.NtTree;
    for (uint32_t i = 0; i < tree.Count; ++i) {
        if (!tree.Pool[i].FirstChild) continue;
        node.NodeIndex = intptr_t(&tree.Pool[i]);
        drive.NtListFolder(&status, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Volume volume = [] {
        GlobalErrorHandler = Quiet;
        TErrHook = Quiet;
        return Volume();
    }();
    volume.Take(data, size);
    VZ_Drive drive;
    VZ_Source source{};
    std::string path = volume.path;
    source.ImageFileName = path.data();
    source.Flags = VZ_FILE;
    if (!drive.LoadDisk(&source) || !NtLoadMftState(drive, 16, 512)) std::abort();
    if (drive.NtBuildFilesTree(nullptr)) ListEveryFolder(drive);
    NtRecoverRequest memory{"", "", kFile, 0, 0, 16, 1, 0};
    if (const uintptr_t block = drive.NtRecoverFile(&memory))
        std::free(reinterpret_cast<void*>(block));
    const std::string folder = testsupport::ScratchRoot();
    NtRecoverRequest file{"out.bin", folder.c_str(), kFile, 0, 0, 16, 0, 0};
    drive.NtRecoverFile(&file);
    NtReleaseMftState(drive);
    return 0;
}
