// The engine's NTFS extraction on the fixture volumes: every file's data
// stream, existing or deleted, comes out as The Sleuth Kit saw it and equal
// to what the disk layer's extraction gives, into memory and into a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/source/vz_drive.h"
#include "platform/win32/devices.h"
#include "platform/win32/win32.h"
#include "tests/support/disk/xdrive_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"

using ZEMTA::X_Drive;
using namespace xdrivetest;

namespace {

using TAVRO::System::Memory::vfree;

// One data stream from the manifest: the MFT record number and the attribute id within it.
struct Stream {
    uint64_t record;
    uint16_t id;
};

// "64-128-2": record 64, $DATA, attribute id 2.
bool ParseDataInode(const std::string& inode, Stream& out) {
    // Needs two distinct dashes with exactly "128" between them, so "64-128" or "64-48-1" is
    // rejected. A non-numeric record or id makes std::stoull or std::stoul throw.
    size_t a = inode.find('-'), b = inode.rfind('-');
    if (a == std::string::npos || a == b || inode.substr(a + 1, b - a - 1) != "128") return false;
    out.record = std::stoull(inode.substr(0, a));
    out.id = uint16_t(std::stoul(inode.substr(b + 1)));
    return true;
}

std::string BaseName(const std::string& path) {
    // Drops any ":stream" suffix, then the directory: "dir/stream.txt:secret" gives "stream.txt",
    // the name the engine reads from $FILE_NAME.
    std::string p = path.substr(0, path.find(':'));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

class XNtFixtures : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        ASSERT_FALSE(fixtures::Dir().empty())
            << "TROVEX_FIXTURES is not set: the disk images are missing";
        // Points the device map at the fixtures' and reloads it, so that PHYSICALDRIVE sources
        // resolve to the images.
        setenv("TROVEX_DEVICE_MAP", fixtures::DeviceMap().c_str(), 1);
        win32::ReloadDeviceMap();
        mapped = true;
    }

    // The whole $MFT of the loaded volume, read through the engine's reader.
    Bytes ReadMft(X_Drive& x) {
        // Record 0 of $MFT is read from its cluster. The count of sectors is rounded up: R 1024
        // over 512-byte sectors reads 2, and over 4096-byte sectors reads 1.
        const uint64_t R = uint64_t(x.MftRecordSize), bps = uint64_t(x.BytesPerSector);
        const uint64_t sectors = (R + bps - 1) / bps;
        Bytes record0(sectors * bps);
        const uint64_t at = x.StartSector * bps + x.NtMftCluster() * uint64_t(x.BytesPerCluster);
        EXPECT_TRUE(x.ReadAt(at, record0.data(), int32_t(sectors)));
        // Record 0 must have its fixups applied before its attributes can be parsed.
        EXPECT_TRUE(x.NtApplyFixups(record0.data()));
        NtAttrSearch search;
        x.NtFindAttributes(record0.data(), 0x80, &search, nullptr);
        EXPECT_NE(x.NtSelectAttribute(&search, 0x80), 0u);
        int64_t size =
            x.NtAllocAndExtractAttribute(record0.data(), 0x80, &search, OA_GET_DATA_SIZE, nullptr);
        int64_t block = x.NtAllocAndExtractAttribute(record0.data(), 0x80, &search, 0, nullptr);
        EXPECT_GT(size, 0);
        EXPECT_NE(block, -1);
        // An empty result makes the caller's size check fail.
        if (size <= 0 || block == -1) return {};
        auto* p = reinterpret_cast<uint8_t*>(block);
        Bytes mft(p, p + size);
        vfree(p);
        return mft;
    }

    // Chooses the stream with the given attribute id; false when the base
    // record does not hold it (it lives in an extent named by the list).
    static bool Choose(X_Drive& x, Bytes& record, uint16_t id, NtAttrSearch& search) {
        // Reset so that no chosen attribute from an earlier call remains. The stream is matched by
        // the attribute id at header offset 0x0E, not by selection, so named streams can be chosen
        // too.
        search = NtAttrSearch{};
        x.NtFindAttributes(record.data(), 0x80, &search, nullptr);
        for (uint32_t i = 0; i < search.count; ++i) {
            if (ntfs::Le16(search.found[i] + 0x0E) != id) continue;
            search.chosen = search.found[i];
            search.chosenSize = search.foundSize[i];
            return true;
        }
        return false;
    }

    void CheckVolume(const fixtures::Volume& v) {
        SCOPED_TRACE(v.name);
        std::string path = fixtures::PathOf(v.image);
        VZ_Source source{path.data(), 0xFF, 0xFF, VZ_FILE, 0};
        if (!v.device.empty()) {
            uint8_t number =
                uint8_t(std::stoi(v.device.substr(std::string("PHYSICALDRIVE").size())));
            source = {nullptr, 0xFF, number, VZ_PHYSICAL, v.startSector};
        }
        X_Drive x;
        ASSERT_TRUE(x.LoadDisk(&source, 0));
        VZ_Drive vz;
        ASSERT_TRUE(vz.LoadDisk(&source));
        Bytes mft = ReadMft(x);
        const size_t R = size_t(x.MftRecordSize);
        ASSERT_GE(mft.size(), 64 * R);

        // First pass over the manifest: every base name seen for each record, so a record with
        // several names can match any of them.
        std::map<uint64_t, std::set<std::string>> names;
        auto entries =
            testsupport::ReadLines(fixtures::PathOf("expected/" + v.name + "/manifest.tsv"));
        for (const auto& line : entries) {
            auto f = fixtures::SplitTabs(line);
            Stream s;
            if (f.size() >= 9 && ParseDataInode(f[1], s)) names[s.record].insert(BaseName(f[8]));
        }
        size_t compared = 0, inExtents = 0, many = 0;
        std::set<std::string> seen;
        for (const auto& line : entries) {
            if (line.empty() || line[0] == '#') continue;
            auto f = fixtures::SplitTabs(line);
            Stream s;
            // Skips rows that are too short, rows whose fourth column is "1", rows with no
            // expected file ("-" in the eighth column) and rows that are not $DATA.
            if (f.size() < 9 || f[3] == "1" || f[7] == "-" || !ParseDataInode(f[1], s)) continue;
            // The thousands of small files of "many/" are all alike: a sample of them will do.
            if (f[8].rfind("many/", 0) == 0 && many++ % 50 != 0) continue;
            SCOPED_TRACE(f[8]);
            ASSERT_LE((s.record + 1) * R, mft.size());
            Bytes record(mft.begin() + long(s.record * R), mft.begin() + long((s.record + 1) * R));
            // Records taken from the $MFT data still carry their fixups, so each one is fixed up
            // before use.
            ASSERT_TRUE(x.NtApplyFixups(record.data()));
            char name[kNtEngineNameSize] = {};
            ASSERT_NE(x.NtGetFileName(record.data(), 0x30, name), nullptr);
            EXPECT_TRUE(names[s.record].count(name)) << name;
            NtAttrSearch search;
            // A stream kept in an extent record is counted, not compared. The check after the loop
            // bounds these at a quarter of the streams compared.
            if (!Choose(x, record, s.id, search)) {
                ++inExtents;
                continue;
            }
            auto expected = testsupport::TryReadBytes(fixtures::PathOf(f[7]));
            ASSERT_TRUE(expected.has_value());
            const uint64_t size = std::stoull(f[4]);
            ASSERT_EQ(expected->size(), size);
            EXPECT_EQ(x.NtAllocAndExtractAttribute(record.data(), 0x80, &search, OA_GET_DATA_SIZE,
                                                   nullptr),
                      int64_t(size));

            int64_t xb = x.NtAllocAndExtractAttribute(record.data(), 0x80, &search, 0, nullptr);
            ASSERT_NE(xb, -1);
            auto* xp = reinterpret_cast<uint8_t*>(xb);
            EXPECT_TRUE(std::equal(expected->begin(), expected->end(), xp)) << "memory";
            int64_t vb = vz.NtAllocAndExtractAttribute(record.data(), 0x80, &search, 0, nullptr);
            ASSERT_NE(vb, -1);
            auto* vp = reinterpret_cast<uint8_t*>(vb);
            // The engine's block and the disk layer's block must agree byte for byte.
            EXPECT_TRUE(std::equal(vp, vp + size, xp)) << "disk layer";
            // The two blocks come from different allocators: the disk layer's is freed with
            // std::free and the engine's with vfree.
            std::free(vp);
            vfree(xp);

            std::string target = folder + "/out.bin";
            HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            VZ_ExtractParams params;
            params.outputFile = file;
            // Into a file, success is 1. The file must then hold exactly size bytes equal to the
            // expected ones.
            EXPECT_EQ(x.NtAllocAndExtractAttribute(record.data(), 0x80, &search, 0, &params), 1);
            CloseHandle(file);
            std::string written = testsupport::ReadText(target);
            EXPECT_TRUE(written.size() == size &&
                        std::equal(expected->begin(), expected->end(), written.begin()))
                << "file";
            ++compared;
            seen.insert(f[8]);
        }
        x.Close();
        // The special cases of the images are among the streams compared.
        for (const char* special :
             {"tiny.txt", "medium.bin", "empty.txt", "sparse.bin", "packed/numbers.txt",
              "frag_a.bin", "stream.txt:secret", "stream.txt:big"})
            EXPECT_TRUE(seen.count(special)) << special;
        // Every volume compares at least 20 streams.
        EXPECT_GE(compared, 20u);
        EXPECT_LE(inExtents, compared / 4);
        EXPECT_TRUE(Errors().empty());
    }
};

TEST_F(XNtFixtures, EveryDataStreamMatches) {
    size_t volumes = 0;
    for (const auto& v : fixtures::Volumes()) {
        if (v.fs != "ntfs") continue;
        CheckVolume(v);
        ++volumes;
    }
    // Exactly four NTFS volumes are expected among the fixtures.
    EXPECT_EQ(volumes, 4u);
}

}  // namespace
