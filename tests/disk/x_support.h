// Scaffolding of the engine source-reader tests: the page allocator, a
// recording error sink, images written byte by byte and a device map of
// their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "core/zemta/x_base.h"
#include "disk/xdrive/x_drive.h"
#include "disk/xdrive/x_reader.h"
#include "platform/win32/win32.h"
#include "tests/core/z_support.h"
#include "tests/support/scratch.h"

namespace xtest {

using Bytes = std::vector<uint8_t>;

// The recording sink is the engine-layer tests' own.
using ztest::RecordingSink;
using ztest::Report;
using ztest::SinkLock;
using ztest::SinkReports;

// The error reports (kind 0) so far.
inline std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> g(SinkLock());
    std::vector<std::string> out;
    for (const auto& r : SinkReports())
        if (r.kind == 0) out.push_back(r.text);
    return out;
}
inline void ClearReports() {
    std::lock_guard<std::mutex> g(SinkLock());
    SinkReports().clear();
}

inline std::string ScratchRoot() {
    const char* tmp = std::getenv("TROVEX_TEST_TMP");
    std::filesystem::path root = tmp ? tmp : (std::filesystem::temp_directory_path() / "x_tests");
    std::filesystem::create_directories(root);
    return root.string();
}

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void Put64(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Every sector carries its own number in each of its 32-bit words, so a
// read shows exactly which sectors it got.
inline Bytes NumberedImage(uint64_t sectors, uint32_t sectorSize) {
    Bytes b(sectors * sectorSize);
    for (uint64_t s = 0; s < sectors; ++s)
        for (uint32_t w = 0; w < sectorSize; w += 4) Put32(b, s * sectorSize + w, uint32_t(s));
    return b;
}

// A FAT16 boot sector: 4 sectors per cluster, 1 reserved sector, 2 FATs of
// 8 sectors, 512 root entries.
inline void Fat16Boot(Bytes& b, size_t at, uint16_t bps, uint32_t total) {
    std::memset(b.data() + at, 0, 512);
    b[at] = 0xEB;
    Put16(b, at + 0x0B, bps);
    b[at + 0x0D] = 4;
    Put16(b, at + 0x0E, 1);
    b[at + 0x10] = 2;
    Put16(b, at + 0x11, 512);
    if (total < 0x10000)
        Put16(b, at + 0x13, uint16_t(total));
    else
        Put32(b, at + 0x20, total);
    Put16(b, at + 0x16, 8);
    std::memcpy(b.data() + at + 0x36, "FAT16   ", 8);
    b[at + 510] = 0x55;
    b[at + 511] = 0xAA;
}

// An NTFS boot sector.
inline void NtfsBoot(Bytes& b, size_t at, uint16_t bps, uint8_t spc, uint64_t total,
                     uint8_t clustersPerRecord) {
    std::memset(b.data() + at, 0, 512);
    b[at] = 0xEB;
    std::memcpy(b.data() + at + 3, "NTFS    ", 8);
    Put16(b, at + 0x0B, bps);
    b[at + 0x0D] = spc;
    Put64(b, at + 0x28, total);
    Put64(b, at + 0x30, 4);
    b[at + 0x40] = clustersPerRecord;
    b[at + 510] = 0x55;
    b[at + 511] = 0xAA;
}

inline void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A fresh scratch folder, the allocator and the sink for each test.
class DriveTest : public ::testing::Test {
protected:
    // Before the members of a derived fixture take their blocks.
    DriveTest() { TAVRO::System::Memory::vinit(); }
    void SetUp() override {
        folder = FreshFolderForThisTest(ScratchRoot());
        ClearReports();
        ZEMTAErrorHook = RecordingSink;
    }
    void TearDown() override {
        ZEMTA::SetReadFaults({});
        ZEMTAErrorHook = nullptr;
        if (mapped) {
            unsetenv("TROVEX_DEVICE_MAP");
            win32::ReloadDeviceMap();
        }
    }
    // Makes the given "key=value" lines the device map.
    void MapDevices(const std::vector<std::string>& lines) {
        std::string path = folder + "/devices.ini";
        std::ofstream out(path);
        out << "[devices]\n";
        for (const auto& l : lines) out << l << "\n";
        out.close();
        setenv("TROVEX_DEVICE_MAP", path.c_str(), 1);
        win32::ReloadDeviceMap();
        mapped = true;
    }
    std::string folder;
    bool mapped = false;
};

// A source of each kind.
inline ZEMTA::X_SOURCE* ImageSource(ZEMTA::X_SOURCE& s, const std::string& path,
                                    uint64_t start = 0) {
    s.Flags = VZ_FILE;
    s.StartSector = start;
    std::strcpy(s.ImageFileName, path.c_str());
    return &s;
}
inline ZEMTA::X_SOURCE* PhysicalSource(ZEMTA::X_SOURCE& s, uint8_t number, uint64_t start = 0) {
    s.Flags = VZ_PHYSICAL;
    s.PhysicalNumber = number;
    s.StartSector = start;
    return &s;
}
inline ZEMTA::X_SOURCE* LetterSource(ZEMTA::X_SOURCE& s, char letter) {
    s.Flags = 0;
    s.DriveLetter = uint8_t(letter);
    s.StartSector = 0;
    return &s;
}

}  // namespace xtest
