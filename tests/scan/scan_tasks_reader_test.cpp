// The free-cluster reader: its cluster lists against the unallocated blocks
// that The Sleuth Kit's blkls lists, the clusters it exports, its start
// setting and its bad-sector handling.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "tests/support/core/zemta_fixture.h"
#include "tests/support/fat32_volume.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scan/task_pipeline.h"

using namespace ZEMTA;

namespace {

// Every cluster of a list, one by one (the fixture volumes are small).
std::vector<uint64_t> Expand(const CLUSTER_LIST& list) {
    std::vector<uint64_t> all;
    for (const ClusterRun& r : list.Runs())
        for (uint64_t i = 0; i < r.Count; ++i) all.push_back(r.First + i);
    return all;
}

// The unallocated block numbers blkls lists ("addr|alloc" lines).
std::set<uint64_t> Unallocated(const fixtures::Volume& v) {
    std::string cmd = "blkls -l -f " + v.fs + " -b " + std::to_string(v.sectorSize) + " -o " +
                      std::to_string(v.startSector) + " '" + fixtures::PathOf(v.image) +
                      "' 2>/dev/null";
    std::set<uint64_t> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        unsigned long long addr = 0;
        char flag = 0;
        if (std::sscanf(line, "%llu|%c", &addr, &flag) == 2 && flag == 'f') out.insert(addr);
    }
    pclose(p);
    return out;
}

class Reader : public scantaskstest::TaskTest {
protected:
    // A reader for the volume, built as the scan set-up builds it but run on
    // this thread.
    X_Drive_FreeClustersEnumerator* Make(scantaskstest::ScanWindow& w, const fixtures::Volume& v,
                                         const char* start = "0") {
        X_SOURCE s;
        // Partitions of a disk with other than 512-byte sectors are read as
        // partitions of a physical drive, which knows its sector size.
        if (v.sectorSize != 512 && !v.device.empty())
            xdrivetest::PhysicalSource(s, uint8_t(std::stoi(v.device.substr(13))), v.startSector);
        else
            xdrivetest::ImageSource(s, fixtures::PathOf(v.image), v.startSector);
        X_SourceSize size = X_Drive::QuerySourceSize(&s);
        EXPECT_NE(size.BytesPerCluster, 0u);
        return scantaskstest::BuildGraph<X_PARTITION_SEARCH>(w, s, size.BytesPerCluster, 0, start);
    }
    void SetUp() override {
        scantaskstest::TaskTest::SetUp();
        ASSERT_FALSE(fixtures::Dir().empty())
            << "TROVEX_FIXTURES is not set: the disk images are missing";
        std::vector<std::string> lines;
        for (const auto& line : testsupport::ReadLines(fixtures::DeviceMap()))
            if (line.find('=') != std::string::npos) lines.push_back(line);
        MapDevices(lines);
    }
};

TEST_F(Reader, FreeClusterListsMatchTheUnallocatedBlocks) {
    for (const char* name :
         {"fat12", "fat16", "fat32", "ntfs512", "ntfs4k", "disk_mbr/p2", "disk_4k/p1"}) {
        SCOPED_TRACE(name);
        auto v = fixtures::FindVolume(name);
        ASSERT_TRUE(v);
        std::set<uint64_t> blocks = Unallocated(*v);
        ASSERT_FALSE(blocks.empty()) << "blkls (package sleuthkit) gave nothing";
        scantaskstest::ScanWindow w;
        auto* reader = Make(w, *v);
        ASSERT_TRUE(reader->Prepare());
        const ClusterGeometry& g = reader->Geometry;
        std::vector<uint64_t> expected;
        if (g.IsFat()) {
            // blkls counts sectors on FAT: a cluster is free when its sectors are.
            for (uint64_t c = 2;; ++c) {
                uint64_t first = g.FirstSectorOfCluster(c);
                if (first + g.SectorsPerCluster() > g.TotalSectors()) break;
                bool free = true;
                for (uint32_t k = 0; k < g.SectorsPerCluster(); ++k)
                    free = free && blocks.count(first + k);
                if (free) expected.push_back(c);
            }
        } else {
            expected.assign(blocks.begin(), blocks.end());
        }
        EXPECT_EQ(Expand(reader->Clusters), expected);
        EXPECT_EQ(reader->ClusterTotal.load(), int64_t(expected.size()));
        reader->Finish();
        EXPECT_EQ(reader->Drive.FileSystem.load(), -1);
        EXPECT_TRUE(zemtatest::Errors().empty());
    }
}

// A sink that keeps the tag and the bytes of every buffer it imports.
class Keeper : public X_FinderTask {
public:
    bool Prepare() override { return WaitForSource(); }
    bool ProcessBuffer() override {
        tags.push_back(ImportTag);
        data.emplace_back(ImportBuffer, ImportBuffer + ImportSize);
        return true;
    }
    std::vector<uint64_t> tags;
    std::vector<std::vector<uint8_t>> data;
};

TEST_F(Reader, ExportsEachListedClusterWithItsBytesAndTag) {
    for (const char* name : {"fat12", "ntfs4k", "disk_mbr/p5"}) {
        SCOPED_TRACE(name);
        auto v = fixtures::FindVolume(name);
        ASSERT_TRUE(v);
        X_SOURCE s;
        xdrivetest::ImageSource(s, fixtures::PathOf(v->image), v->startSector);
        uint32_t cluster = X_Drive::QuerySourceSize(&s).BytesPerCluster;
        scantaskstest::ScanWindow w;
        auto* reader = scantaskstest::BuildGraph<Keeper>(w, s, cluster, 1, "90");
        w.Run();
        EXPECT_TRUE(w.errors.empty());
        auto* keeper = w.manager.GetTask<Keeper>(1);
        const ClusterGeometry& g = reader->Geometry;
        const std::vector<uint64_t> all = Expand(reader->Clusters);
        std::vector<uint64_t> expected(all.begin() + long(all.size() * 90 / 100), all.end());
        ASSERT_EQ(keeper->tags, expected);
        std::ifstream image(fixtures::PathOf(v->image), std::ios::binary);
        for (size_t i = 0; i < expected.size(); i += 37) {
            std::vector<uint8_t> bytes(cluster);
            image.seekg(std::streamoff(g.SectorPosition(g.FirstSectorOfCluster(expected[i]))));
            image.read(reinterpret_cast<char*>(bytes.data()), cluster);
            ASSERT_TRUE(image.good());
            EXPECT_EQ(keeper->data[i], bytes) << "cluster " << expected[i];
        }
        ASSERT_EQ(w.finished.size(), 2u);
    }
}

TEST_F(Reader, StartSetting) {
    auto v = fixtures::FindVolume("fat16");
    ASSERT_TRUE(v);
    size_t total;
    uint64_t sectors;
    std::vector<uint64_t> starts;  // the first sector of each listed cluster
    {
        scantaskstest::ScanWindow w;
        auto* r = Make(w, *v);
        ASSERT_TRUE(r->Prepare());
        total = r->Clusters.Total();
        sectors = r->Geometry.TotalSectors();
        for (uint64_t c : Expand(r->Clusters))
            starts.push_back(r->Geometry.FirstSectorOfCluster(c));
        ASSERT_GE(starts.size(), 2u);
        ASSERT_EQ(r->Geometry.SectorsPerCluster(), 2u);
        r->Finish();
    }
    const uint64_t firstSector = starts[0], secondSector = starts[1];
    // A start before the list or past its end is refused: the report, then
    // the line that names the setting (as written when the set-up gave its
    // text), and Prepare fails with the source closed. A start at the end
    // of the list reads nothing. A percentage is taken of the list, rounded
    // toward zero, and refused only when that place lies outside it. A start
    // sector begins with the listed cluster that holds it, or the first one
    // after it, and is refused only before the source or past its end. A
    // start taken past the beginning is said in one line.
    struct Case {
        std::string start;
        std::string written;  // the setting's text, as the set-up passes it
        int64_t next;
        std::string warning;     // "" when the start is taken
        std::string error = {};  // the report of a start that is refused
        uint64_t from = 0;       // the sector a start taken past the beginning reads from
    };
    const int64_t n = int64_t(total);
    const std::string key = "Settings.ini: Core.GenericScan.StartFrom=";
    const std::string last = "C" + std::to_string(sectors - 1);
    const std::string refused = "; the scan does not start.";
    const auto sector = [](uint64_t s) { return "C" + std::to_string(s); };
    const auto outOfList = [&](int64_t current) {
        return "Cluster index is out of bounds. Current = " + std::to_string(current) +
               ". Max = " + std::to_string(n) + " .";
    };
    const auto outOfSource = [&](int64_t current) {
        return "Start sector " + std::to_string(current) +
               " lies outside the source: the last sector a scan may start at is " +
               std::to_string(sectors - 1) + ".";
    };
    const Case cases[] = {
        {"0", "", 0, ""},
        {"50", "", n / 2, "", "", starts[size_t(n / 2)]},
        {"100", "", n, ""},
        {"101", "", n * 101 / 100, key + "101 is outside 0 to 100" + refused,
         outOfList(n * 101 / 100)},
        {"-1", "", -(n / 100), key + "-1 is outside 0 to 100" + refused, outOfList(-(n / 100))},
        // Sector 0 lies before the data area: the first free cluster.
        {"C0", "", 0, ""},
        {sector(firstSector), "", 0, "", "", firstSector},
        // Inside the first free cluster: it is read, from that sector on.
        {sector(firstSector + 1), "", 0, "", "", firstSector + 1},
        {sector(secondSector), "", 1, "", "", secondSector},
        // The source's last sector: read when the last free cluster holds it.
        {last, "", starts.back() + 2 >= sectors ? n - 1 : n, "", "", sectors - 1},
        {sector(sectors), "", int64_t(sectors),
         key + sector(sectors) + " is outside C0 to " + last + refused,
         outOfSource(int64_t(sectors))},
        {"C-1", "", -1, key + "C-1 is outside C0 to " + last + refused, outOfSource(-1)},
        {"C-1", " C-01x", -1, key + " C-01x is outside C0 to " + last + refused, outOfSource(-1)},
    };
    ASSERT_GE(n, 100) << "-1 % must lie before the list";
    const std::string says = ", as \"Start scan from\" on the Generic Scan page of Options says (";
    const std::string notBefore = "); nothing before that sector is searched.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + " " + c.written);
        scantaskstest::ScanWindow w;
        auto* r = Make(w, *v, c.start.c_str());
        r->StartText = c.written;
        const bool taken = c.warning.empty();
        EXPECT_EQ(r->Prepare(), taken);
        Application->ProcessMessages();
        EXPECT_EQ(w.continueByte.load(), 0);
        EXPECT_EQ(r->NextIndex.load(), c.next);
        if (!taken) {
            EXPECT_EQ(r->TakeWarnings(), std::vector{c.warning});
            EXPECT_EQ(w.errors, std::vector{c.error});
            EXPECT_FALSE(r->Drive.Handle.load()) << "the source is closed";
            continue;
        }
        const std::string of = " of " + std::to_string(sectors);
        std::vector<std::string> line;
        if (c.start == "100")
            line = {
                "The scan reads nothing: \"Start scan from\" on the Generic Scan page of "
                "Options starts it after the last of the " +
                std::to_string(n) + " clusters it reads (" + key + "100)."};
        else if (c.start == "50")
            line = {"The scan starts at sector " + std::to_string(c.from) + of + ", after " +
                    std::to_string(n / 2) + " of the " + std::to_string(n) +
                    " clusters it reads (50 %)" + says + key + "50" + notBefore};
        else if (c.start != "0" && c.start != "C0")
            line = {"The scan starts at sector " + std::to_string(c.from) + of + says + key +
                    c.start + notBefore};
        EXPECT_EQ(r->TakeWarnings(), line);
        EXPECT_TRUE(w.errors.empty());
        EXPECT_EQ(r->ProcessBuffer(), c.next < n);
        r->Finish();
    }
}

// Numbers below the volume's first cluster have no sectors of their own: a
// list that holds one ends the reading there on FAT (clusters from 2),
// while NTFS reads its cluster 0.
TEST_F(Reader, AClusterBelowTheFirstIsNotRead) {
    const struct {
        const char* volume;
        uint64_t cluster;
        bool read;
    } cases[] = {{"fat16", 1, false}, {"fat16", 2, true}, {"ntfs4k", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + " " + std::to_string(c.cluster));
        auto v = fixtures::FindVolume(c.volume);
        ASSERT_TRUE(v);
        scantaskstest::ScanWindow w;
        auto* r = Make(w, *v);
        ASSERT_TRUE(r->Prepare());
        r->Clusters.clear();
        r->Clusters.Append(c.cluster);
        EXPECT_EQ(r->ProcessBuffer(), c.read);
        if (c.read) EXPECT_EQ(r->ExportTag, c.cluster);
        r->Finish();
    }
}

// A whole disk without a file system is read cluster after cluster from the
// one that holds the start sector on, each buffer tagged with its index; the
// finders look at the first one from the start sector.
TEST_F(Reader, WholeDiskFromAStartSector) {
    const std::string path = folder + "/raw.img";
    testsupport::WriteBytes(path, xdrivetest::NumberedImage(400, 512));
    MapDevices({"PHYSICALDRIVE7=" + path});
    X_SOURCE s;
    xdrivetest::PhysicalSource(s, 7);
    uint32_t cluster = X_Drive::QuerySourceSize(&s).BytesPerCluster;
    ASSERT_EQ(cluster, 8192u);
    scantaskstest::ScanWindow w;
    // Clusters of 16 sectors: sector 40 lies in cluster 2, 48 starts cluster 3.
    auto* r = scantaskstest::BuildGraph<Keeper>(w, s, cluster, 0, "C40");
    ASSERT_TRUE(r->Prepare());
    EXPECT_EQ(r->ClusterTotal.load(), 400 / 16);
    EXPECT_EQ(r->FirstSector, 40u);
    for (uint32_t c = 2; c <= 3; ++c) {
        ASSERT_TRUE(r->ProcessBuffer());
        EXPECT_EQ(r->ExportTag, c);
        uint32_t first;
        std::memcpy(&first, r->ExportBuffer, 4);
        EXPECT_EQ(first, c * 16);
    }
    r->Finish();
}

// A disk need not end on a cluster: its last sectors are one more, partial
// cluster, read up to the end of the disk and never past it (any request
// there fails), the rest of its buffer zeros.
TEST_F(Reader, WholeDiskEndsWithItsPartialCluster) {
    const std::string path = folder + "/partial.img";
    testsupport::WriteBytes(path, xdrivetest::NumberedImage(403, 512));
    MapDevices({"PHYSICALDRIVE7=" + path});
    SetReadFaults({{"\\\\.\\PHYSICALDRIVE7", 403 * 512, 403 * 512 + 8192, ERROR_CRC}});
    X_SOURCE s;
    xdrivetest::PhysicalSource(s, 7);
    scantaskstest::ScanWindow w;
    auto* reader = scantaskstest::BuildGraph<Keeper>(w, s, 8192, 1, "0");
    w.Run();
    SetReadFaults({});
    EXPECT_TRUE(w.errors.empty());
    EXPECT_EQ(reader->ClusterTotal.load(), 26);
    EXPECT_EQ(reader->Outcome.State, ReadOutcome::ReachedEnd);
    auto* keeper = w.manager.GetTask<Keeper>(1);
    ASSERT_EQ(keeper->tags.size(), 26u);
    EXPECT_EQ(keeper->tags.back(), 25u);
    const std::vector<uint8_t>& last = keeper->data.back();
    ASSERT_EQ(last.size(), 8192u);
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t word;
        std::memcpy(&word, last.data() + k * 512, 4);
        EXPECT_EQ(word, k < 3 ? 400 + k : 0) << "sector " << k;
    }
}

// An unreadable sector is found by itself, whatever the cluster around it:
// without skipping the reading ends before its cluster, naming it; with
// skipping it reads as zeros and its run is one warning once a good sector
// follows. The drive reports nothing of its own.
TEST_F(Reader, BadSectorEndsTheReaderOrReadsAsZeros) {
    auto v = fixtures::FindVolume("fat16");
    ASSERT_TRUE(v);
    for (uint8_t skip : {0, 1}) {
        SCOPED_TRACE(int(skip));
        scantaskstest::ScanWindow w;
        auto* r = Make(w, *v);
        r->SkipOverBadSectors = skip;
        ASSERT_TRUE(r->Prepare());
        ASSERT_GE(r->Clusters.Total(), 3u);
        const ClusterGeometry& g = r->Geometry;
        const uint64_t cluster = Expand(r->Clusters)[1];
        // The last sector of the second cluster.
        const uint64_t bad = g.FirstSectorOfCluster(cluster) + g.SectorsPerCluster() - 1;
        const uint64_t at = g.SectorPosition(bad);
        SetReadFaults({{fixtures::PathOf(v->image), at, at + g.BytesPerSector(), ERROR_CRC}});
        EXPECT_TRUE(r->ProcessBuffer());
        EXPECT_EQ(r->ProcessBuffer(), skip == 1);
        if (skip) {
            const size_t last = size_t(g.SectorsPerCluster() - 1) * g.BytesPerSector();
            std::vector<uint8_t> zeros(g.BytesPerSector(), 0);
            EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), r->ExportBuffer + last));
            EXPECT_TRUE(r->TakeWarnings().empty()) << "the run may go on";
            EXPECT_TRUE(r->ProcessBuffer());
            EXPECT_EQ(r->TakeWarnings(),
                      std::vector<std::string>{
                          "Sector " + std::to_string(bad) +
                          " cannot be read (Data error (cyclic redundancy check)); the scan read "
                          "it as zeros and went on."});
            EXPECT_EQ(r->Outcome.SkippedRuns, 1u);
        } else {
            EXPECT_EQ(r->Outcome.State, ReadOutcome::Unreadable);
            EXPECT_EQ(r->Outcome.Sector, bad);
            EXPECT_EQ(r->Outcome.Index, 1);
            EXPECT_EQ(r->Outcome.Error, DWORD(ERROR_CRC));
            EXPECT_TRUE(r->TakeWarnings().empty());
        }
        EXPECT_TRUE(zemtatest::Errors().empty()) << zemtatest::Errors().front();
        SetReadFaults({});
        r->Finish();
    }
}

// The clusters to read are kept as runs, counted in 64 bits.
TEST(ClusterList, RunsJoinAdjacentClustersAndLocateIndexes) {
    CLUSTER_LIST list;
    for (uint64_t c : {2, 3, 4, 9, 10}) list.Append(c);
    list.AppendRun(11, 5);
    list.AppendRun(100, 3000000000ull);
    ASSERT_EQ(list.Runs().size(), 3u);
    EXPECT_EQ(list.Runs()[0].Count, 3u);
    EXPECT_EQ(list.Runs()[1].First, 9u);
    EXPECT_EQ(list.Runs()[1].Count, 7u);
    EXPECT_EQ(list.Total(), 3000000010ull);
    struct Case {
        uint64_t index;
        bool found;
        size_t run;
        uint64_t offset;
    } cases[] = {{0, true, 0, 0},
                 {3, true, 1, 0},
                 {9, true, 1, 6},
                 {10, true, 2, 0},
                 {2500000000ull, true, 2, 2499999990ull},
                 {3000000010ull, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        size_t run = 0;
        uint64_t offset = 0;
        ASSERT_EQ(list.Locate(c.index, run, offset), c.found);
        if (!c.found) continue;
        EXPECT_EQ(run, c.run);
        EXPECT_EQ(offset, c.offset);
    }
}

// A sink that keeps only the tags.
class TagSink : public X_FinderTask {
public:
    bool Prepare() override { return WaitForSource(); }
    bool ProcessBuffer() override {
        tags.push_back(ImportTag);
        return true;
    }
    std::vector<uint64_t> tags;
};

// A FAT32 copy larger than the pieces it is read in: the entries on both
// sides of the piece borders count, and the free clusters come out as runs,
// exported one cluster per buffer across the run borders.
class Lists : public scantaskstest::TaskTest {};

TEST_F(Lists, Fat32CopyReadInPiecesListsItsFreeClusters) {
    fattest::Fat32Volume v;
    v.SectorsPerFat = 3126;
    v.TotalSectors = fattest::Fat32Volume::kReserved + 2 * v.SectorsPerFat + 400000;
    const uint32_t last = uint32_t(v.Clusters()) + 1;
    const std::string path = folder + "/fat32.img";
    // Entries 196607 and 196608 lie on both sides of the first piece border.
    ASSERT_TRUE(v.Write(path, {2, 196606, 196607, 196608, 300000, last}));
    X_SOURCE s;
    xdrivetest::ImageSource(s, path);
    X_Drive drive;
    ASSERT_TRUE(drive.LoadDisk(&s, 0));
    ASSERT_EQ(drive.FileSystem.load(), 3);
    CLUSTER_LIST list;
    ASSERT_TRUE(X_Drive_FreeClustersEnumerator::BuildFatFreeList(drive, list));
    ASSERT_EQ(list.Runs().size(), 3u);
    const ClusterRun expected[] = {{3, 196603}, {196609, 103391}, {300001, last - 300001}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.Runs()[i].First, expected[i].First) << i;
        EXPECT_EQ(list.Runs()[i].Count, expected[i].Count) << i;
    }
    // Told to stop while it builds: no list.
    std::atomic<uint8_t> stop{1};
    EXPECT_FALSE(X_Drive_FreeClustersEnumerator::BuildFatFreeList(drive, list, &stop));
    EXPECT_EQ(list.Total(), 0u);
    drive.Close();
    EXPECT_TRUE(zemtatest::Errors().empty()) << zemtatest::Errors().front();

    scantaskstest::ScanWindow w;
    // Started at the sector of cluster 299996, one cluster a sector.
    const uint64_t start = fattest::Fat32Volume::kReserved + 2 * v.SectorsPerFat + 299996 - 2;
    auto* reader =
        scantaskstest::BuildGraph<TagSink>(w, s, 512, 1, ("C" + std::to_string(start)).c_str());
    w.Run();
    EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    EXPECT_EQ(reader->ClusterTotal.load(), 196603 + 103391 + int64_t(last - 300001));
    EXPECT_EQ(reader->Outcome.State, ReadOutcome::ReachedEnd);
    std::vector<uint64_t> tags = {299996, 299997, 299998, 299999};
    for (uint64_t c = 300001; c < last; ++c) tags.push_back(c);
    EXPECT_EQ(w.manager.GetTask<TagSink>(1)->tags, tags);
}

}  // namespace
