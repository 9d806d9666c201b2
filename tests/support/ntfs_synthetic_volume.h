// A small NTFS volume written byte by byte: a boot sector, an MFT of crafted
// records and data clusters, so that a test can shape every field.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/ntfs_record_builder.h"

namespace ntfstest {

class SynthVolume {
public:
    // 4 KiB clusters; the MFT starts at cluster 4 and holds `records` records.
    SynthVolume(uint32_t sectorSize = 512, uint32_t recordSize = 1024, uint32_t records = 64,
                uint64_t clusters = 512);

    static constexpr uint32_t kBpc = 4096;
    static constexpr uint64_t kMftCluster = 4;

    // Mapping pairs of runs {length, lcn} (lcn -1 = sparse), with deltas.
    static Bytes Pairs(const std::vector<std::pair<int64_t, int64_t>>& runs);
    static Bytes Signed(int64_t v);

    // A protected FILE record with a $FILE_NAME under `parent` (a record
    // number, named with its sequence number, or a whole reference) and more
    // attributes.
    Bytes FileRecord(uint64_t parent, const std::u16string& name, std::vector<Bytes> attrs,
                     uint16_t flags = 1) const;
    // Writes a record into the MFT (through its first run). A FILE record
    // whose sequence number is 0 gets its number's (RecordSequence).
    void Put(uint32_t number, const Bytes& record);
    void PutAt(uint64_t byte, const Bytes& data);
    uint8_t* Cluster(uint64_t lcn) { return image.data() + lcn * kBpc; }
    // Fills clusters with a pattern that names each byte's cluster and offset.
    Bytes Fill(uint64_t lcn, uint64_t count, uint8_t seed);
    bool Save(const std::string& path) const;

    uint32_t bps, rs, n;
    Bytes image;
};

// A non-resident $DATA over runs.
NonResidentShape DataRuns(const std::vector<std::pair<int64_t, int64_t>>& runs, uint64_t size,
                          int64_t lowest = 0, std::u16string name = u"");

// One $ATTRIBUTE_LIST entry: attribute `id` of `type`, from startVcn, in
// `record` (a number or a whole reference), with the attribute's name (an index's "$I30") after its
// fields.
Bytes AttrListEntry(uint32_t type, int64_t vcn, uint64_t record, uint16_t id = 0,
                    const std::u16string& name = u"");

// A folder index's entry naming the file of `reference` by a $FILE_NAME value.
Bytes IndexEntryOf(uint64_t reference, const Bytes& fileName);
// The $INDEX_ROOT value of a folder's index of 4 KiB blocks holding the
// entries; with `toBlock`, its last entry leads to block 0.
Bytes IndexRootValue(const std::vector<Bytes>& entries, bool toBlock);
// A protected INDX block (block 0) of 4 KiB holding the entries.
Bytes IndexBlock(const std::vector<Bytes>& entries);

// An $ATTRIBUTE_LIST value naming extents {type, startVcn, record}.
Bytes AttrList(const std::vector<std::tuple<uint32_t, int64_t, uint64_t>>& entries);

}  // namespace ntfstest
