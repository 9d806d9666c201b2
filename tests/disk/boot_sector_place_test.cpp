// Where a boot sector found by a partition search places its volume: FAT32
// and NTFS volumes on a disk of 512-byte sectors, written byte by byte, with
// their copies of the boot sector, and damaged in turn.
#include "disk/partition/boot_sector_place.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "layout/le.h"

namespace {

using Sector = std::vector<uint8_t>;

// Sectors where the two volumes start. kNtfsCount is the NTFS total-sector field, so its
// boot-sector copy sits at kNtfsStart + kNtfsCount.
constexpr uint64_t kFatStart = 100, kNtfsStart = 1000, kNtfsCount = 500;

// Geometry: 512 bytes a sector, 1 sector a cluster, 32 reserved sectors, 2 FATs of 600 sectors
// each, 70000 sectors in all, root at cluster 2. The copy is at volume sector 6 and the first FAT
// begins at volume sector 32.
Sector Fat32Boot() {
    Sector s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x58;
    s[2] = 0x90;
    layout::PutLe16(&s[0x0B], 512);
    s[0x0D] = 1;
    layout::PutLe16(&s[0x0E], 32);  // reserved sectors
    s[0x10] = 2;
    s[0x15] = 0xF8;
    layout::PutLe32(&s[0x20], 70000);
    layout::PutLe32(&s[0x24], 600);
    layout::PutLe32(&s[0x2C], 2);
    layout::PutLe16(&s[0x32], 6);  // the copy's sector
    std::memcpy(&s[0x52], "FAT32   ", 8);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// NTFS with 8 sectors a cluster and 500 sectors in all. The $MFT cluster 4 times 8 gives sector
// 32, where Disk places "FILE0".
Sector NtfsBoot() {
    Sector s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x52;
    s[2] = 0x90;
    std::memcpy(&s[3], "NTFS    ", 8);
    layout::PutLe16(&s[0x0B], 512);
    s[0x0D] = 8;
    layout::PutLe64(&s[0x28], kNtfsCount);
    layout::PutLe64(&s[0x30], 4);  // $MFT at cluster 4: sector 32
    s[0x40] = 0xF6;
    layout::PutLe64(&s[0x48], 0x1234);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// A sparse disk: only the sectors placed in the map hold data.
struct Disk {
    std::map<uint64_t, Sector> sectors;  // the others read as zeros

    // A FAT32 volume at kFatStart and an NTFS one at kNtfsStart, each with
    // its copy, its first FAT or its MFT.
    Disk() {
        // The same boot sector goes at the start and at +6, the copy's sector. The FAT's first two
        // entries are set as a formatted FAT32 holds them.
        sectors[kFatStart] = sectors[kFatStart + 6] = Fat32Boot();
        Sector fat(512, 0);
        layout::PutLe32(&fat[0], 0x0FFFFFF8);
        layout::PutLe32(&fat[4], 0x0FFFFFFF);
        sectors[kFatStart + 32] = fat;
        sectors[kNtfsStart] = sectors[kNtfsStart + kNtfsCount] = NtfsBoot();
        Sector mft(512, 0);
        std::memcpy(mft.data(), "FILE0", 5);
        sectors[kNtfsStart + 32] = mft;
    }
    // The reader never fails and captures `this`, so it must not outlive the Disk. Place uses it
    // only within its own call.
    SectorReader Reader() const {
        return [this](uint64_t sector, uint8_t* out) {
            auto it = sectors.find(sector);
            if (it == sectors.end())
                std::memset(out, 0, 512);
            else
                std::memcpy(out, it->second.data(), 512);
            return true;
        };
    }
    // The sector at `at` is zeros if absent, and byte 3 'N' (the "NTFS" name) selects the kind.
    // `alike` stands in for the search recognising another sector: here any 55 AA signature
    // counts, and nothing does when engineFindsOthers is false.
    BootSectorFind Place(uint64_t at, bool engineFindsOthers = true) const {
        const Sector found = sectors.count(at) ? sectors.at(at) : Sector(512, 0);
        const BootSectorKind kind = found[3] == 'N' ? BootSectorKind::Ntfs : BootSectorKind::Fat32;
        auto alike = [&](const uint8_t* other) {
            return engineFindsOthers && other[510] == 0x55 && other[511] == 0xAA;
        };
        return PlaceOfBootSector(found.data(), 512, kind, at, Reader(), alike);
    }
};

// Expected outcomes. A sector at its volume's start is VolumeStart. A copy whose original is still
// found is CopyOfFound with offset 0. A copy whose original is lost, while the FAT or MFT still
// shows, is CopyAlone, with volumeStart = at - offset (e.g. 106 - 6 = 100). With both lost it is a
// VolumeStart at its own sector. An original of another size still counts.
TEST(BootSectorPlace, CopiesListTheirVolumeOnceAtItsStart) {
    using P = BootSectorPlace;
    struct Case {
        const char* what;
        void (*damage)(Disk&);
        uint64_t at;
        bool engineFindsOthers;
        P place;
        uint64_t volumeStart, copyOffset;
    } cases[] = {
        {"FAT32 at its start", nullptr, kFatStart, true, P::VolumeStart, kFatStart, 0},
        {"FAT32's copy", nullptr, kFatStart + 6, true, P::CopyOfFound, kFatStart, 0},
        {"FAT32's copy, its boot sector cleared", [](Disk& d) { d.sectors.erase(kFatStart); },
         kFatStart + 6, true, P::CopyAlone, kFatStart, 6},
        {"FAT32's copy, its boot sector's signature lost",
         [](Disk& d) { d.sectors[kFatStart][511] = 0; }, kFatStart + 6, true, P::CopyAlone,
         kFatStart, 6},
        {"FAT32's copy, its boot sector one the search does not find", nullptr, kFatStart + 6,
         false, P::CopyAlone, kFatStart, 6},
        {"FAT32's copy, its boot sector and its FAT cleared",
         [](Disk& d) { d.sectors.erase(kFatStart), d.sectors.erase(kFatStart + 32); },
         kFatStart + 6, true, P::VolumeStart, kFatStart + 6, 0},
        {"FAT32 at its start, its copy cleared", [](Disk& d) { d.sectors.erase(kFatStart + 6); },
         kFatStart, true, P::VolumeStart, kFatStart, 0},
        {"NTFS at its start", nullptr, kNtfsStart, true, P::VolumeStart, kNtfsStart, 0},
        {"NTFS's copy", nullptr, kNtfsStart + kNtfsCount, true, P::CopyOfFound, kNtfsStart, 0},
        {"NTFS's copy, its boot sector cleared", [](Disk& d) { d.sectors.erase(kNtfsStart); },
         kNtfsStart + kNtfsCount, true, P::CopyAlone, kNtfsStart, kNtfsCount},
        {"NTFS's copy, its boot sector of another size",
         [](Disk& d) { layout::PutLe64(&d.sectors[kNtfsStart][0x28], 900); },
         kNtfsStart + kNtfsCount, true, P::CopyOfFound, kNtfsStart, 0},
        {"NTFS's copy, its boot sector and its MFT cleared",
         [](Disk& d) { d.sectors.erase(kNtfsStart), d.sectors.erase(kNtfsStart + 32); },
         kNtfsStart + kNtfsCount, true, P::VolumeStart, kNtfsStart + kNtfsCount, 0},
        {"NTFS's copy of 4096-byte sectors on a disk of 512",
         [](Disk& d) {
             // The original is gone and the copy claims 4096-byte sectors, which does not match
             // this disk's 512, so it is expected as a volume start at its own sector.
             d.sectors.erase(kNtfsStart);
             layout::PutLe16(&d.sectors[kNtfsStart + kNtfsCount][0x0B], 4096);
         },
         kNtfsStart + kNtfsCount, true, P::VolumeStart, kNtfsStart + kNtfsCount, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Disk for each row, so one row's damage never reaches the next.
        Disk disk;
        if (c.damage) c.damage(disk);
        const BootSectorFind find = disk.Place(c.at, c.engineFindsOthers);
        EXPECT_EQ(find.place, c.place);
        EXPECT_EQ(find.volumeStart, c.volumeStart);
        EXPECT_EQ(find.copyOffset, c.copyOffset);
    }
}

// A copy near the start of the disk, where the volume it implies would
// begin before sector 0, is a volume start; so is an unreadable disk.
TEST(BootSectorPlace, NoVolumeBeforeTheDisksStart) {
    // A FAT32 copy at sector 3 with offset 6 would start its volume at sector -3, so it is taken
    // as a start. An unreadable disk gives VolumeStart at the found sector even though `alike`
    // accepts everything.
    Disk disk;
    disk.sectors[3] = Fat32Boot();
    EXPECT_EQ(disk.Place(3).place, BootSectorPlace::VolumeStart);
    const Sector boot = NtfsBoot();
    const SectorReader unreadable = [](uint64_t, uint8_t*) { return false; };
    const BootSectorFind find =
        PlaceOfBootSector(boot.data(), 512, BootSectorKind::Ntfs, kNtfsStart + kNtfsCount,
                          unreadable, [](const uint8_t*) { return true; });
    EXPECT_EQ(find.place, BootSectorPlace::VolumeStart);
    EXPECT_EQ(find.volumeStart, kNtfsStart + kNtfsCount);
}

}  // namespace
