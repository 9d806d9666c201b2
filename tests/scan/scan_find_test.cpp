// Finds of each kind through the message adapters: what a finder's typed
// record puts into the pointer-sized message is what the window reads back,
// at the edges of each field.
#include "scan/tasks/scan_find.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "disk/status/tree_node_data.h"

using namespace ZEMTA;

namespace {

// A unit never turns into another, nor comes from a bare number, unasked.
static_assert(!std::is_convertible_v<units::Bytes, units::Sectors>);
static_assert(!std::is_convertible_v<units::Sectors, units::Bytes>);
static_assert(!std::is_convertible_v<units::Clusters, units::Sectors>);
static_assert(!std::is_convertible_v<uint64_t, units::Bytes>);
static_assert(!std::is_constructible_v<units::Sectors, units::Bytes>);
// BytesOf multiplies the count by the sector size: 3 sectors of 4096 bytes make 12288 bytes.
static_assert(units::BytesOf(units::Sectors{3}, 4096) == units::Bytes{12288});
// SectorOf divides and drops the remainder: byte 4095 with 512-byte sectors gives 4095 / 512 = 7,
// so it falls in sector 7.
static_assert(units::SectorOf(units::Bytes{4095}, 512) == units::Sectors{7});
// A sector size of zero gives sector 0 instead of dividing by zero.
static_assert(units::SectorOf(units::Bytes{4095}, 0) == units::Sectors{0});

// Packs a find into a message and reads it back under the given scan type. A failed read is
// recorded through EXPECT and a default Kind is returned, so the caller's field checks still run.
template <class Kind>
Kind RoundTrip(const ScanFind& find, int32_t scanType) {
    const FoundItemMsg message = ToMessage(find);
    const std::optional<ScanFind> back = ReadFind(message, scanType);
    EXPECT_TRUE(back.has_value());
    // get_if yields null when the variant holds another kind, so a read that comes back as the
    // wrong kind also fails here.
    const Kind* kind = back ? std::get_if<Kind>(&*back) : nullptr;
    EXPECT_NE(kind, nullptr);
    return kind ? *kind : Kind{};
}

TEST(ScanFind, PartitionKeepsItsBootSectorDriveAndFlags) {
    // The rows cover all-zero fields, an ordinary entry, and the widest boot sector, drive and
    // flags.
    const PartitionFind cases[] = {
        {units::Sectors{0}, units::Sectors{0}, 0, 0, ""},
        {units::Sectors{63}, units::Sectors{2048}, 7, 0x0004, "FAT16 (1 Mb)  Sector 63"},
        {units::Sectors{UINT64_MAX}, units::Sectors{uint64_t{1} << 40}, 255, 0xFFFF, "NTFS"},
    };
    for (const PartitionFind& f : cases) {
        SCOPED_TRACE(f.Label);
        const FoundItemMsg message = ToMessage(f);
        // The message's Position holds the boot sector's raw value directly.
        EXPECT_EQ(message.Position, f.BootSector.value);
        const PartitionFind back = RoundTrip<PartitionFind>(f, SCAN_PARTITIONS);
        EXPECT_EQ(back.BootSector, f.BootSector);
        EXPECT_EQ(back.Length, f.Length);
        EXPECT_EQ(back.Drive, f.Drive);
        EXPECT_EQ(back.SourceFlags, f.SourceFlags);
        EXPECT_EQ(back.Label, f.Label);
    }
}

TEST(ScanFind, FolderRecordAndFormatKeepTheirByteOffsets) {
    // An offset of 2^32 shows that bits above 32 survive the message.
    const FolderFind folder{units::Bytes{uint64_t{1} << 32}, "Folder 08388608"};
    const FolderFind f = RoundTrip<FolderFind>(folder, SCAN_FAT_FOLDERS);
    EXPECT_EQ(f.Start, folder.Start);
    EXPECT_EQ(f.Name, folder.Name);

    for (const char* extension : {".txt", ""}) {
        // The record offset at UINT64_MAX and a size of 0 are the two edges of the byte fields.
        const FileRecordFind record{units::Bytes{UINT64_MAX}, units::Bytes{0}, "a.b.txt",
                                    extension};
        const FileRecordFind r = RoundTrip<FileRecordFind>(record, SCAN_NTFS_RECORDS);
        EXPECT_EQ(r.Record, record.Record);
        EXPECT_EQ(r.Size, record.Size);
        EXPECT_EQ(r.Name, record.Name);
        EXPECT_EQ(r.Extension, record.Extension);
    }

    // Slot takes its widest 32-bit value.
    const FormatFind format{UINT32_MAX, units::Bytes{512}, units::Bytes{UINT64_MAX}};
    const FormatFind g = RoundTrip<FormatFind>(format, SCAN_FORMATS);
    EXPECT_EQ(g.Slot, format.Slot);
    EXPECT_EQ(g.Start, format.Start);
    EXPECT_EQ(g.Size, format.Size);
}

TEST(ScanFind, MessagesThatNameNoFindAreRefused) {
    FoundItemMsg message;
    // Only bit 32 of the key is set, so its low 32 bits are all zero.
    message.Key = uintptr_t{1} << 32;
    // A cut key would name a wrong format record.
    EXPECT_FALSE(ReadFind(message, SCAN_FORMATS).has_value());
    EXPECT_FALSE(ReadFind(message, SCAN_TEXT).has_value());
    // A file record without texts reads as empty ones.
    const std::optional<ScanFind> empty = ReadFind(FoundItemMsg{}, SCAN_NTFS_RECORDS);
    // ASSERT ends the test here, so std::get below never reads an empty optional.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(std::get<FileRecordFind>(*empty).Name, "");
    EXPECT_EQ(std::get<FileRecordFind>(*empty).Extension, "");
}

}  // namespace
