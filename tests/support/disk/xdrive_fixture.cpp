/*
 * Builds disk images in memory for the tests of the engine's source reader, and gives each test
 * its own allocator, scratch folder, error sink and device map. The boot-sector writers zero one
 * 512-byte sector, fill a few fields at fixed offsets and end it with the 0x55 0xAA signature. The
 * source helpers fill a caller's X_SOURCE for one kind of source and return its address, so it can
 * be passed on directly.
 */
#include "tests/support/disk/xdrive_fixture.h"

#include <cstring>

#include "core/tavro/memory/valloc.h"
#include "tests/support/core/zemta_fixture.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

namespace xdrivetest {

Bytes NumberedImage(uint64_t sectors, uint32_t sectorSize) {
    // For example, sector 3 of 512 bytes holds 3 in every word from offset 1536 to 2044.
    Bytes b(sectors * sectorSize);
    for (uint64_t s = 0; s < sectors; ++s)
        for (uint32_t w = 0; w < sectorSize; w += 4) Put32(b, s * sectorSize + w, uint32_t(s));
    return b;
}

void Fat16Boot(Bytes& b, size_t at, uint16_t bps, uint32_t total) {
    // Exactly 512 bytes are zeroed whatever bps says, and the signature goes at bytes 510 and 511
    // of that span.
    std::memset(b.data() + at, 0, 512);
    b[at] = 0xEB;
    Put16(b, at + 0x0B, bps);
    b[at + 0x0D] = 4;
    Put16(b, at + 0x0E, 1);
    b[at + 0x10] = 2;
    Put16(b, at + 0x11, 512);
    // A total below 65536 goes in the 16-bit field at 0x13, and a larger one, such as 70000, in
    // the 32-bit field at 0x20.
    if (total < 0x10000)
        Put16(b, at + 0x13, uint16_t(total));
    else
        Put32(b, at + 0x20, total);
    Put16(b, at + 0x16, 8);
    std::memcpy(b.data() + at + 0x36, "FAT16   ", 8);
    b[at + 510] = 0x55;
    b[at + 511] = 0xAA;
}

void NtfsBoot(Bytes& b, size_t at, uint16_t bps, uint8_t spc, uint64_t total,
              uint8_t clustersPerRecord) {
    std::memset(b.data() + at, 0, 512);
    b[at] = 0xEB;
    std::memcpy(b.data() + at + 3, "NTFS    ", 8);
    Put16(b, at + 0x0B, bps);
    b[at + 0x0D] = spc;
    // The total sector count is written as 64 bits at 0x28.
    Put64(b, at + 0x28, total);
    Put64(b, at + 0x30, 4);
    b[at + 0x40] = clustersPerRecord;
    b[at + 510] = 0x55;
    b[at + 511] = 0xAA;
}

// Runs in the constructor, before any member of a derived fixture is built and well before SetUp.
DriveTest::DriveTest() { TAVRO::System::Memory::vinit(); }

void DriveTest::SetUp() {
    folder = testsupport::FreshFolderForThisTest();
    ClearReports();
    ZEMTAErrorHook = zemtatest::RecordingSink;
}

void DriveTest::TearDown() {
    // Read faults and the hook are reset so the next test starts without them; the device map is
    // cleared only if this test set one.
    ZEMTA::SetReadFaults({});
    ZEMTAErrorHook = nullptr;
    if (mapped) testsupport::ClearDeviceMap();
}

void DriveTest::MapDevices(const std::vector<std::string>& lines) {
    testsupport::MapDevices(folder, lines);
    mapped = true;
}

ZEMTA::X_SOURCE* ImageSource(ZEMTA::X_SOURCE& s, const std::string& path, uint64_t start) {
    s.Flags = VZ_FILE;
    s.StartSector = start;
    std::strcpy(s.ImageFileName, path.c_str());
    return &s;
}

ZEMTA::X_SOURCE* PhysicalSource(ZEMTA::X_SOURCE& s, uint8_t number, uint64_t start) {
    s.Flags = VZ_PHYSICAL;
    s.PhysicalNumber = number;
    s.StartSector = start;
    return &s;
}

ZEMTA::X_SOURCE* LetterSource(ZEMTA::X_SOURCE& s, char letter) {
    // Flags 0 marks a drive-letter source; its start sector is always 0.
    s.Flags = 0;
    s.DriveLetter = uint8_t(letter);
    s.StartSector = 0;
    return &s;
}

}  // namespace xdrivetest
