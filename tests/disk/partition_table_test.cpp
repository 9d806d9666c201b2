// The MBR and the chain of extended boot records.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "disk/partition/partition_entry.h"

namespace {

// The fields that Write stores into one 16-byte table entry.
struct Slot {
    uint8_t type;
    uint32_t start, count;
};

// Reads of unwritten sectors below this count succeed as zeros, and reads at or above it fail. The
// same value is passed as the disk size when usable partitions are listed.
constexpr uint64_t kDiskSectors = 100000;

// A disk of 512-byte sectors kept as a map of written sectors.
struct FakeDisk {
    std::map<uint64_t, std::vector<uint8_t>> sectors;
    // Counts every reader call, whether it fails or succeeds.
    int reads = 0;

    // Entries are laid out 16 bytes apart from kMbrEntriesOffset, with the type at +4 and the
    // start and count as little-endian words at +8 and +12. The 0x55 0xAA signature goes in the
    // last two bytes unless signature is false. Writing a sector again replaces its earlier
    // contents.
    void Write(uint64_t sector, std::initializer_list<Slot> slots, bool signature = true) {
        std::vector<uint8_t> s(512, 0);
        size_t at = layout::kMbrEntriesOffset;
        for (const Slot& e : slots) {
            s[at + 4] = e.type;
            for (int i = 0; i < 4; ++i) {
                s[at + 8 + i] = (e.start >> (8 * i)) & 0xFF;
                s[at + 12 + i] = (e.count >> (8 * i)) & 0xFF;
            }
            at += 16;
        }
        if (signature) {
            s[0x1FE] = 0x55;
            s[0x1FF] = 0xAA;
        }
        sectors[sector] = s;
    }

    // The lambda captures this, so the FakeDisk must outlive every use of the reader.
    SectorReader Reader() {
        return [this](uint64_t sector, uint8_t* buffer) {
            ++reads;
            auto it = sectors.find(sector);
            if (it == sectors.end())
                return sector < kDiskSectors;  // unwritten sectors read as zeros
            std::copy(it->second.begin(), it->second.end(), buffer);
            return true;
        };
    }
};

// Positions are 1-based: 1 to 4 are MBR slots and 5 onward are logicals.
std::vector<int> UsableIndices(const PartitionEntry* table) {
    std::vector<int> out;
    ForEachUsablePartition(table, kDiskSectors,
                           [&](int i, const PartitionEntry&) { out.push_back(i + 1); });
    return out;
}

// The EBR at 8192 gives logical 5 at 8192+63 = 8255 and links on to 8192+3000 = 11192. The logical
// there starts at 11192+63 = 11255. Slot 3 (extended) and slot 4 (type 0x83) are not offered, so
// the usable set is 1, 2, 5, 6.
TEST(PartitionTable, PrimaryAndLogicalPartitionsAreNumberedByTablePosition) {
    FakeDisk disk;
    disk.Write(0,
               {{0x06, 2048, 1000}, {0x07, 4096, 1000}, {0x0F, 8192, 10000}, {0x83, 20000, 100}});
    // Logical starts are relative to their own record, links to the extended partition's start.
    disk.Write(8192, {{0x0C, 63, 2000}, {0x05, 3000, 4000}});
    disk.Write(8192 + 3000, {{0x01, 63, 500}});
    PartitionEntry table[PARTITION_TABLE_SIZE];
    ASSERT_EQ(ReadPartitionTable(disk.Reader(), 512, table), PartitionReadResult::Ok);
    EXPECT_EQ(table[4].StartSector, 8192u + 63);
    EXPECT_EQ(table[5].StartSector, 8192u + 3000 + 63);
    EXPECT_EQ(table[5].SectorCount, 500u);
    EXPECT_EQ(UsableIndices(table), (std::vector<int>{1, 2, 5, 6}));
}

// Slot 1 is dropped for its zero start and slot 2 for being empty. With no extended type in the
// MBR, only sector 0 is read.
TEST(PartitionTable, PrimaryEntriesSkipGapsAndZeroStarts) {
    FakeDisk disk;
    disk.Write(0, {{0x07, 0, 100}, {0, 0, 0}, {0x0C, 63, 1000}, {0x1C, 2000, 10}});
    PartitionEntry table[PARTITION_TABLE_SIZE];
    ASSERT_EQ(ReadPartitionTable(disk.Reader(), 512, table), PartitionReadResult::Ok);
    EXPECT_EQ(UsableIndices(table), (std::vector<int>{3, 4}));
    EXPECT_EQ(disk.reads, 1) << "no extended partition, no chain";
}

// The result reports the bad signature, but slot 1 is still parsed and offered.
TEST(PartitionTable, MissingMbrSignatureKeepsTheEntries) {
    FakeDisk disk;
    disk.Write(0, {{0x07, 63, 1000}}, false);
    PartitionEntry table[PARTITION_TABLE_SIZE];
    EXPECT_EQ(ReadPartitionTable(disk.Reader(), 512, table), PartitionReadResult::BadMbrSignature);
    EXPECT_EQ(UsableIndices(table), (std::vector<int>{1}));
}

// A table is read without its signature, so random bytes there can name a
// partition anywhere: one that starts past the disk's last sector is left
// out, while one inside the disk is offered whatever its length.
TEST(PartitionTable, EntriesStartingPastTheDiskAreLeftOut) {
    // With the disk at 4000 sectors, the last sector is 3999, so entry 3 at 4000 is left out. At
    // 4001 sectors, 4000 is the last sector, so entry 3 is offered. Entry 7 starts at
    // 3300+0xFFFF0000, beyond either size. A size of 0 leaves nothing out.
    struct Case {
        const char* what;
        uint64_t diskSectors;
        std::vector<int> offered, leftOut;
    } cases[] = {
        {"entry 3 starts where the disk ends", 4000, {1, 2, 5}, {3, 7}},
        {"entry 3 starts on the last sector", 4001, {1, 2, 3, 5}, {7}},
        {"a disk whose size is not known", 0, {1, 2, 3, 5, 7}, {}},
    };
    FakeDisk disk;
    // Entry 2 runs far past any end. Entry 6 names no FAT or NTFS type: it
    // is neither offered nor named, wherever it starts.
    disk.Write(0,
               {{0x16, 63, 1000}, {0x07, 2000, 0xFFFFFFFF}, {0x0C, 4000, 10}, {0x05, 3000, 900}});
    // The chain runs from 3000 to 3000+200 = 3200 and then to 3000+300 = 3300. Entry 5 starts at
    // 3010, and entries 6 and 7 come from the later records.
    disk.Write(3000, {{0x06, 10, 100}, {0x05, 200, 100}});
    disk.Write(3200, {{0x83, 0xFFFF0000u, 100}, {0x05, 300, 100}});
    disk.Write(3300, {{0x1C, 0xFFFF0000u, 100}});
    // Each case reads the table afresh. The second callback collects the entries that are named
    // but left out.
    for (const auto& c : cases) {
        PartitionEntry table[PARTITION_TABLE_SIZE];
        ASSERT_EQ(ReadPartitionTable(disk.Reader(), 512, table), PartitionReadResult::Ok);
        std::vector<int> offered, leftOut;
        ForEachUsablePartition(
            table, c.diskSectors, [&](int i, const PartitionEntry&) { offered.push_back(i + 1); },
            [&](int i, const PartitionEntry&) { leftOut.push_back(i + 1); });
        EXPECT_EQ(offered, c.offered) << c.what;
        EXPECT_EQ(leftOut, c.leftOut) << c.what;
    }
}

TEST(PartitionTable, DamagedChainsEnd) {
    struct Case {
        const char* what;
        void (*build)(FakeDisk&);
        PartitionReadResult result;
        size_t logicals;
        // leftOut is the number of logical entries reported past the table's end.
        int leftOut;
    } cases[] = {
        {"link back to the first record",
         [](FakeDisk& d) {
             d.Write(0, {{0x05, 100, 1000}});
             d.Write(100, {{0x07, 10, 20}, {0x05, 0, 1}});
         },
         PartitionReadResult::Ok, 1, 0},
        {"two records linking to each other",
         [](FakeDisk& d) {
             d.Write(0, {{0x0F, 100, 1000}});
             d.Write(100, {{0x07, 10, 20}, {0x05, 50, 1}});
             d.Write(150, {{0x0C, 10, 20}, {0x05, 0, 1}});
         },
         PartitionReadResult::Ok, 2, 0},
        {"record without signature",
         [](FakeDisk& d) {
             d.Write(0, {{0x05, 100, 1000}});
             d.Write(100, {{0x07, 10, 20}, {0x05, 50, 1}});
             d.Write(150, {{0x0C, 10, 20}}, false);
         },
         PartitionReadResult::BadEbrSignature, 1, 0},
        {"record beyond the disk",
         [](FakeDisk& d) {
             d.Write(0, {{0x05, 100, 1000}});
             d.Write(100, {{0x07, 10, 20}, {0x05, 4000000, 1}});
         },
         PartitionReadResult::EbrReadFailed, 1, 0},
        {"chain longer than the table",
         [](FakeDisk& d) {
             // Forty chained records: the table takes 15 logicals and the remaining 25 are counted
             // as left out, 15 + 25 = 40.
             d.Write(0, {{0x05, 100, 100000}});
             for (uint32_t i = 0; i < 40; ++i)
                 d.Write(100 + 10 * i, {{0x07, 1, 5}, {0x05, 10 * (i + 1), 1}});
         },
         PartitionReadResult::Ok, 15, 25},
        {"chain longer than the table that loops back",
         [](FakeDisk& d) {
             // Twenty records, where the last links back to the first: 15 fit, the other 5 are
             // counted, and the loop back ends the chain.
             d.Write(0, {{0x05, 100, 100000}});
             for (uint32_t i = 0; i < 20; ++i)
                 d.Write(100 + 10 * i, {{0x07, 1, 5}, {0x05, 10 * ((i + 1) % 20), 1}});
         },
         PartitionReadResult::Ok, 15, 5},
    };
    for (const auto& c : cases) {
        FakeDisk disk;
        c.build(disk);
        PartitionEntry table[PARTITION_TABLE_SIZE + 1];
        // Any entry written beyond PARTITION_TABLE_SIZE would change this type.
        table[PARTITION_TABLE_SIZE].Type = 0x77;  // guard entry past the table
        // Starts at -1, so a call that never sets the count fails the comparison.
        int leftOut = -1;
        EXPECT_EQ(ReadPartitionTable(disk.Reader(), 512, table, &leftOut), c.result) << c.what;
        EXPECT_EQ(leftOut, c.leftOut) << c.what;
        size_t logicals = 0;
        ForEachUsablePartition(table, kDiskSectors,
                               [&](int i, const PartitionEntry&) { logicals += i >= 4; });
        EXPECT_EQ(logicals, c.logicals) << c.what;
        EXPECT_EQ(table[PARTITION_TABLE_SIZE].Type, 0x77) << c.what;
        // Every record is read once: the table's and those counted past it.
        EXPECT_LE(disk.reads, 42) << c.what;
    }
}

// Types with no name, such as the extended 0x05, give nullptr rather than a string.
TEST(PartitionTable, TypeNames) {
    EXPECT_STREQ(PartitionTypeName(0x07), "NTFS");
    EXPECT_STREQ(PartitionTypeName(0x0C), "FAT32 (LBA)");
    EXPECT_STREQ(PartitionTypeName(0x1E), "Hidden FAT16, 32Mb-2Gb (LBA)");
    EXPECT_EQ(PartitionTypeName(0x83), nullptr);
    EXPECT_EQ(PartitionTypeName(0x05), nullptr);
}

}  // namespace
