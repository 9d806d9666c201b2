/*
 * Builds an NTFS image in memory, so that a test can shape every field. The constructor writes a
 * boot sector and an MFT at cluster 4. Record 0 of that MFT maps the MFT as one run, and record 5
 * is the root folder. The free functions assemble mapping pairs, attribute list entries, index
 * roots and INDX blocks for tests to place with Put, PutAt or Cluster. Put copies a record to
 * cluster 4 plus number times the record size, so it relies on the MFT staying contiguous there.
 */
#include "tests/support/ntfs_synthetic_volume.h"

#include <algorithm>
#include <cstring>

#include "layout/le.h"
#include "layout/mft_record.h"
#include "tests/support/files.h"

namespace ntfstest {

SynthVolume::SynthVolume(uint32_t sectorSize, uint32_t recordSize, uint32_t records,
                         uint64_t clusters)
    : bps(sectorSize), rs(recordSize), n(records), image(clusters * kBpc, 0) {
    Bytes& b = image;
    std::memcpy(b.data() + 3, "NTFS    ", 8);
    Put16(b, 0x0B, uint16_t(bps));
    // Sectors per cluster: 4096 / 512 = 8.
    b[0x0D] = uint8_t(kBpc / bps);
    // Total sectors, one less than the image holds: 512 clusters give 4095.
    Put64(b, 0x28, clusters * (kBpc / bps) - 1);
    Put64(b, 0x30, kMftCluster);
    Put64(b, 0x38, 2);
    // A negative byte gives the record size as a power of two. 0xF6 is -10, giving 2^10 = 1024,
    // and 0xF4 is -12, giving 2^12 = 4096.
    b[0x40] = rs == 1024 ? 0xF6 : rs == 4096 ? 0xF4 : 0xF6;
    b[0x1FE] = 0x55;
    b[0x1FF] = 0xAA;
    // The size is rounded up to whole clusters. 64 records of 1024 bytes fill 16 clusters, so
    // $MFT's run is 16 clusters at LCN 4 and its highest VCN is 15.
    const uint64_t mftClusters = (uint64_t(n) * rs + kBpc - 1) / kBpc;
    NonResidentShape data;
    data.highest = int64_t(mftClusters) - 1;
    data.allocated = data.dataSize = data.initialized = mftClusters * kBpc;
    data.pairs = Pairs({{int64_t(mftClusters), int64_t(kMftCluster)}});
    Put(0, FileRecord(5, u"$MFT", {NonResidentAttr(0x80, data)}));
    // The root record is built with Record rather than FileRecord, so its $FILE_NAME keeps the
    // bare parent number 5.
    Put(5, Record(rs, {ResidentAttr(0x30, FileNameValue(5, u".", 3))}, 3, true));
}

Bytes SynthVolume::Pairs(const std::vector<std::pair<int64_t, int64_t>>& runs) {
    Bytes out;
    int64_t prev = 0;
    for (auto [len, lcn] : runs) {
        // Sparse runs get no offset field and leave prev alone, so the next offset is still
        // measured from the last real LCN. For example, {{16,4},{8,2}} gives 11 10 04, then 11 08
        // FE, where the second offset is -2.
        Bytes l = Signed(len), o = lcn < 0 ? Bytes{} : Signed(lcn - prev);
        // The low nibble holds the length's byte count and the high nibble the offset's.
        out.push_back(uint8_t(l.size() | (o.size() << 4)));
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), o.begin(), o.end());
        if (lcn >= 0) prev = lcn;
    }
    return out;
}

Bytes SynthVolume::Signed(int64_t v) {
    Bytes b;
    do {
        b.push_back(uint8_t(v));
        v >>= 8;
    } while (!((v == 0 && !(b.back() & 0x80)) || (v == -1 && (b.back() & 0x80))));
    return b;
}

Bytes SynthVolume::FileRecord(uint64_t parent, const std::u16string& name, std::vector<Bytes> attrs,
                              uint16_t flags) const {
    // Inserted at the front, so $FILE_NAME is always the record's first attribute.
    attrs.insert(attrs.begin(), ResidentAttr(0x30, FileNameValue(RecordRef(parent), name)));
    return Record(rs, attrs, flags, true);
}

void SynthVolume::Put(uint32_t number, const Bytes& record) {
    uint8_t* at = image.data() + kMftCluster * kBpc + uint64_t(number) * rs;
    // Exactly rs bytes are copied, so the record must be at least that long.
    std::memcpy(at, record.data(), rs);
    // A record whose header has room for it carries its own number, as a
    // formatted volume's do.
    if (rs >= 0x30 && layout::Le16(at + 4) >= 0x30) layout::PutLe32(at + 0x2C, number);
    // A formatted volume's records carry sequence numbers, and 0 is none.
    if (rs >= 0x30 && layout::Le32(at) == layout::kMftSignature && layout::Le16(at + 0x10) == 0)
        layout::PutLe16(at + 0x10, RecordSequence(number));
}

void SynthVolume::PutAt(uint64_t byte, const Bytes& data) {
    std::memcpy(image.data() + byte, data.data(), data.size());
}

Bytes SynthVolume::Fill(uint64_t lcn, uint64_t count, uint8_t seed) {
    Bytes out;
    for (uint64_t i = 0; i < count * kBpc; ++i) {
        // i counts across the whole fill, so i / 4096 is the cluster within the fill and seed + 7
        // * i varies the bytes inside it; the sum is truncated to 8 bits. The returned copy lets a
        // test compare what it reads back.
        const uint8_t v = uint8_t(seed + i * 7 + i / 4096);
        // Cluster(lcn) points into the contiguous image, so indexes past 4096 run on into the
        // following clusters.
        Cluster(lcn)[i] = v;
        out.push_back(v);
    }
    return out;
}

bool SynthVolume::Save(const std::string& path) const {
    return testsupport::WriteBytes(path, image);
}

NonResidentShape DataRuns(const std::vector<std::pair<int64_t, int64_t>>& runs, uint64_t size,
                          int64_t lowest, std::u16string name) {
    NonResidentShape s;
    int64_t clusters = 0;
    for (auto& r : runs) clusters += r.first;
    s.lowest = lowest;
    // allocated counts from VCN 0 to the end of this extent. Runs {{3,100},{2,-1}} at lowest 0
    // give 5 clusters, highest VCN 4 and 20480 bytes allocated.
    s.highest = lowest + clusters - 1;
    s.allocated = uint64_t(lowest + clusters) * SynthVolume::kBpc;
    s.dataSize = s.initialized = size;
    s.pairs = SynthVolume::Pairs(runs);
    s.name = std::move(name);
    return s;
}

Bytes AttrListEntry(uint32_t type, int64_t vcn, uint64_t record, uint16_t id,
                    const std::u16string& name) {
    const Bytes n = Utf16(name);
    // The name starts at 0x1A, and the entry is rounded up to 8 but kept at 32 bytes or more. No
    // name gives 32, and "$I30" gives (0x1A + 8 + 7) & ~7 = 40.
    Bytes e(std::max<size_t>(32, (0x1A + n.size() + 7) & ~size_t(7)), 0);
    Put32(e, 0, type);
    Put16(e, 4, uint16_t(e.size()));
    e[6] = uint8_t(name.size());
    e[7] = 0x1A;
    Put64(e, 8, uint64_t(vcn));
    Put64(e, 16, RecordRef(record));
    Put16(e, 24, id);
    std::copy(n.begin(), n.end(), e.begin() + 0x1A);
    return e;
}

namespace {

constexpr uint32_t kIndexBlockBytes = 4096;

// The last entry of an index node, leading to block 0 or to nothing.
Bytes LastEntry(bool toBlock) {
    // Flag 2 marks the last entry and flag 1 a child node. With toBlock, the 8 extra bytes hold
    // the child's VCN, left at 0 to name block 0.
    Bytes e(toBlock ? 0x18 : 0x10, 0);
    Put16(e, 8, uint16_t(e.size()));
    Put32(e, 12, toBlock ? 3 : 2);
    return e;
}

// An index node's header, then its entries and its last.
Bytes Node(const std::vector<Bytes>& entries, bool toBlock, uint32_t allocated) {
    Bytes node(0x10, 0);
    for (const Bytes& e : entries) node.insert(node.end(), e.begin(), e.end());
    const Bytes last = LastEntry(toBlock);
    node.insert(node.end(), last.begin(), last.end());
    Put32(node, 0, 0x10);
    Put32(node, 4, uint32_t(node.size()));
    // The allocated size defaults to the bytes used, and header flag 1 says the node has children.
    Put32(node, 8, allocated ? allocated : uint32_t(node.size()));
    node[12] = toBlock ? 1 : 0;
    return node;
}

}  // namespace

Bytes IndexEntryOf(uint64_t reference, const Bytes& fileName) {
    // The entry length is rounded up to 8; the key, a $FILE_NAME value, sits at 0x10 with its
    // length at offset 10.
    Bytes e((0x10 + fileName.size() + 7) & ~size_t(7), 0);
    Put64(e, 0, reference);
    Put16(e, 8, uint16_t(e.size()));
    Put16(e, 10, uint16_t(fileName.size()));
    std::copy(fileName.begin(), fileName.end(), e.begin() + 0x10);
    return e;
}

Bytes IndexRootValue(const std::vector<Bytes>& entries, bool toBlock) {
    Bytes root(0x10, 0);
    Put32(root, 0, 0x30);  // it indexes file names
    // Collation rule 1 sorts by file name; the 4096-byte block size and one cluster per block
    // follow.
    Put32(root, 4, 1);
    Put32(root, 8, kIndexBlockBytes);
    root[12] = uint8_t(kIndexBlockBytes / SynthVolume::kBpc);
    const Bytes node = Node(entries, toBlock, 0);
    root.insert(root.end(), node.begin(), node.end());
    return root;
}

Bytes IndexBlock(const std::vector<Bytes>& entries) {
    constexpr size_t kUsa = 0x28, kCount = kIndexBlockBytes / 512 + 1;
    Bytes block(kIndexBlockBytes, 0);
    Put32(block, 0, 0x58444E49);  // "INDX"
    Put16(block, 4, uint16_t(kUsa));
    Put16(block, 6, uint16_t(kCount));
    // The node's entries after the update sequence array, on 8 bytes.
    Bytes node = Node(entries, false, uint32_t(kIndexBlockBytes - 0x18));
    // With 9 slots at 0x28, the array ends at 0x3A and rounds up to 0x40 in the block, which is
    // 0x28 past the node header at 0x18. So 0x18 zero bytes go in after the 0x10-byte header to
    // move the entries there.
    const uint32_t first = uint32_t(((kUsa + 2 * kCount + 7) & ~size_t(7)) - 0x18);
    node.insert(node.begin() + 0x10, first - 0x10, 0);
    Put32(node, 0, first);
    Put32(node, 4, uint32_t(node.size()));
    std::copy(node.begin(), node.end(), block.begin() + 0x18);
    // The same fixup as in Record: slot 0 gets the check value, and each 512-byte stride's last
    // two bytes move into slot k.
    Put16(block, kUsa, 0x0A0B);
    for (size_t k = 1; k < kCount; ++k) {
        std::copy(block.begin() + ptrdiff_t(512 * k - 2), block.begin() + ptrdiff_t(512 * k),
                  block.begin() + ptrdiff_t(kUsa + 2 * k));
        Put16(block, 512 * k - 2, 0x0A0B);
    }
    return block;
}

// Every entry gets id 0 and no name.
Bytes AttrList(const std::vector<std::tuple<uint32_t, int64_t, uint64_t>>& entries) {
    Bytes v;
    for (auto [type, vcn, record] : entries) {
        const Bytes e = AttrListEntry(type, vcn, record);
        v.insert(v.end(), e.begin(), e.end());
    }
    return v;
}

}  // namespace ntfstest
