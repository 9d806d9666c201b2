// The contract of the disk engines, run on every fixture volume (as an image
// file, or as a partition of a disk mapped as a physical drive): each opens
// the volume with the file system and geometry it has, reads its sectors as
// they are in the image, lists what The Sleuth Kit's fls lists, recovers the
// bytes icat gives, and the engines agree with each other. What an engine
// cannot do is skipped by its capability, and says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/win32/devices.h"
#include "tests/contracts/disk_engines.h"
#include "tests/contracts/fls_reference.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"

namespace fixtures {
void PrintTo(const Volume& v, std::ostream* out) { *out << v.name; }
}  // namespace fixtures

namespace {

using contracts::Bytes;
using contracts::DiskEngine;
using contracts::EngineKind;
using contracts::Listed;

int32_t CodeOf(const std::string& fs) {
    if (fs == "fat12") return FS_FAT12;
    if (fs == "fat16") return FS_FAT16;
    if (fs == "fat32") return FS_FAT32;
    return fs == "ntfs" ? FS_NTFS : FS_NONE;
}

// The volume as a source: an image file, or a partition of a mapped disk.
struct Source {
    explicit Source(const fixtures::Volume& v) : path(fixtures::PathOf(v.image)) {
        if (v.device.empty()) {
            source = {path.data(), 0xFF, 0xFF, VZ_FILE, 0};
        } else {
            const auto number = std::stoi(v.device.substr(std::string("PHYSICALDRIVE").size()));
            source = {nullptr, 0xFF, static_cast<uint8_t>(number), VZ_PHYSICAL, v.startSector};
        }
    }
    std::string path;
    VZ_Source source{};
};

std::unique_ptr<DiskEngine> Open(const EngineKind& kind, const fixtures::Volume& v) {
    static const bool mapped = [] {
        setenv("TROVEX_DEVICE_MAP", fixtures::DeviceMap().c_str(), 1);
        win32::ReloadDeviceMap();
        return true;
    }();
    (void)mapped;
    auto engine = kind.make();
    Source s(v);
    EXPECT_TRUE(engine->Load(s.source)) << kind.name << " cannot open " << v.name;
    return engine;
}

// Every volume, with the special ones whose tree is not the common one.
std::vector<fixtures::Volume> Volumes() {
    auto volumes = fixtures::Volumes();
    for (auto& v : fixtures::Volumes("special.tsv")) volumes.push_back(v);
    return volumes;
}

// The tables below are made from the fixtures' index: without it they would
// run nothing.
TEST(DiskEngineFixtures, AreThere) {
    EXPECT_GE(Volumes().size(), 13u) << "TROVEX_FIXTURES=" << fixtures::Dir();
}

std::string NameOf(const fixtures::Volume& v) {
    std::string name = v.name;
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// Only every 50th of the thousands of small files alike in "many/".
bool Sampled(const std::string& path, size_t& many) {
    return path.rfind("many/", 0) != 0 || many++ % 50 == 0;
}

class DiskEngineContract : public testing::TestWithParam<std::tuple<EngineKind, fixtures::Volume>> {
protected:
    const EngineKind& Kind() const { return std::get<0>(GetParam()); }
    const fixtures::Volume& Volume() const { return std::get<1>(GetParam()); }
    bool Fat() const { return Volume().fs != "ntfs"; }
};

TEST_P(DiskEngineContract, OpensTheVolume) {
    auto engine = Open(Kind(), Volume());
    const contracts::Geometry g = engine->Geo();
    EXPECT_EQ(g.fileSystem, CodeOf(Volume().fs));
    EXPECT_EQ(g.bytesPerSector, static_cast<int32_t>(Volume().sectorSize));
    EXPECT_EQ(g.startSector, Volume().startSector);
    EXPECT_EQ(g.bytesPerCluster, g.bytesPerSector * g.sectorsPerCluster);
    EXPECT_EQ(engine->Errors(), std::vector<std::string>{});
}

TEST_P(DiskEngineContract, ReadsTheSectorsOfTheImage) {
    auto engine = Open(Kind(), Volume());
    const contracts::Geometry g = engine->Geo();
    ASSERT_GT(g.totalSectors, 2u);
    std::ifstream image(fixtures::PathOf(Volume().image), std::ios::binary);
    ASSERT_TRUE(image.good());
    const uint64_t bps = static_cast<uint64_t>(g.bytesPerSector);
    for (uint64_t sector : {uint64_t{0}, uint64_t{1}, g.totalSectors / 2, g.totalSectors - 1}) {
        const uint32_t count = sector + 1 < g.totalSectors ? 2 : 1;
        Bytes read(bps * count), expected(read.size());
        ASSERT_TRUE(engine->ReadSectors(sector, count, read.data())) << sector;
        image.seekg(static_cast<std::streamoff>(Volume().offset + sector * bps));
        image.read(reinterpret_cast<char*>(expected.data()),
                   static_cast<std::streamsize>(expected.size()));
        ASSERT_TRUE(image.good()) << "the image ends before sector " << sector;
        EXPECT_TRUE(read == expected) << "sector " << sector;
    }
}

TEST_P(DiskEngineContract, ListsWhatFlsLists) {
    auto engine = Open(Kind(), Volume());
    const std::vector<Listed> rows = engine->List();
    if (Fat() && !Kind().can.listsFat) {
        EXPECT_EQ(rows.size(), 0u) << "a capability the engine has: update its entry";
        GTEST_SKIP() << Kind().name << " lists no FAT volume";
    }
    ASSERT_FALSE(rows.empty());
    const auto diffs =
        Fat()
            ? contracts::CompareFat(rows, contracts::ReadFatReference(Volume().name))
            : contracts::CompareNtfs(rows, contracts::ReadNtfsReference(Volume().name), Kind().can);
    EXPECT_EQ(diffs, std::vector<std::string>{});
    EXPECT_EQ(engine->Errors(), std::vector<std::string>{});
}

TEST_P(DiskEngineContract, RecoversWhatIcatGives) {
    if (Fat() && !Kind().can.listsFat) GTEST_SKIP() << Kind().name << " recovers no FAT file";
    auto engine = Open(Kind(), Volume());
    const auto fat = Fat() ? contracts::ReadFatReference(Volume().name) : contracts::FatReference{};
    const auto ntfs =
        Fat() ? contracts::NtfsReference{} : contracts::ReadNtfsReference(Volume().name);
    size_t compared = 0, many = 0, unread = 0;
    for (const Listed& row : engine->List()) {
        // FAT: live files (a deleted file's clusters are a guess for either
        // side); NTFS: every record whose bytes icat saved.
        std::string content, path = row.path;
        if (Fat() && !row.folder && !row.deleted && fat.content.count(row.path))
            content = fat.content.at(row.path);
        if (!Fat() && !row.folder && ntfs.files.count(row.ref)) {
            const contracts::NtfsFile& file = ntfs.files.at(row.ref);
            content = file.content;
            if (!file.paths.empty()) path = *file.paths.begin();
        }
        if (content.empty() || row.size == 0 || !Sampled(path, many)) continue;
        if (row.dataInExtensions && !Kind().can.attributeLists) {
            ++unread;
            continue;
        }
        SCOPED_TRACE(row.path);
        const auto expected = testsupport::TryReadBytes(fixtures::PathOf(content));
        ASSERT_TRUE(expected.has_value());
        // What icat reads of such a file is another file's data.
        if (!Fat() && row.deleted && Kind().can.judgesDeletedClusters &&
            fixtures::WhollyHeldByOtherFiles(Volume().name, path, *expected)) {
            EXPECT_FALSE(engine->Recover(row).has_value());
            ++compared;
            continue;
        }
        const auto recovered = engine->Recover(row);
        ASSERT_TRUE(recovered.has_value());
        EXPECT_TRUE(*recovered == *expected);
        ++compared;
    }
    EXPECT_GE(compared, 12u);
    EXPECT_LE(unread, 2u);
    EXPECT_EQ(engine->Errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiskEngineContract,
                         testing::Combine(testing::ValuesIn(contracts::Engines()),
                                          testing::ValuesIn(Volumes())),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + "_" +
                                    NameOf(std::get<1>(test.param));
                         });

// The engines agree on what they both tell of a volume.
class EnginesAgree : public testing::TestWithParam<fixtures::Volume> {};

TEST_P(EnginesAgree, OnGeometryAndRecords) {
    const auto& engines = contracts::Engines();
    auto first = Open(engines.front(), GetParam());
    const auto firstRows = first->List();
    for (size_t i = 1; i < engines.size(); ++i) {
        SCOPED_TRACE(engines[i].name);
        auto other = Open(engines[i], GetParam());
        EXPECT_EQ(other->Geo(), first->Geo());
        if (GetParam().fs != "ntfs") continue;
        // NTFS records: both list them with the same mark and size.
        std::map<uint64_t, const Listed*> byRecord;
        for (const Listed& row : firstRows)
            if (!row.folder) byRecord[row.ref] = &row;
        size_t both = 0;
        for (const Listed& row : other->List()) {
            auto it = byRecord.find(row.ref);
            if (row.folder || row.dataInExtensions || it == byRecord.end()) continue;
            EXPECT_EQ(row.deleted, it->second->deleted) << row.path;
            EXPECT_EQ(row.size, it->second->size) << row.path;
            ++both;
        }
        EXPECT_GE(both, byRecord.size() - 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EnginesAgree, testing::ValuesIn(Volumes()),
                         [](const auto& test) { return NameOf(test.param); });

}  // namespace
