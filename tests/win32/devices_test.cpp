/*
 * Tests the device map, which lets Win32 names such as \\.\PHYSICALDRIVEn, \\.\CdRomn and drive
 * letters open image files or real block devices. The map is an INI [devices] section in the file
 * named by TROVEX_DEVICE_MAP, read again by ReloadDeviceMap. Per-name keys set SectorSize,
 * BadSectors, SlowSectors and Type. The tests cover whole-sector reads, simulated damage, geometry
 * control codes, read-only opening, the name forms lookup accepts, volume labels and types from
 * freshly formatted images, and a loop device found by the system scan. TearDown removes the
 * variable and reloads, so later tests start from the system scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

// A file of `size` bytes whose byte i is (i / 512) & 0xFF, so a read shows where it came from.
void MakePatternImage(const std::string& path, size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i / 512) & 0xFF);
    testsupport::WriteText(path, data);
}

class DeviceMapTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testsupport::FreshFolder("devices"); }
    void TearDown() override {
        ::unsetenv("TROVEX_DEVICE_MAP");
        win32::ReloadDeviceMap();
    }
    // The map is read only by ReloadDeviceMap, so the reload must follow setenv. Each call
    // replaces the whole map with the new body.
    void UseMap(const std::string& body) {
        std::string map = folder_ + "/map.ini";
        testsupport::WriteText(map, "[devices]\n" + body);
        ::setenv("TROVEX_DEVICE_MAP", map.c_str(), 1);
        win32::ReloadDeviceMap();
    }
    // The tests open devices with FILE_FLAG_NO_BUFFERING; a mapped device enforces whole-sector
    // reads, as MappedImageReadsOnlyWholeSectors checks.
    HANDLE OpenDevice(const char* name) {
        return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr);
    }
    std::string folder_;
};

struct AlignCase {
    LONGLONG position;
    DWORD length;
    bool ok;
};

// Reads at each position; a refused read must leave the position where it was.
// With `pattern` the data is checked against MakePatternImage's bytes.
void CheckAlignment(HANDLE h, DWORD sector, const std::vector<AlignCase>& cases,
                    bool pattern = true) {
    // 12 KiB covers the longest read in any case, which is 8192 bytes.
    std::vector<char> buffer(3 * 4096);
    for (const AlignCase& c : cases) {
        LARGE_INTEGER to{}, at{};
        to.QuadPart = c.position;
        ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
        // Seeded with 77, so a refused read must set the count to 0.
        DWORD read = 77;
        BOOL result = ReadFile(h, buffer.data(), c.length, &read, nullptr);
        EXPECT_EQ(result != FALSE, c.ok)
            << "sector " << sector << " pos " << c.position << " len " << c.length;
        LARGE_INTEGER zero{};
        ASSERT_TRUE(SetFilePointerEx(h, zero, &at, FILE_CURRENT));
        if (c.ok) {
            EXPECT_EQ(read, c.length);
            EXPECT_EQ(at.QuadPart, c.position + c.length);
            if (pattern && c.length > 0) {
                // With the pattern, the first byte read is position / 512 mod 256, which shows
                // where the read started.
                EXPECT_EQ(static_cast<unsigned char>(buffer[0]), (c.position / 512) & 0xFF);
            }
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            EXPECT_EQ(read, 0u);
            EXPECT_EQ(at.QuadPart, c.position) << "the refused read moved the position";
        }
    }
}

TEST_F(DeviceMapTest, MappedImageReadsOnlyWholeSectors) {
    MakePatternImage(folder_ + "/disk512.img", 64 * 1024);
    MakePatternImage(folder_ + "/disk4k.img", 64 * 1024);
    // Drive 8 is written as "PhysicalDrive8", its SectorSize key as "PHYSICALDRIVE8", and it is
    // opened as "physicaldrive8"; all three must match. Drive 7 keeps the default of 512.
    UseMap("PHYSICALDRIVE7=" + folder_ +
           "/disk512.img\n"
           "PhysicalDrive8=" +
           folder_ +
           "/disk4k.img\n"
           "PHYSICALDRIVE8.SectorSize=4096\n");
    HANDLE d512 = OpenDevice("\\\\.\\PHYSICALDRIVE7");
    ASSERT_NE(d512, INVALID_HANDLE_VALUE) << GetLastError();
    // A read succeeds only when both the position and the length are multiples of 512: (0, 100),
    // (100, 512) and (0, 513) fail. A zero-length read succeeds.
    CheckAlignment(d512, 512,
                   {{0, 512, true},
                    {0, 100, false},
                    {100, 512, false},
                    {512, 1024, true},
                    {1024, 2048, true},
                    {4096, 4096, true},
                    {0, 513, false},
                    {0, 0, true}});
    CloseHandle(d512);

    HANDLE d4k = OpenDevice("\\\\.\\physicaldrive8");
    ASSERT_NE(d4k, INVALID_HANDLE_VALUE);
    // What a sector-size probe sees: 512, 1024 and 2048 fail, 4096 works.
    CheckAlignment(d4k, 4096,
                   {{0, 512, false},
                    {0, 1024, false},
                    {0, 2048, false},
                    {0, 4096, true},
                    {512, 4096, false},
                    {8192, 8192, true}});
    CloseHandle(d4k);

    // The same image opened by its path is a plain file: any length reads.
    HANDLE plain = CreateFileA((folder_ + "/disk4k.img").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    // Opened as a plain file, the image has no sector rule, so reads at odd positions and of odd
    // lengths succeed.
    CheckAlignment(plain, 1, {{100, 3, true}, {0, 513, true}});
    CloseHandle(plain);
}

// Simulated damage: reads stop at a bad sector with 23 and what came before it;
// a slow range delays, positioned reads and the kernel copy see the same.
TEST_F(DeviceMapTest, BadAndSlowSectorsOfAMappedImage) {
    // The image has 64 sectors of 512 bytes.
    MakePatternImage(folder_ + "/bad.img", 64 * 512);
    UseMap("PHYSICALDRIVE7=" + folder_ +
           "/bad.img\n"
           "PHYSICALDRIVE7.BadSectors=10-11, 20,junk,5-3,40-40\n"
           "PHYSICALDRIVE7.SlowSectors=30-31:150\n");
    HANDLE h = OpenDevice("\\\\.\\PHYSICALDRIVE7");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<unsigned char> buffer(16 * 512);
    struct Case {
        uint64_t sector;
        DWORD sectors;
        bool ok;
        DWORD got;
    };
    // A read that meets a bad sector returns the sectors before it. For example, {8, 4} gets
    // sectors 8 and 9 (1024 bytes), and {19, 2} gets only sector 19.
    for (const Case& c : std::vector<Case>{{0, 8, true, 8 * 512},
                                           {8, 4, false, 2 * 512},
                                           {10, 1, false, 0},
                                           {11, 2, false, 0},
                                           {12, 8, true, 8 * 512},
                                           {19, 2, false, 512},
                                           {21, 2, true, 2 * 512},
                                           {3, 3, true, 3 * 512},  // "5-3" is ignored
                                           {39, 2, false, 512},    // "40-40" is one sector
                                           {40, 1, false, 0},
                                           {41, 2, true, 2 * 512}}) {
        DWORD got = 99;
        SetLastError(0);
        BOOL ok = win32::ReadFileAt(h, c.sector * 512, buffer.data(), c.sectors * 512, &got);
        EXPECT_EQ(ok != FALSE, c.ok) << "sector " << c.sector;
        EXPECT_EQ(got, c.got) << "sector " << c.sector;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
        }
        if (got > 0) {
            EXPECT_EQ(buffer[0], c.sector & 0xFF);
        }
    }
    // ReadFile moves the position past what it read before the bad sector.
    LARGE_INTEGER to{}, at{};
    to.QuadPart = 8 * 512;
    ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
    DWORD got = 0;
    // ReadFile from sector 8 fails at sector 10 after 2 sectors and leaves the pointer at sector
    // 10, unlike the refused misaligned reads above.
    EXPECT_FALSE(ReadFile(h, buffer.data(), 4 * 512, &got, nullptr));
    EXPECT_EQ(got, 2u * 512);
    LARGE_INTEGER zero{};
    ASSERT_TRUE(SetFilePointerEx(h, zero, &at, FILE_CURRENT));
    EXPECT_EQ(at.QuadPart, 10 * 512);

    // Sectors 29–30 include slow sector 30; the 140 ms lower bound leaves a margin below the
    // configured 150.
    DWORD start = GetTickCount();
    EXPECT_TRUE(win32::ReadFileAt(h, 29 * 512, buffer.data(), 2 * 512, &got));
    EXPECT_GE(GetTickCount() - start, 140u);

    // A copy of the file's bytes ends at the bad sector with 23.
    std::string target = folder_ + "/copy.bin";
    HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    uint64_t copied = 0;
    // The copy from sector 0 stops at bad sector 10, so 10 × 512 bytes arrive before ERROR_CRC.
    EXPECT_FALSE(win32::CopyFileRange(h, 0, out, 16 * 512, &copied));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
    EXPECT_EQ(copied, 10u * 512);
    CloseHandle(out);
    CloseHandle(h);
}

TEST_F(DeviceMapTest, GeometryComesFromTheImageSizeAndSectorSize) {
    // 5 MiB + 700 bytes.
    const LONGLONG size = 5 * 1024 * 1024 + 700;  // a tail that is no whole sector
    MakePatternImage(folder_ + "/g.img", static_cast<size_t>(size));
    // Drive 3 uses the default 512 and drive 4 gets 2048 from its key. CdRom5 has no key but is
    // expected to answer with 2048.
    UseMap("PHYSICALDRIVE3=" + folder_ + "/g.img\nPHYSICALDRIVE4=" + folder_ +
           "/g.img\n"
           "PHYSICALDRIVE4.SectorSize=2048\nCdRom5=" +
           folder_ + "/g.img\n");
    struct Case {
        const char* name;
        DWORD sector;
    };
    for (const Case& c : {Case{"\\\\.\\PHYSICALDRIVE3", 512}, Case{"\\\\.\\PHYSICALDRIVE4", 2048},
                          Case{"\\\\.\\CdRom5", 2048}}) {
        HANDLE h = OpenDevice(c.name);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
        // The buffer is larger than DISK_GEOMETRY_EX and aligned; memcpy copies the fixed header
        // out.
        alignas(8) unsigned char buffer[1024] = {};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer,
                                    sizeof buffer, &returned, nullptr));
        DISK_GEOMETRY_EX ex;
        std::memcpy(&ex, buffer, sizeof ex);
        EXPECT_EQ(ex.Geometry.BytesPerSector, c.sector) << c.name;
        EXPECT_EQ(ex.DiskSize.QuadPart, size) << c.name;
        // The product counts whole sectors only, and the tail is dropped: 5242880 / 512 + 700 /
        // 512 = 10241 for 512-byte sectors, and 2560 for 2048. DiskSize still holds the full byte
        // size.
        ULONGLONG sectors = static_cast<ULONGLONG>(ex.Geometry.Cylinders.QuadPart) *
                            ex.Geometry.TracksPerCylinder * ex.Geometry.SectorsPerTrack;
        EXPECT_EQ(sectors, static_cast<ULONGLONG>(size) / c.sector) << c.name;

        DISK_GEOMETRY geometry{};
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                                    sizeof geometry, &returned, nullptr));
        EXPECT_EQ(returned, sizeof geometry);
        EXPECT_EQ(geometry.Cylinders.QuadPart, ex.Geometry.Cylinders.QuadPart);

        GET_LENGTH_INFORMATION length{};
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                                    sizeof length, &returned, nullptr));
        EXPECT_EQ(length.Length.QuadPart, size);

        // An output size of 10 is smaller than DISK_GEOMETRY, so the call fails with
        // ERROR_INSUFFICIENT_BUFFER.
        EXPECT_FALSE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, 10,
                                     &returned, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // A control code that the device does not answer fails with ERROR_INVALID_FUNCTION.
        EXPECT_FALSE(
            DeviceIoControl(h, 0x00074004, nullptr, 0, buffer, sizeof buffer, &returned, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
        CloseHandle(h);
    }
    // An image opened by its path answers with 512-byte sectors.
    HANDLE plain = CreateFileA((folder_ + "/g.img").c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    DISK_GEOMETRY geometry{};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(plain, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                                sizeof geometry, &returned, nullptr));
    EXPECT_EQ(geometry.BytesPerSector, 512u);
    // Here Cylinders alone equals the number of whole 512-byte sectors, 10241.
    EXPECT_EQ(geometry.Cylinders.QuadPart, size / 512);
    CloseHandle(plain);
}

TEST_F(DeviceMapTest, DevicesOpenReadOnlyAndUnknownNamesFail) {
    MakePatternImage(folder_ + "/r.img", 4096);
    UseMap("PHYSICALDRIVE9=" + folder_ + "/r.img\n");
    // Asking for write access is refused with ERROR_ACCESS_DENIED. An unmapped name gives
    // ERROR_FILE_NOT_FOUND. The //./ prefix is accepted as well as \\.\, and a read-only handle
    // refuses writes.
    EXPECT_EQ(CreateFileA("\\\\.\\PHYSICALDRIVE9", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenDevice("\\\\.\\PHYSICALDRIVE99"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE h = OpenDevice("//./PHYSICALDRIVE9");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    char sector[512] = {};
    EXPECT_FALSE(WriteFile(h, sector, sizeof sector, &written, nullptr));
    CloseHandle(h);
}

TEST_F(DeviceMapTest, MapReplacesAddsAndRemovesEntries) {
    MakePatternImage(folder_ + "/one.img", 4096);
    UseMap("PHYSICALDRIVE0=" + folder_ + "/one.img\n");
    win32::DeviceEntry entry;
    // LookUpDevice fills in the resolved path and whether the entry came from a map.
    ASSERT_TRUE(win32::LookUpDevice("\\\\.\\PHYSICALDRIVE0", &entry));
    EXPECT_EQ(entry.path, folder_ + "/one.img");
    EXPECT_TRUE(entry.mapped);

    // A relative path is resolved against the folder of the map file.
    UseMap("PHYSICALDRIVE6=one.img\n");  // relative to the map file
    ASSERT_TRUE(win32::LookUpDevice("\\\\.\\PHYSICALDRIVE6", &entry));
    EXPECT_EQ(entry.path, folder_ + "/one.img");

    UseMap("PHYSICALDRIVE0=\n");
    // With an empty value the name is not found. A null entry pointer is accepted when only
    // presence is asked.
    EXPECT_FALSE(win32::LookUpDevice("\\\\.\\PHYSICALDRIVE0", nullptr));

    // A drive letter is named with or without its root's separator, either way round.
    UseMap("C:=one.img\n");
    for (const char* name : {"\\\\.\\C:", "C:", "c:", "C:\\", "C:/", "\\\\.\\C:/"}) {
        entry = {};
        EXPECT_TRUE(win32::LookUpDevice(name, &entry)) << name;
        EXPECT_EQ(entry.path, folder_ + "/one.img") << name;
    }
    // Text after the root, doubled separators and mixed separators are all rejected.
    for (const char* name : {"C:x", "C:/x", "C://", "C:\\/"})
        EXPECT_FALSE(win32::LookUpDevice(name, nullptr)) << name;

    // Without a map the scan of the system stands; every entry names a device.
    ::unsetenv("TROVEX_DEVICE_MAP");
    win32::ReloadDeviceMap();
    for (const auto& e : win32::DeviceMap()) {
        EXPECT_EQ(e.path.rfind("/dev/", 0), 0u) << e.name;
        EXPECT_FALSE(e.mapped);
    }
}

class VolumeTest : public DeviceMapTest {};

// mkfs.fat on 1440 KiB is expected to give FAT12 ("FAT"), and -F 32 gives FAT32. The NTFS image is
// 16 MiB and has a non-ASCII label. Only S: is typed removable; the others are expected to be
// DRIVE_FIXED.
TEST_F(VolumeTest, LettersTypesAndLabelsOfMappedVolumes) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    REQUIRE_TOOL("mkntfs", "ntfs-3g");
    const std::string fat12 = folder_ + "/fat12.img", fat32 = folder_ + "/fat32.img",
                      ntfs = folder_ + "/ntfs.img";
    ASSERT_EQ(testsupport::RunShell("mkfs.fat -C -n SMALLVOL '" + fat12 + "' 1440 >/dev/null"), 0);
    ASSERT_EQ(testsupport::RunShell("mkfs.fat -F 32 -C -n BIGVOL '" + fat32 + "' 40000 >/dev/null"),
              0);
    ASSERT_EQ(
        testsupport::RunShell("truncate -s 16M '" + ntfs + "' && mkntfs -F -q -Q -L 'Tom Диск' '" +
                              ntfs + "' >/dev/null 2>&1"),
        0);
    UseMap("Q:=" + fat12 + "\nR:=" + fat32 + "\nS:=" + ntfs + "\nS:.Type=removable\n");

    char list[512];
    // The return value excludes the final NUL. Each root "X:\" plus its NUL takes 4 characters.
    DWORD n = GetLogicalDriveStringsA(sizeof list, list);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof list);
    std::vector<std::string> roots;
    for (const char* p = list; *p; p += std::strlen(p) + 1) roots.push_back(p);
    EXPECT_EQ(roots.size() * 4, n);  // "X:\" and a NUL each
    for (const char* root : {"Q:\\", "R:\\", "S:\\"})
        EXPECT_NE(std::find(roots.begin(), roots.end(), root), roots.end()) << root;
    // When the buffer is too small, the call returns the size needed including the final NUL,
    // which is n + 1.
    EXPECT_EQ(GetLogicalDriveStringsA(3, list), n + 1);

    struct Case {
        const char* root;
        UINT type;
        const char* label;
        const char* fileSystem;
    };
    // The S: case names its root without a backslash, and both calls accept it.
    for (const Case& c : {Case{"Q:\\", DRIVE_FIXED, "SMALLVOL", "FAT"},
                          Case{"R:\\", DRIVE_FIXED, "BIGVOL", "FAT32"},
                          Case{"S:", DRIVE_REMOVABLE, "Tom Диск", "NTFS"}}) {
        EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;
        char label[64], fs[16];
        DWORD serial = 0;
        ASSERT_TRUE(GetVolumeInformationA(c.root, label, sizeof label, &serial, nullptr, nullptr,
                                          fs, sizeof fs))
            << c.root;
        EXPECT_STREQ(label, c.label);
        EXPECT_STREQ(fs, c.fileSystem);
        EXPECT_NE(serial, 0u) << c.root;
    }
    // A letter that is not mapped has no root and no volume information.
    EXPECT_EQ(GetDriveTypeA("Y:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_FALSE(GetVolumeInformationA("Y:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));

    // A volume handle reads from the volume's own first sector; in a FAT32 boot sector the
    // file-system type string sits at 0x52.
    HANDLE volume = OpenDevice("\\\\.\\R:");
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    unsigned char boot[512];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(volume, boot, sizeof boot, &read, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(boot) + 0x52, 5), "FAT32");
    CloseHandle(volume);
}

// A root whose label entry was overwritten by bytes that merely carry the
// volume bit (as random bytes over its first sector do) keeps the boot
// sector's label; a label entry as written is read as before.
TEST_F(VolumeTest, AFatRootEntryThatOnlyCarriesTheVolumeBitIsNoLabel) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    const std::string image = folder_ + "/junk.img";
    ASSERT_EQ(
        testsupport::RunShell("mkfs.fat -F 32 -C -n BOOTVOL '" + image + "' 40000 >/dev/null"), 0);
    testsupport::Bytes bytes = testsupport::ReadBytes(image);
    // Reads n bytes at the given offset as a little-endian number.
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n; i-- > 0;) v = v << 8 | bytes[at + size_t(i)];
        return uint64_t(v);
    };
    // FAT32 boot sector fields: reserved sectors (14), FAT count (16), sectors per FAT (36), root
    // cluster (44) and sectors per cluster (13). The root directory's sector is reserved + FATs ×
    // FAT size + (root cluster − 2) × sectors per cluster. That is times 512 bytes per sector. The
    // assert confirms the label entry is there.
    const uint64_t root = (le(14, 2) + le(16, 1) * le(36, 4) + (le(44, 4) - 2) * le(13, 1)) * 512;
    ASSERT_EQ(std::string(reinterpret_cast<char*>(bytes.data() + root), 7), "BOOTVOL");
    struct Case {
        const char* what;
        std::string name;
        uint8_t attributes;
        uint8_t cluster;
        const char* label;
    };
    // Each case writes an 11-byte name, the attribute byte at offset 11 and a first-cluster byte
    // at 26. Only attributes of exactly 0x08, a name without control bytes and cluster 0 count as
    // a label; every other case falls back to BOOTVOL.
    const Case cases[] = {
        {"a label entry as written", "ROOTVOL    ", 0x08, 0, "ROOTVOL"},
        {"other bits beside the volume bit", "ROOTVOL    ", 0x3A, 0, "BOOTVOL"},
        {"a control byte in the name", std::string("ROOT\x01VOL   ", 11), 0x08, 0, "BOOTVOL"},
        {"a cluster", "ROOTVOL    ", 0x08, 9, "BOOTVOL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the untouched bytes, so changes never stack. UseMap runs again
        // after the rewrite so that the image is looked up afresh.
        testsupport::Bytes copy = bytes;
        std::memcpy(copy.data() + root, c.name.data(), 11);
        copy[root + 11] = c.attributes;
        copy[root + 26] = c.cluster;
        ASSERT_TRUE(testsupport::WriteBytes(image, copy));
        UseMap("Q:=" + image + "\n");
        char label[64];
        ASSERT_TRUE(GetVolumeInformationA("Q:\\", label, sizeof label, nullptr, nullptr, nullptr,
                                          nullptr, 0));
        EXPECT_STREQ(label, c.label);
    }
}

// A real loop device: a whole-disk image becomes a physical drive of /sys/block.
class LoopDeviceTest : public DeviceMapTest {
protected:
    void TearDown() override {
        // Detaches a loop device that a failed or skipped case left attached.
        if (!loop_.empty()) testsupport::RunShell("losetup -d " + loop_);
        DeviceMapTest::TearDown();
    }
    // Attaches the image; returns false when the kernel refuses (and says why).
    bool Attach(const std::string& image, const std::string& options, std::string* refusal) {
        std::string out = folder_ + "/losetup.out";
        int rc = testsupport::RunShell("losetup -f --show " + options + " '" + image + "' >'" +
                                       out + "' 2>&1");
        std::string text = testsupport::ReadText(out);
        if (rc != 0) {
            *refusal = text;
            return false;
        }
        loop_ = text.substr(0, text.find('\n'));
        return true;
    }
    std::string loop_;
};

// These messages mean the environment does not allow loop devices and lead to a skip; any other
// losetup failure fails the test.
bool KernelRefusal(const std::string& text) {
    for (const char* reason : {"Permission denied", "Operation not permitted", "No such device",
                               "No such file", "cannot find an unused loop device",
                               "failed to set up loop device", "Read-only file system"}) {
        if (text.find(reason) != std::string::npos) return true;
    }
    return false;
}

TEST_F(LoopDeviceTest, LoopDiskIsAPhysicalDriveWithKernelSectorRules) {
    REQUIRE_TOOL("losetup", "util-linux");
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    const std::string image = folder_ + "/loop.img";
    ASSERT_EQ(testsupport::RunShell("mkfs.fat -C -n LOOPVOL '" + image + "' 8192 >/dev/null"), 0);
    struct Case {
        const char* options;
        DWORD sector;
    };
    // Each case attaches the image with the default 512-byte sectors or with logical 4096-byte
    // sectors.
    for (const Case& c : {Case{"", 512}, Case{"--sector-size 4096", 4096}}) {
        std::string refusal;
        if (!Attach(image, c.options, &refusal)) {
            ASSERT_TRUE(KernelRefusal(refusal)) << "losetup failed for another reason: " << refusal;
            GTEST_SKIP() << "the kernel refuses loop devices here: " << refusal;
        }
        ::unsetenv("TROVEX_DEVICE_MAP");
        win32::ReloadDeviceMap();
        std::string physical, letter;
        for (const auto& e : win32::DeviceMap()) {
            if (e.path != loop_) continue;
            if (e.name.rfind("PHYSICALDRIVE", 0) == 0) physical = e.name;
            if (e.name.size() == 2) letter = e.name;
        }
        ASSERT_FALSE(physical.empty()) << loop_ << " is no physical drive";
        ASSERT_FALSE(letter.empty()) << loop_ << " carries FAT but got no letter";

        HANDLE h = OpenDevice(("\\\\.\\" + physical).c_str());
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        DISK_GEOMETRY geometry{};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                                    sizeof geometry, &returned, nullptr));
        EXPECT_EQ(geometry.BytesPerSector, c.sector);
        // The image is 8192 KiB, so Cylinders × sector size must equal 8 MiB.
        EXPECT_EQ(static_cast<ULONGLONG>(geometry.Cylinders.QuadPart) * c.sector, 8192ull * 1024);
        // The same rules as for a mapped image, now from the kernel's sector size.
        const LONGLONG s = c.sector;
        // (0, 512) succeeds only with 512-byte sectors, and s + 256 is never aligned. The pattern
        // check is off because the image holds FAT, not the pattern.
        CheckAlignment(h, c.sector,
                       {{0, 100, false},
                        {0, 512, c.sector == 512},
                        {0, static_cast<DWORD>(s), true},
                        {s, static_cast<DWORD>(2 * s), true},
                        {s + 256, static_cast<DWORD>(s), false}},
                       false);
        std::vector<char> buffer(4096);
        DWORD read = 0;
        LARGE_INTEGER zero{};
        // Rewinds to the start; 4096 is a whole number of sectors for both sizes. The FAT12/16
        // boot sector keeps its 11-byte space-padded label at 0x2B.
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
        ASSERT_TRUE(ReadFile(h, buffer.data(), 4096, &read, nullptr));
        EXPECT_EQ(read, 4096u);
        EXPECT_EQ(std::string(buffer.data() + 0x2B, 8), "LOOPVOL ");
        CloseHandle(h);

        char label[32];
        ASSERT_TRUE(GetVolumeInformationA((letter + "\\").c_str(), label, sizeof label, nullptr,
                                          nullptr, nullptr, nullptr, 0));
        EXPECT_STREQ(label, "LOOPVOL");
        // Detached inside the loop so the next case can attach again; clearing loop_ keeps
        // TearDown from detaching twice.
        testsupport::RunShell("losetup -d " + loop_);
        loop_.clear();
    }
}

}  // namespace
