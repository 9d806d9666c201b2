// Fixture of the tests of the multithreaded engine's source reader and of
// the scan tasks over it: the page allocator, the engine's recording sink, a
// scratch folder, a device map of its own, and images written byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk/xdrive/x_drive.h"
#include "disk/xdrive/x_reader.h"
#include "tests/support/bytes.h"
#include "tests/support/core/zemta_fixture.h"

namespace xdrivetest {

using testsupport::Bytes;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::Put64;
// The recording sink is the engine-layer tests' own.
using zemtatest::ClearReports;
using zemtatest::Errors;

// Every sector carries its own number in each of its 32-bit words, so a
// read shows exactly which sectors it got.
Bytes NumberedImage(uint64_t sectors, uint32_t sectorSize);

// A FAT16 boot sector: 4 sectors per cluster, 1 reserved sector, 2 FATs of
// 8 sectors, 512 root entries.
void Fat16Boot(Bytes& b, size_t at, uint16_t bps, uint32_t total);

// An NTFS boot sector.
void NtfsBoot(Bytes& b, size_t at, uint16_t bps, uint8_t spc, uint64_t total,
              uint8_t clustersPerRecord);

// A fresh scratch folder, the allocator and the sink for each test.
class DriveTest : public ::testing::Test {
protected:
    // Before the members of a derived fixture take their blocks.
    DriveTest();
    void SetUp() override;
    void TearDown() override;
    // Makes the given "key=value" lines the device map.
    void MapDevices(const std::vector<std::string>& lines);

    std::string folder;
    bool mapped = false;
};

// A source of each kind.
ZEMTA::X_SOURCE* ImageSource(ZEMTA::X_SOURCE& s, const std::string& path, uint64_t start = 0);
ZEMTA::X_SOURCE* PhysicalSource(ZEMTA::X_SOURCE& s, uint8_t number, uint64_t start = 0);
ZEMTA::X_SOURCE* LetterSource(ZEMTA::X_SOURCE& s, char letter);

}  // namespace xdrivetest
