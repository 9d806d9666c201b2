// NTFS clusters that two records claim, recovered as the user recovers them.
// The volumes were used after their deletions: ntfsrewritten (a.bin deleted
// on a full volume and y.bin written into its clusters and deleted too; h.bin,
// whose first half late.bin took), ntfsrefilled (one-cluster files thinned
// and pieces.bin written into the holes, then deleted), ntfsreused (late.bin
// written into a.txt's cluster and deleted) and ntfslisttaken (the attribute
// list of a deleted file in a cluster over.bin took). What The Sleuth Kit
// reads of every record's runs and times against the bitmap (claims.tsv) is
// the reference: a deleted file whose every cluster a file made after it
// wrote again fails and writes nothing, some keep it with a line that names
// that file and the bytes they cover, none leave it "OK." and equal to icat.
// The same for a record either engine's Advanced NTFS Scan finds, and in the
// preview. Two records whose order cannot be told are both kept with a line;
// a live file whose runs lead into another live file's clusters is kept with
// a line naming it; an attribute list in a taken cluster is told as
// overwritten, not damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/engine_types.h"
#include "app/preview/player.h"
#include "layout/le.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::FindChild;
using apptest::LogLines;

constexpr size_t kRecordSize = 1024;
constexpr uint64_t kCluster = 4096;

std::optional<fixtures::Volume> VolumeNamed(const std::string& name) {
    for (const char* index : {"taken.tsv", "special.tsv"})
        if (auto v = fixtures::FindVolume(name, index)) return v;
    return std::nullopt;
}

// Where a kind of cluster lies in a file of `size` bytes: from its first
// byte on, or between two.
std::string Where(const fixtures::ClaimedClusters::Span& s, uint64_t size) {
    if (s.last + 1 >= size)
        return "so from byte " + std::to_string(s.first) +
               " on it may hold data that is not its own.";
    return "so its bytes " + std::to_string(s.first) + " to " + std::to_string(s.last) +
           " may hold data that is not its own.";
}

std::string FailedFor(const std::string& other) {
    return "Failed: its clusters were written again for " + other +
           " after it was deleted, so its data was overwritten.";
}

// The end of the recovery's line of a deleted file as claims.tsv judges it.
std::string LineEnd(const fixtures::ClaimedClusters& c, uint64_t size) {
    const std::string of = " of its " + std::to_string(c.clusters) + " clusters ";
    if (c.Overwritten()) {
        if (!c.rewritten.clusters)
            return "Failed: its clusters belong to other files now, so its data was overwritten.";
        if (!c.inUse.clusters) return FailedFor(c.rewritten.by);
        return "Failed: its clusters belong to other files now or were written again for " +
               c.rewritten.by + " after it was deleted, so its data was overwritten.";
    }
    std::vector<std::string> parts;
    if (c.inUse.clusters)
        parts.push_back("Kept, but " + std::to_string(c.inUse.clusters) + of +
                        "belong to other files now, " + Where(c.inUse, size));
    if (c.rewritten.clusters)
        parts.push_back("Kept, but " + std::to_string(c.rewritten.clusters) + of +
                        "were written again for " + c.rewritten.by + " after it was deleted, " +
                        Where(c.rewritten, size));
    if (c.shared.clusters)
        parts.push_back("Kept, but " + std::to_string(c.shared.clusters) + of +
                        "are also claimed by " + c.shared.by +
                        ", and which of the two was written there last cannot be told, " +
                        Where(c.shared, size));
    std::string line;
    for (const std::string& p : parts) line += (line.empty() ? "" : " ") + p;
    return line.empty() ? "OK." : line;
}

// The end of the message line of the file of that name: what follows
// "<name> ... "; "" when no line names it.
std::string EndOf(const std::vector<std::string>& lines, const std::string& name) {
    const std::string mark = " " + name + " ... ";
    for (const std::string& line : lines)
        if (line.rfind("Extracting ", 0) == 0 && line.find(mark) != std::string::npos)
            return line.substr(line.find(mark) + mark.size());
    return "";
}

// Where a file of the listing lands under the target: its folders, and
// "_ Lost files _" for those fls lists under $OrphanFiles.
fs::path WrittenAt(const std::string& path) {
    const std::string orphans = "$OrphanFiles/";
    if (path.rfind(orphans, 0) == 0)
        return fs::path("_ Lost files _") / path.substr(orphans.size());
    return path;
}

// The byte of the image where the record that gives itself number n lies.
size_t RecordAt(const testsupport::Bytes& image, uint32_t n) {
    for (size_t at = 0; at + kRecordSize <= image.size(); at += kRecordSize)
        if (std::memcmp(image.data() + at, "FILE", 4) == 0 &&
            layout::Le32(image.data() + at + 0x2C) == n)
            return at;
    return 0;
}

// The byte of the image where the first attribute of `type` of the record
// at `record` begins; 0 when there is none.
size_t AttributeAt(const testsupport::Bytes& image, size_t record, uint32_t type) {
    size_t a = record + layout::Le16(image.data() + record + 0x14);
    while (a + 16 <= record + kRecordSize) {
        const uint32_t t = layout::Le32(image.data() + a),
                       length = layout::Le32(image.data() + a + 4);
        if (t == layout::kAttrEnd || length == 0) break;
        if (t == type) return a;
        a += length;
    }
    return 0;
}

// The byte of the image where the value of a resident attribute begins.
size_t ValueAt(const testsupport::Bytes& image, size_t attribute) {
    return attribute + layout::Le16(image.data() + attribute + 0x14);
}

// The first run of a non-resident attribute: where its cluster field lies
// in the image, its width, the cluster and the run's length.
struct FirstRun {
    size_t field = 0;
    unsigned width = 0;
    uint64_t lcn = 0, clusters = 0;
};

FirstRun FirstRunOf(const testsupport::Bytes& image, size_t attribute) {
    FirstRun r;
    const size_t pairs = attribute + layout::Le16(image.data() + attribute + 0x20);
    const uint8_t header = image[pairs];
    const unsigned lengthBytes = header & 0x0F;
    r.width = header >> 4;
    for (unsigned i = 0; i < lengthBytes; ++i)
        r.clusters |= uint64_t(image[pairs + 1 + i]) << (8 * i);
    r.field = pairs + 1 + lengthBytes;
    for (unsigned i = 0; i < r.width; ++i) r.lcn |= uint64_t(image[r.field + i]) << (8 * i);
    return r;
}

class ClaimedClusters : public AppTest {
protected:
    void TearDown() override {
        if (Form1) {
            Form1->StopScanThread();
            Form1->StopMultithreadedScan();
        }
        AppTest::TearDown();
    }
};

// Every deleted file of each volume, under its folder or under "Lost files",
// as the user recovers the whole root: its row is listed, its line says
// what claims.tsv tells, a file that failed leaves nothing and a kept or
// whole one holds what icat reads, and the summary counts the failed.
TEST_F(ClaimedClusters, EachDeletedFileIsJudgedByTheRecordsThatClaimItsClusters) {
    for (const char* name : {"ntfsrewritten", "ntfsrefilled", "ntfsreused"}) {
        SCOPED_TRACE(name);
        const auto v = VolumeNamed(name);
        ASSERT_TRUE(v) << "TROVEX_FIXTURES is not set: the disk images are missing";
        const auto claims = fixtures::ClaimsOf(v->name);
        ASSERT_FALSE(claims.empty());
        const auto manifest = fixtures::Manifest(v->name);
        Form1->sListView1->Items->Clear();
        ASSERT_NE(ListImage(fixtures::PathOf(v->image)), nullptr);
        const fs::path target = testsupport::FreshFolder(std::string("claims-") + name);
        RecoverAll(target);
        const auto lines = LogLines();
        size_t failed = 0, written = 0, claimed = 0;
        for (const auto& c : claims) {
            SCOPED_TRACE(c.path);
            const fs::path at = WrittenAt(c.path);
            const auto e = fixtures::Find(manifest, c.path);
            // An orphan's bytes icat read apart from the manifest.
            std::optional<std::vector<uint8_t>> icat = e ? e->Content() : std::nullopt;
            if (!icat)
                icat = testsupport::TryReadBytes(fixtures::PathOf(
                    "expected/" + v->name + "/data/" + std::to_string(c.record) + "-128-2.bin"));
            ASSERT_TRUE(icat);
            EXPECT_EQ(EndOf(lines, at.filename().string()), LineEnd(c, icat->size()));
            claimed += c.rewritten.clusters != 0;
            if (c.Overwritten()) {
                EXPECT_FALSE(fs::exists(target / at)) << "nothing of it is written";
                ++failed;
                continue;
            }
            EXPECT_EQ(testsupport::TryReadBytes(target / at), icat);
            ++written;
        }
        EXPECT_GE(claimed, 1u);
        EXPECT_NE(lines.back().find(", " + std::to_string(failed) + " failed"), std::string::npos)
            << lines.back();
        EXPECT_GE(written, 1u);
    }
}

// The file the issue saw: a.bin, whose clusters y.bin (made after it) took
// while the volume was full and let go again, fails and names y.bin;
// y.bin is whole; h.bin, whose first half late.bin holds, names the bytes
// that half covers; and each of the 48 holes pieces.bin wrote into fails.
TEST_F(ClaimedClusters, TheCasesAsTheUserMeetsThem) {
    const auto v = VolumeNamed("ntfsrewritten");
    ASSERT_TRUE(v);
    ListImage(fixtures::PathOf(v->image));
    const fs::path target = testsupport::FreshFolder("claims-rewritten");
    RecoverAll(target);
    const auto lines = LogLines();
    EXPECT_EQ(EndOf(lines, "a.bin"), FailedFor("y.bin"));
    EXPECT_EQ(EndOf(lines, "y.bin"), "OK.");
    EXPECT_EQ(EndOf(lines, "h.bin"),
              "Kept, but 16 of its 32 clusters belong to other files now, so its bytes 0 to "
              "65535 may hold data that is not its own.");
    EXPECT_FALSE(fs::exists(target / "a.bin"));
    const auto manifest = fixtures::Manifest(v->name);
    EXPECT_EQ(testsupport::TryReadBytes(target / "y.bin"),
              fixtures::Find(manifest, "y.bin")->Content());

    const auto refilled = VolumeNamed("ntfsrefilled");
    ASSERT_TRUE(refilled);
    Form1->sListView1->Items->Clear();
    ListImage(fixtures::PathOf(refilled->image));
    const fs::path holes = testsupport::FreshFolder("claims-refilled");
    RecoverAll(holes);
    const auto refilledLines = LogLines();
    size_t rewritten = 0;
    for (const std::string& line : refilledLines)
        rewritten += line.find(" ... " + FailedFor("pieces.bin")) != std::string::npos;
    EXPECT_EQ(rewritten, 48u);
    EXPECT_EQ(EndOf(refilledLines, "pieces.bin"), "OK.");
}

// The preview takes the recovery's words: a.bin is not shown, and says why;
// h.bin is shown with the line beside its name; y.bin is shown as it is.
TEST_F(ClaimedClusters, ThePreviewSaysWhatRecoverSays) {
    const auto v = VolumeNamed("ntfsrewritten");
    ASSERT_TRUE(v);
    ListImage(fixtures::PathOf(v->image));
    struct Case {
        const char* name;
        std::string caption;
        bool shown;
        TColor color;
    };
    const Case cases[] = {
        {"a.bin", "This file cannot be previewed: its data has been overwritten by another file.",
         false, kPreviewWarningColor},
        {"h.bin",
         "h.bin: Kept, but 16 of its 32 clusters belong to other files now, so its bytes 0 to "
         "65535 may hold data that is not its own.",
         true, kPreviewWarningColor},
        {"y.bin", "y.bin", true, kPreviewNormalColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TListItem* row = apptest::FindRow(Form1->Files, c.name);
        ASSERT_NE(row, nullptr);
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(), c.caption);
        EXPECT_EQ(Form1->sLabel2->Font->Color, c.color);
        EXPECT_EQ(Form1->sRichEdit1->Visible, c.shown);
    }
}

// Where the order of a.bin and y.bin cannot be told, neither is "OK.": each
// is kept, written as its runs lead, with a line that names the other. Their
// times made equal, or y.bin's creation time taken away.
TEST_F(ClaimedClusters, TwoFilesWhoseOrderCannotBeToldAreBothKept) {
    const auto v = VolumeNamed("ntfsrewritten");
    ASSERT_TRUE(v);
    const auto claims = fixtures::ClaimsOf(v->name);
    uint32_t a = 0, y = 0;
    for (const auto& c : claims) {
        if (c.path == "a.bin") a = c.record;
        if (c.path == "y.bin") y = c.record;
    }
    ASSERT_TRUE(a && y);
    const auto manifest = fixtures::Manifest(v->name);
    const auto yBytes = fixtures::Find(manifest, "y.bin")->Content();
    ASSERT_TRUE(yBytes);
    const testsupport::Bytes intact = testsupport::ReadBytes(fixtures::PathOf(v->image));
    const size_t aAt = RecordAt(intact, a), yAt = RecordAt(intact, y);
    ASSERT_TRUE(aAt && yAt);
    const size_t aTimes = ValueAt(intact, AttributeAt(intact, aAt, 0x10)),
                 yTimes = ValueAt(intact, AttributeAt(intact, yAt, 0x10)),
                 aName = ValueAt(intact, AttributeAt(intact, aAt, 0x30)),
                 yName = ValueAt(intact, AttributeAt(intact, yAt, 0x30));
    // The bytes changed lie clear of the stride ends that the update
    // sequence takes.
    ASSERT_LE((yTimes - yAt) % 512 + 0x20, 510u);
    ASSERT_LE((yName + 8 - yAt) % 512 + 8, 510u);
    const std::string shared =
        "Kept, but 10 of its 10 clusters are also claimed by %, and which of the two was written "
        "there last cannot be told, so from byte 0 on it may hold data that is not its own.";
    const auto sharedWith = [&](const std::string& other) {
        std::string s = shared;
        return s.replace(s.find('%'), 1, other);
    };
    struct Row {
        const char* what;
        void (*change)(testsupport::Bytes&, size_t aTimes, size_t yTimes, size_t aName,
                       size_t yName);
    };
    const Row rows[] = {
        {"the same times",
         [](testsupport::Bytes& b, size_t aT, size_t yT, size_t aN, size_t yN) {
             std::copy_n(b.begin() + long(aT), 0x20, b.begin() + long(yT));
             std::copy_n(b.begin() + long(aN) + 8, 8, b.begin() + long(yN) + 8);
         }},
        {"no creation time", [](testsupport::Bytes& b, size_t, size_t yT, size_t,
                                size_t) { std::fill_n(b.begin() + long(yT), 8, 0); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        testsupport::Bytes bytes = intact;
        r.change(bytes, aTimes, yTimes, aName, yName);
        const fs::path work = testsupport::FreshFolder(std::string("claims-order-") + r.what);
        testsupport::WriteBytes((work / "order.img").string(), bytes);
        Form1->sListView1->Items->Clear();
        ListImage((work / "order.img").string());
        const fs::path target = work / "out";
        RecoverAll(target);
        const auto lines = LogLines();
        EXPECT_EQ(EndOf(lines, "a.bin"), sharedWith("y.bin"));
        EXPECT_EQ(EndOf(lines, "y.bin"), sharedWith("a.bin"));
        // The clusters hold y.bin's bytes, which each is written as.
        EXPECT_EQ(testsupport::TryReadBytes(target / "a.bin"), yBytes);
        EXPECT_EQ(testsupport::TryReadBytes(target / "y.bin"), yBytes);
    }
}

// late.bin's run turned to lead into fill.bin's first clusters, as a
// damaged run would: each of the two live files is kept, written as its runs
// lead, with a line that names the other, from the byte where they meet.
TEST_F(ClaimedClusters, ALiveFilesRunIntoAnotherLiveFilesClustersIsTold) {
    const auto v = VolumeNamed("ntfsrewritten");
    ASSERT_TRUE(v);
    const auto manifest = fixtures::Manifest(v->name);
    const auto late = fixtures::Find(manifest, "late.bin"),
               fill = fixtures::Find(manifest, "fill.bin");
    ASSERT_TRUE(late && fill && !late->deleted && !fill->deleted && fill->Content());
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v->image));
    const size_t lateAt = RecordAt(bytes, uint32_t(std::stoul(late->inode))),
                 fillAt = RecordAt(bytes, uint32_t(std::stoul(fill->inode)));
    ASSERT_TRUE(lateAt && fillAt);
    const FirstRun lateRun = FirstRunOf(bytes, AttributeAt(bytes, lateAt, 0x80)),
                   fillRun = FirstRunOf(bytes, AttributeAt(bytes, fillAt, 0x80));
    ASSERT_EQ(lateRun.clusters, 16u) << "late.bin lies in one run";
    ASSERT_GE(fillRun.clusters, 16u);
    ASSERT_LT(fillRun.lcn, uint64_t(1) << (8 * lateRun.width - 1)) << "the field holds it";
    ASSERT_LT((lateRun.field - lateAt) % 512 + lateRun.width, 510u);
    for (unsigned i = 0; i < lateRun.width; ++i)
        bytes[lateRun.field + i] = uint8_t(fillRun.lcn >> (8 * i));
    const fs::path work = testsupport::FreshFolder("claims-crossed");
    testsupport::WriteBytes((work / "crossed.img").string(), bytes);
    ListImage((work / "crossed.img").string());
    const fs::path target = work / "out";
    RecoverAll(target);
    const auto lines = LogLines();
    EXPECT_EQ(EndOf(lines, "late.bin"),
              "Kept, but its data runs lead into clusters that fill.bin holds from byte 0 on, so "
              "from there it may hold data that is not its own.");
    EXPECT_EQ(EndOf(lines, "fill.bin"),
              "Kept, but its data runs lead into clusters that late.bin holds at its bytes 0 to "
              "65535, so those may hold data that is not its own.");
    const std::vector<uint8_t> fillBytes = *fill->Content();
    EXPECT_EQ(testsupport::TryReadBytes(target / "late.bin"),
              std::vector<uint8_t>(fillBytes.begin(), fillBytes.begin() + 65536));
    EXPECT_EQ(testsupport::TryReadBytes(target / "fill.bin"), fillBytes);
}

// target.bin's attribute list lies in a cluster over.bin holds now; its
// name went with the file, so it is listed by its record. The listing says
// that its list was overwritten, in place of reading over.bin's bytes as a
// damaged list, and the recovery writes its data, which its record holds
// and no other file claims.
TEST_F(ClaimedClusters, AnAttributeListInATakenClusterIsToldAsOverwritten) {
    const auto v = VolumeNamed("ntfslisttaken");
    ASSERT_TRUE(v);
    const auto claims = fixtures::ClaimsOf(v->name);
    ASSERT_EQ(claims.size(), 1u);
    const std::string record = std::to_string(claims[0].record);
    const std::string row = "[record " + record + "]";
    TTreeNode* source = ListImage(fixtures::PathOf(v->image));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(apptest::FindRow(Form1->Files, row), nullptr) << "it is listed by its record";
    const std::string overwritten = "MFT record " + record +
                                    ": its attribute list was overwritten after the file was "
                                    "deleted: 1 of the list's 1 clusters belong to other files "
                                    "now or were written again for them. The list is left out: "
                                    "what the record itself holds is read, and what the list "
                                    "would lead to in other records is not.";
    const std::string listedAs = "MFT record " + record +
                                 ": its attribute list was overwritten after the file was "
                                 "deleted. It is listed as \"" +
                                 row + "\", and its data is read as the record holds it.";
    std::vector<std::string> listed;
    for (const std::string& line : LogLines())
        if (line.rfind("MFT record", 0) == 0) listed.push_back(line);
    EXPECT_EQ(listed, (std::vector<std::string>{overwritten, listedAs}));
    const fs::path target = testsupport::FreshFolder("claims-list");
    RecoverAll(target);
    const auto lines = LogLines();
    EXPECT_EQ(EndOf(lines, row), "OK.");
    EXPECT_EQ(testsupport::TryReadBytes(target / row),
              testsupport::TryReadBytes(fixtures::PathOf("expected/" + v->name + "/target.bin")));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("MFT record"), std::string::npos) << "said once, when listed: " << line;
}

// Copies of the records of a.bin and y.bin left in free clusters (the second
// half of h.bin's), found by each engine's Advanced NTFS Scan and recovered
// from its results: each copy is judged as its listed record is.
class FoundClaims : public ClaimedClusters, public ::testing::WithParamInterface<bool> {
protected:
    std::string ExtraSettings() const override {
        return std::string("Core.GenericScan.UseNewMultithreadedEngine=") +
               (GetParam() ? "true" : "false") + "\n";
    }
};

TEST_P(FoundClaims, AreJudgedAsTheirListedRecords) {
    const auto v = VolumeNamed("ntfsrewritten");
    ASSERT_TRUE(v);
    uint32_t a = 0, y = 0, h = 0;
    for (const auto& c : fixtures::ClaimsOf(v->name)) {
        if (c.path == "a.bin") a = c.record;
        if (c.path == "y.bin") y = c.record;
        if (c.path == "h.bin") h = c.record;
    }
    ASSERT_TRUE(a && y && h);
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v->image));
    const size_t hAt = RecordAt(bytes, h);
    ASSERT_NE(hAt, 0u);
    const FirstRun hRun = FirstRunOf(bytes, AttributeAt(bytes, hAt, 0x80));
    ASSERT_EQ(hRun.clusters, 32u) << "h.bin lies in one run";
    size_t place = size_t(hRun.lcn + 16) * kCluster;
    for (uint32_t n : {a, y}) {
        const size_t at = RecordAt(bytes, n);
        ASSERT_NE(at, 0u);
        std::memmove(bytes.data() + place, bytes.data() + at, kRecordSize);
        place += kRecordSize;
    }
    const fs::path work =
        testsupport::FreshFolder(GetParam() ? "claims-found-mt" : "claims-found-st");
    testsupport::WriteBytes((work / "found.img").string(), bytes);
    TTreeNode* source = ListImage((work / "found.img").string());
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Advanced NTFS Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    WaitForEngine(GetParam());
    const fs::path target = work / "out";
    RecoverAll(target);
    WaitForEngine(GetParam());
    const auto lines = LogLines();
    EXPECT_EQ(EndOf(lines, "a.bin"), FailedFor("y.bin"));
    EXPECT_EQ(EndOf(lines, "y.bin"), "OK.");
    std::map<std::string, fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) written[entry.path().filename().string()] = entry.path();
    EXPECT_FALSE(written.count("a.bin"));
    ASSERT_TRUE(written.count("y.bin"));
    EXPECT_EQ(testsupport::TryReadBytes(written["y.bin"]),
              fixtures::Find(fixtures::Manifest(v->name), "y.bin")->Content());
}

INSTANTIATE_TEST_SUITE_P(Engines, FoundClaims, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& engine) {
                             return engine.param ? "Multithreaded" : "SingleThreaded";
                         });

}  // namespace
