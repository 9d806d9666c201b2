// The rules that decide a boot sector's file system, side by side: where two
// of them disagree on one sector, the row shows both answers.
#include "layout/file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "layout/le.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Text(Bytes& s, size_t at, const char* text) { std::memcpy(&s[at], text, std::strlen(text)); }

// A FAT16 boot sector as mkfs.fat lays one out; `spc` sectors per cluster
// over 16384 sectors.
Bytes Fat16(uint8_t spc) {
    Bytes s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    layout::PutLe16(&s[0x0B], 512);
    s[0x0D] = spc;
    layout::PutLe16(&s[0x0E], 4);
    s[0x10] = 2;
    layout::PutLe16(&s[0x11], 512);
    layout::PutLe16(&s[0x13], 16384);
    s[0x15] = 0xF8;
    layout::PutLe16(&s[0x16], 16);
    Text(s, 0x36, "FAT16   ");
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

Bytes Fat32() {
    Bytes s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x58;
    s[2] = 0x90;
    layout::PutLe16(&s[0x0B], 512);
    s[0x0D] = 1;
    layout::PutLe16(&s[0x0E], 32);
    s[0x10] = 2;
    s[0x15] = 0xF8;
    layout::PutLe32(&s[0x20], 81920);
    layout::PutLe32(&s[0x24], 630);
    layout::PutLe32(&s[0x2C], 2);
    Text(s, 0x52, "FAT32   ");
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

Bytes Ntfs() {
    Bytes s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x52;
    s[2] = 0x90;
    Text(s, 3, "NTFS    ");
    layout::PutLe16(&s[0x0B], 512);
    s[0x0D] = 8;
    s[0x15] = 0xF8;
    const uint8_t mark[4] = {0x80, 0x00, 0x80, 0x00};
    std::memcpy(&s[0x24], mark, 4);
    layout::PutLe64(&s[0x28], 65535);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

Bytes With(Bytes s, const std::function<void(Bytes&)>& change) {
    change(s);
    return s;
}

struct Case {
    const char* what;
    Bytes sector;
    // The older engine's loader, the multithreaded engine's reader, the
    // multithreaded partition finder, the single-threaded partition search,
    // the drive letters.
    int32_t laterWins, firstWins, finder, search, driveLetter;
};

TEST(FileSystemRules, EachRuleAnswersAsItsCallersWereGiven) {
    const Case cases[] = {
        {"FAT16", Fat16(1), FS_FAT16, FS_FAT16, FS_FAT16, FS_FAT16, FS_FAT16},
        // Fewer than 4085 clusters: the system mounts it as FAT12, whatever
        // its type text says.
        {"FAT16 text, FAT12 size", Fat16(4), FS_FAT16, FS_FAT16, FS_FAT16, FS_FAT16, FS_FAT12},
        {"FAT12 text", With(Fat16(4), [](Bytes& s) { Text(s, 0x36, "FAT12"); }), FS_FAT12, FS_FAT12,
         FS_FAT12, FS_FAT12, FS_FAT12},
        {"FAT32", Fat32(), FS_FAT32, FS_FAT32, FS_FAT32, FS_FAT32, FS_FAT32},
        {"NTFS", Ntfs(), FS_NTFS, FS_NTFS, FS_NTFS, FS_NTFS, FS_NTFS},
        // The loaders disagree; each partition search stops at its own
        // first test.
        {"NTFS with FAT32 at 0x52", With(Ntfs(), [](Bytes& s) { Text(s, 0x52, "FAT32"); }),
         FS_FAT32, FS_NTFS, FS_FAT32, FS_NTFS, FS_NTFS},
        // Only the finder asks for EB at 0 and the end mark.
        {"FAT16 after a jump E9", With(Fat16(1), [](Bytes& s) { s[0] = 0xE9; }), FS_FAT16, FS_FAT16,
         FS_NONE, FS_FAT16, FS_FAT16},
        {"FAT16 without 55 AA", With(Fat16(1), [](Bytes& s) { s[510] = s[511] = 0; }), FS_FAT16,
         FS_FAT16, FS_NONE, FS_FAT16, FS_FAT16},
        // Sectors of 8 KiB: beyond what the system mounts.
        {"FAT16 of 8 KiB sectors",
         With(Fat16(1), [](Bytes& s) { layout::PutLe16(&s[0x0B], 8192); }), FS_FAT16, FS_FAT16,
         FS_FAT16, FS_FAT16, FS_NONE},
        // The finder falls through to the NTFS mark when "FAT" is followed by
        // another number.
        {"FAT1X beside NTFS's mark",
         With(Ntfs(),
              [](Bytes& s) {
                  Text(s, 3, "MSWIN4.1");
                  Text(s, 0x36, "FAT1X");
              }),
         FS_NONE, FS_NONE, FS_NTFS, FS_NONE, FS_NONE},
        {"NTFS without its jump", With(Ntfs(), [](Bytes& s) { s[1] = 0x3C; }), FS_NTFS, FS_NTFS,
         FS_NTFS, FS_NONE, FS_NTFS},
        {"zeros", Bytes(512, 0), FS_NONE, FS_NONE, FS_NONE, FS_NONE, FS_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t* s = c.sector.data();
        const size_t n = c.sector.size();
        EXPECT_EQ(layout::SignatureFileSystemLaterWins(s, n), c.laterWins);
        EXPECT_EQ(layout::SignatureFileSystemFirstWins(s, n), c.firstWins);
        EXPECT_EQ(layout::PartitionFinderFileSystem(s, n), c.finder);
        EXPECT_EQ(layout::PartitionSearchFileSystem(s, n), c.search);
        EXPECT_EQ(layout::DriveLetterFileSystem(s, n), c.driveLetter);
    }
}

TEST(FileSystemRules, BytesPastTheBufferAreNeverRead) {
    const Bytes s = Fat16(1);
    // The type text at 0x36 does not fit 0x38 bytes; the finders' and the
    // drive letters' marks need 512.
    for (size_t n : {size_t{0}, size_t{3}, size_t{0x38}, size_t{511}}) {
        SCOPED_TRACE(n);
        const Bytes cut(s.begin(), s.begin() + static_cast<long>(n));
        const int32_t signature = n > 0x38 ? FS_FAT16 : FS_NONE;
        EXPECT_EQ(layout::SignatureFileSystemLaterWins(cut.data(), n), signature);
        EXPECT_EQ(layout::SignatureFileSystemFirstWins(cut.data(), n), signature);
        EXPECT_EQ(layout::PartitionSearchFileSystem(cut.data(), n), signature);
        EXPECT_EQ(layout::PartitionFinderFileSystem(cut.data(), n), FS_NONE);
        EXPECT_EQ(layout::DriveLetterFileSystem(cut.data(), n), FS_NONE);
    }
}

TEST(FileSystemRules, CodesAndNames) {
    EXPECT_FALSE(layout::IsFatCode(FS_NOT_LOADED));
    EXPECT_FALSE(layout::IsFatCode(FS_NONE));
    EXPECT_TRUE(layout::IsFatCode(FS_FAT12) && layout::IsFatCode(FS_FAT32));
    EXPECT_FALSE(layout::IsFatCode(FS_NTFS));
    EXPECT_STREQ(layout::FileSystemName(FS_FAT16), "FAT16");
    EXPECT_STREQ(layout::FileSystemName(FS_NTFS), "NTFS");
    EXPECT_STREQ(layout::FileSystemName(FS_NONE), "");
}

}  // namespace
