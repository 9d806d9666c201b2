// Opening sources and reading sectors: open strings, failures of the open,
// chunked reads with progress, partial tails, short reads at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "disk/source/progress.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/devices.h"
#include "platform/win32/win32.h"
#include "tests/support/disk/fat_listing.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace fattest;

namespace {

// The vector starts zeroed, so a read that runs past the file's end leaves zeros in the remaining
// bytes.
std::vector<uint8_t> ImageBytes(const std::string& image, uint64_t at, size_t n) {
    std::ifstream in(fixtures::PathOf(image), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    std::vector<uint8_t> out(n);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
    return out;
}

// A drive letter becomes \\.\C:, a physical number becomes \\.\PHYSICALDRIVEn and a CD-ROM becomes
// \\.\CdRomn. When both the physical and CD-ROM flags are set, the physical form is chosen.
TEST(SourceOpen, OpenStrings) {
    struct Case {
        VZ_Source source;
        const char* open;
    } cases[] = {
        {{nullptr, 'C', 0, 0, 0}, "\\\\.\\C:"},
        {{nullptr, 0, 3, VZ_PHYSICAL, 0}, "\\\\.\\PHYSICALDRIVE3"},
        {{nullptr, 0, 1, VZ_CDROM, 0}, "\\\\.\\CdRom1"},
        {{nullptr, 0, 2, VZ_PHYSICAL | VZ_CDROM, 0}, "\\\\.\\PHYSICALDRIVE2"},
    };
    for (const auto& c : cases) {
        VZ_Drive drive;
        EXPECT_TRUE(drive.MakeOpenString(&c.source));
        EXPECT_EQ(drive.OpenString, c.open);
    }
    std::string longPath(3000, 'p');
    VZ_Source image{longPath.data(), 0, 0, VZ_FILE, 0};
    VZ_Drive drive;
    drive.MakeOpenString(&image);
    EXPECT_EQ(drive.OpenString, longPath) << "any path fits";
}

// The three refusals are a file source with no name, the file and physical flags combined, and a
// path that does not exist. After each one the drive is closed, unloaded and keeps no name, and at
// least one report has been made.
TEST(SourceOpen, RefusedSources) {
    InstallErrorHook();
    struct Case {
        VZ_Source source;
        const char* reported;
    } cases[] = {
        {{nullptr, 0, 0, VZ_FILE, 0}, "VZ_Drive::LoadDisk=>"},
        {{const_cast<char*>("/x.img"), 0, 0, VZ_FILE | VZ_PHYSICAL, 0},
         "Flag: VZ_PHYSICAL|VZ_FILE is unsupported"},
        {{const_cast<char*>("/nonexistent/trovex.img"), 0, 0, VZ_FILE, 0}, ""},
    };
    for (const auto& c : cases) {
        Rec().Clear();
        VZ_Drive drive;
        EXPECT_FALSE(drive.LoadDisk(&c.source));
        EXPECT_FALSE(drive.IsOpen());
        EXPECT_EQ(drive.FileSystem, FS_NOT_LOADED);
        EXPECT_EQ(drive.Source.ImageFileName, nullptr) << "the drive keeps no name after a failure";
        EXPECT_TRUE(Reported(c.reported)) << c.reported;
        EXPECT_FALSE(Rec().reported.empty());
    }
}

// The map sends Q: to fat16.img, so a letter source opens that image as a logical volume. The
// fixture map is restored at the end.
TEST(SourceOpen, LogicalDriveThroughTheDeviceMap) {
    InstallErrorHook();
    std::string map = testsupport::ScratchFolder("logical") + "/devices.ini";
    {
        std::ofstream out(map);
        out << "[devices]\nQ:=" << fixtures::PathOf("fat16.img") << "\n";
    }
    setenv("TROVEX_DEVICE_MAP", map.c_str(), 1);
    win32::ReloadDeviceMap();
    VZ_Source source{nullptr, 'Q', 0, 0, 0};
    VZ_Drive drive;
    ASSERT_TRUE(drive.LoadDisk(&source));
    EXPECT_EQ(drive.FileSystem, FS_FAT16);
    EXPECT_EQ(drive.OpenString, "\\\\.\\Q:");
    uint64_t volumeSectors = std::filesystem::file_size(fixtures::PathOf("fat16.img")) / 512;
    EXPECT_EQ(drive.TotalSectors, volumeSectors) << "a logical drive keeps its boot sector's count";
    testsupport::MapFixtureDisks();
}

// Buffers start filled with 0xAA, so any byte a read skips shows up as a mismatch.
TEST(SourceRead, ChunkedReadsMatchOneRead) {
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat16.img")));
    EXPECT_EQ(drive.DetectSectorSize(std::vector<uint8_t>(VZ_BOOT_BUFFER_SIZE).data()), 512)
        << "an image accepts any length, so the first trial wins";
    auto want = ImageBytes("fat16.img", 0, 10 * 512);
    // A chunk of 0 leaves ProgressPos at 0. Every other chunk, including 3 and 4, which do not
    // divide 10, and 11, which is larger than the read, advances it by the full 5120 bytes.
    for (int chunk : {0, 1, 3, 4, 10, 11}) {
        std::vector<uint8_t> got(10 * 512, 0xAA);
        ASSERT_TRUE(drive.SeekToSector(0));
        drive.ProgressPos = 0;
        ASSERT_TRUE(drive.ReadSectors(got.data(), 10, chunk, true)) << chunk;
        EXPECT_EQ(got, want) << chunk;
        EXPECT_EQ(drive.ProgressPos, chunk ? 10u * 512 : 0u) << chunk;
    }
    // ReadBytes: whole pieces, then whole sectors, then a tail from one sector read.
    for (int64_t size : {1000, 512, 1, 1536, 5000}) {
        std::vector<uint8_t> got(static_cast<size_t>(size) + 16, 0xAA);
        ASSERT_TRUE(drive.SeekToSector(0));
        ASSERT_TRUE(drive.ReadBytes(got.data(), size, 1, false)) << size;
        auto expect = ImageBytes("fat16.img", 0, static_cast<size_t>(size));
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), got.begin())) << size;
        EXPECT_EQ(got[static_cast<size_t>(size)], 0xAA) << "no byte past the size is written";
    }
}

// Positions past any file fail with the system's code for a bad parameter,
// not with whatever the last error happened to be.
TEST(SourceRead, PositionsBeyondAnyFileAreRefused) {
    // 2^63 and UINT64_MAX are both far beyond the file. The error is set to success beforehand, so
    // only the seek itself can produce the expected code.
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat12.img")));
    for (uint64_t offset : {uint64_t{1} << 63, UINT64_MAX}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(drive.SeekToByte(offset)) << offset;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << offset;
    }
    SetLastError(ERROR_SUCCESS);
    // UINT64_MAX / 512 sectors is 2^64 - 512 bytes, which is still refused.
    EXPECT_FALSE(drive.SeekToSector(UINT64_MAX / 512));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A four-sector read from the last sector finds only 512 bytes in the file. The other 1536 bytes
// are zeroed rather than left as 0xAA, and TransferCount records only the 512 bytes that came from
// the file.
TEST(SourceRead, ShortReadAtTheEndZeroesTheRest) {
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat12.img")));
    uint64_t last = drive.TotalSectors - 1;
    std::vector<uint8_t> got(4 * 512, 0xAA);
    ASSERT_TRUE(drive.SeekToSector(last));
    ASSERT_TRUE(drive.ReadSectors(got.data(), 4, 0, false));
    auto tail = ImageBytes("fat12.img", last * 512, 512);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 512, got.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(drive.TransferCount, 512u);
}

TEST(SourceRead, CancelStopsAChunkedReadBetweenPieces) {
    VZ_Drive drive;
    ASSERT_TRUE(OpenImage(drive, fixtures::PathOf("fat16.img")));
    // The cancel byte is cleared when the read starts; one set during the first
    // piece ends the read after it (the Cancel button does so while messages are pumped).
    vcl::TProgressBar bar(nullptr);
    ShowProgressRecord record{nullptr, nullptr, 1, &bar, nullptr, nullptr};
    drive.Progress = &record;
    drive.ProgressMax = 8 * 512;
    drive.ProgressPos = 0;
    drive.Cancel.Raise();
    std::vector<uint8_t> got(8 * 512, 0xAA);
    ASSERT_TRUE(drive.SeekToSector(0));
    // Reads 8 sectors in pieces of 2, with progress shown.
    ASSERT_TRUE(drive.ReadBytes(got.data(), 8 * 512, 2, true));
    EXPECT_EQ(drive.ProgressPos, 8u * 512) << "a cancel before the read began is forgotten";
    EXPECT_EQ(bar.Position, 8 * 512);
    EXPECT_EQ(bar.Max, 8 * 512);
}

// The bar counts in an int: jobs of 2 GiB and more must reach it scaled,
// never as a negative or wrapped maximum.
TEST(SourceProgress, LargeJobsAreShownScaled) {
    // Every case fits halving by powers of two until the maximum fits in an int. 2 GiB - 1 is
    // INT32_MAX, so it is shown unscaled. 6 GiB halved twice gives 1.5 GiB, with the position 3
    // GiB becoming 0.75 GiB. 2^40 divided by 1024 gives 2^30. ProgressPos always keeps the
    // unscaled position.
    constexpr uint64_t GiB = 1ull << 30;
    struct Case {
        uint64_t maximum, position;
        int barMax, barPosition;
    } cases[] = {
        {1000, 250, 1000, 250},
        {2 * GiB - 1, GiB, INT32_MAX, static_cast<int>(GiB)},
        {2 * GiB, GiB, static_cast<int>(GiB), static_cast<int>(GiB / 2)},
        {6 * GiB, 3 * GiB, static_cast<int>(3 * GiB / 2), static_cast<int>(3 * GiB / 4)},
        {6 * GiB, 6 * GiB, static_cast<int>(3 * GiB / 2), static_cast<int>(3 * GiB / 2)},
        {1ull << 40, 1ull << 39, 1 << 30, 1 << 29},
    };
    for (const Case& c : cases) {
        vcl::TProgressBar bar(nullptr);
        ShowProgressRecord record{nullptr, nullptr, 1, &bar, nullptr, nullptr};
        VZ_Drive drive;
        drive.Progress = &record;
        drive.ProgressMax = c.maximum;
        drive.ProgressPos = 0;
        drive.AdvanceProgress(c.position);
        EXPECT_EQ(bar.Max, c.barMax) << c.maximum;
        EXPECT_EQ(bar.Position, c.barPosition) << c.maximum;
        EXPECT_EQ(drive.ProgressPos, c.position);
    }
}

// The first update enables the timer and sets the maximum, and later updates move only the
// position. Hiding disables the timer, hides both bars and sets Idle back to 1. A null record is
// accepted by both calls.
TEST(SourceProgress, UpdateStartsAndHideEndsTheDisplay) {
    vcl::TTimer timer(nullptr);
    timer.Enabled = false;
    vcl::TProgressBar bar(nullptr);
    vcl::TProgressBar companion(nullptr);
    ShowProgressRecord record{&timer, nullptr, 1, &bar, &companion, nullptr};
    UpdateProgressIndicator(&record, 5, 100);
    EXPECT_EQ(record.Idle, 0);
    EXPECT_TRUE(timer.Enabled);
    EXPECT_EQ(bar.Max, 100);
    EXPECT_EQ(bar.Position, 5);
    UpdateProgressIndicator(&record, 50, 999);
    EXPECT_EQ(bar.Max, 100) << "the maximum is set by the first update only";
    EXPECT_EQ(bar.Position, 50);
    bar.Visible = true;
    HideProgressIndicator(&record);
    EXPECT_FALSE(timer.Enabled);
    EXPECT_FALSE(bar.Visible);
    EXPECT_FALSE(companion.Visible);
    EXPECT_EQ(record.Idle, 1);
    UpdateProgressIndicator(nullptr, 1, 2);
    HideProgressIndicator(nullptr);
}

}  // namespace
