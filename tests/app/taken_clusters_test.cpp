// A deleted NTFS file whose clusters other files hold now, recovered as the
// user recovers it (ntfstaken: deleted files, then a volume written to after
// a remount). The Sleuth Kit's reading of the bitmap and of each file's runs
// (clusters.tsv) and its icat are the reference: every cluster in use fails
// the file and writes nothing; some keep it, equal to icat, with a line that
// says from which byte; none, a resident file and a live file are "OK.". The
// same under its folder, under "Lost files", and for a record that either
// engine's Advanced NTFS Scan finds; and a bitmap that cannot be read is
// said once and judges no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/engine_types.h"
#include "app/preview/player.h"
#include "app/tree_images.h"
#include "layout/le.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::FindChild;
using apptest::LogLines;

constexpr size_t kRecordSize = 1024;

const std::string kFailed =
    "Failed: its clusters belong to other files now, so its data was overwritten.";
const std::string kUnreadable =
    "The volume's bitmap ($Bitmap, MFT record 6) cannot be read, so deleted files are judged only "
    "by what the volume's other records claim: a cluster that a file holds now is not told where "
    "that file's record cannot be read, and a deleted file may hold its data.";

// The line of a deleted file whose every cluster a file written since claims.
std::string kFailedFor(const std::string& other) {
    return "Failed: its clusters were written again for " + other +
           " after it was deleted, so its data was overwritten.";
}

fixtures::Volume Taken() {
    const auto v = fixtures::FindVolume("ntfstaken", "taken.tsv");
    return v ? *v : fixtures::Volume{};
}

// The line of a clusters.tsv row: failed, kept with its numbers, or whole.
std::string LineEnd(const fixtures::DeletedClusters& d) {
    if (d.clusters != 0 && d.inUse == d.clusters) return kFailed;
    if (d.inUse == 0) return "OK.";
    return "Kept, but " + std::to_string(d.inUse) + " of its " + std::to_string(d.clusters) +
           " clusters belong to other files now, so from byte " + std::to_string(d.firstByte) +
           " on it may hold data that is not its own.";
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

// The record number of an fls inode ("64-128-2").
uint32_t RecordOfInode(const std::string& inode) { return uint32_t(std::stoul(inode)); }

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

class TakenClusters : public AppTest {
protected:
    void TearDown() override {
        if (Form1) {
            Form1->StopScanThread();
            Form1->StopMultithreadedScan();
        }
        AppTest::TearDown();
    }

    // Selects every row of the file list but the volume's own files and the
    // command rows, and recovers them into `target`.
    void RecoverAll(const fs::path& target) {
        for (TListItem* row : Form1->Files->Items->Rows())
            row->Selected = row->ImageIndex != IMG_COMMAND_ROW && row->Caption.str()[0] != '$';
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);
    }

    // Serves the window until the scan of either engine has ended.
    static void WaitForEngine(bool multithreaded) {
        if (!multithreaded) return WaitForScanThread();
        testsupport::HangGuard guard("a multithreaded scan", std::chrono::seconds(120));
        while (Form1->ScanRunning) {
            Sleep(10);
            Application->ProcessMessages();
        }
    }
};

// Every file of the volume, under its folder and under "Lost files", as the
// user recovers the whole root: each line as the bitmap gives it, the bytes
// as icat reads them, nothing of a failed file, and the summary.
TEST_F(TakenClusters, EachFilesLineAndBytesAreAsTheBitmapMarksItsClusters) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    const auto manifest = fixtures::Manifest(v.name);
    std::map<std::string, fixtures::DeletedClusters> judged;
    for (const auto& d : fixtures::ClustersInUse(v.name)) judged[d.path] = d;
    ListImage(fixtures::PathOf(v.image));
    const fs::path target = testsupport::FreshFolder("taken-all");
    RecoverAll(target);
    const auto lines = LogLines();

    enum class Kind { Failed, Kept, Whole };
    struct Row {
        const char* path;     // as fls gives it
        const char* written;  // where it lands under the target
        Kind kind;
    };
    const Row rows[] = {
        {"d/x.txt", "d/x.txt", Kind::Failed},
        {"d/a.bin", "d/a.bin", Kind::Failed},
        {"$OrphanFiles/l.bin", "_ Lost files _/l.bin", Kind::Failed},
        {"d/p.txt", "d/p.txt", Kind::Kept},
        {"d/y.bin", "d/y.bin", Kind::Whole},
        {"d/r.txt", "d/r.txt", Kind::Whole},  // resident: no cluster to judge
        {"new.bin", "new.bin", Kind::Whole},  // live: its clusters are its own
        {"late.bin", "late.bin", Kind::Whole},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const std::string name = fs::path(r.written).filename().string();
        const auto d = judged.find(r.path);
        const auto e = fixtures::Find(manifest, r.path);
        if (d != judged.end()) {
            // The Sleuth Kit reads the bitmap as the row says.
            const bool all = d->second.clusters != 0 && d->second.inUse == d->second.clusters;
            EXPECT_EQ(r.kind == Kind::Failed, all);
            EXPECT_EQ(r.kind == Kind::Kept, d->second.inUse != 0 && !all);
            EXPECT_EQ(EndOf(lines, name), LineEnd(d->second));
        } else {
            ASSERT_TRUE(e && !e->deleted);
            EXPECT_EQ(EndOf(lines, name), "OK.");
        }
        if (r.kind == Kind::Failed) {
            EXPECT_FALSE(fs::exists(target / r.written)) << "nothing of it is written";
            continue;
        }
        ASSERT_TRUE(e && e->Content());
        EXPECT_EQ(testsupport::TryReadBytes(target / r.written), e->Content());
    }
    EXPECT_EQ(EndOf(lines, "p.txt"),
              "Kept, but 16 of its 32 clusters belong to other files now, so from byte 65536 on "
              "it may hold data that is not its own.");
    EXPECT_EQ(lines.back(),
              "- recovered 5 file(s), 1 of them with unreadable parts, cut short or in clusters "
              "other files hold now, 3 failed");
}

// The preview says what Recover says: a file kept though other files hold
// some of its clusters is shown, with the recovery's words beside its name;
// one whose every cluster they hold is not shown, and the pane says why.
TEST_F(TakenClusters, ThePreviewSaysWhatRecoverSays) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    std::map<std::string, fixtures::DeletedClusters> judged;
    for (const auto& d : fixtures::ClustersInUse(v.name)) judged[d.path] = d;
    TTreeNode* image = ListImage(fixtures::PathOf(v.image));
    ASSERT_NE(image, nullptr);
    TTreeNode* d = FindChild(image, "d");
    ASSERT_NE(d, nullptr);
    Click(d);
    struct Case {
        const char* name;
        std::string caption;
        bool shown;
    };
    const Case cases[] = {
        {"p.txt", "p.txt: " + LineEnd(judged["d/p.txt"]), true},
        {"x.txt", "This file cannot be previewed: its data has been overwritten by another file.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TListItem* row = apptest::FindRow(Form1->Files, c.name);
        ASSERT_NE(row, nullptr);
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(), c.caption);
        EXPECT_EQ(Form1->sLabel2->Font->Color, kPreviewWarningColor);
        EXPECT_EQ(Form1->sLabel2->Hint.str(), c.caption) << "the pointer shows it whole";
        EXPECT_EQ(Form1->sRichEdit1->Visible, c.shown);
    }
}

// Record 6 no longer a FILE record: the bitmap cannot be read. One line says
// so, and every deleted file is judged by what the other records claim
// alone: the live files that hold the clusters the bitmap marked in use
// claim them, so the files fail or are kept as before, now saying whose.
TEST_F(TakenClusters, AnUnreadableBitmapIsSaidOnceAndTheRecordsJudgeAlone) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    // The test's own folder is the program's.
    const std::string image = testsupport::FreshFolder("taken-nobitmap-image") + "/nobitmap.img";
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v.image));
    const size_t at = RecordAt(bytes, 6);
    ASSERT_NE(at, 0u);
    std::memset(bytes.data() + at, 0, 4);
    testsupport::WriteBytes(image, bytes);
    ListImage(image);
    const fs::path target = testsupport::FreshFolder("taken-nobitmap");
    RecoverAll(target);
    const auto lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kUnreadable), 1)
        << ::testing::PrintToString(lines);
    const auto manifest = fixtures::Manifest(v.name);
    const struct {
        const char* path;
        const char* written;
        std::string end;
    } rows[] = {
        {"d/x.txt", "d/x.txt", kFailedFor("new.bin")},
        {"d/a.bin", "d/a.bin", kFailedFor("new.bin")},
        {"$OrphanFiles/l.bin", "_ Lost files _/l.bin", kFailedFor("new.bin")},
        {"d/p.txt", "d/p.txt",
         "Kept, but 16 of its 32 clusters were written again for late.bin after it was deleted, "
         "so from byte 65536 on it may hold data that is not its own."},
        {"d/y.bin", "d/y.bin", "OK."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(EndOf(lines, fs::path(r.written).filename().string()), r.end);
        const auto e = fixtures::Find(manifest, r.path);
        if (r.end.rfind("Failed", 0) == 0) {
            EXPECT_FALSE(fs::exists(target / r.written));
            continue;
        }
        ASSERT_TRUE(e && e->Content());
        EXPECT_EQ(testsupport::TryReadBytes(target / r.written), e->Content());
    }
    EXPECT_EQ(lines.back(),
              "- recovered 5 file(s), 1 of them with unreadable parts, cut short or in clusters "
              "other files hold now, 3 failed");
}

// p.txt with its initialised size cut to 65536 bytes: its second half,
// whose clusters late.bin holds, lies past it and is never read (the file
// holds zeros there), so it is whole, as icat reads the same record. Judged
// up to its allocated size, it would be kept with a line for bytes that
// are its own.
TEST_F(TakenClusters, ClustersPastTheInitialisedSizeAreNotJudged) {
    REQUIRE_TOOL("icat", "sleuthkit");
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    const auto p = fixtures::Find(fixtures::Manifest(v.name), "d/p.txt");
    ASSERT_TRUE(p && p->Content());
    const std::vector<uint8_t> own = *p->Content();
    ASSERT_EQ(own.size(), 131072u);
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v.image));
    const size_t record = RecordAt(bytes, RecordOfInode(p->inode));
    ASSERT_NE(record, 0u);
    const size_t data = AttributeAt(bytes, record, 0x80);
    ASSERT_NE(data, 0u);
    ASSERT_EQ(bytes[data + 8], 1) << "non-resident";
    ASSERT_LE((data + 0x38 - record) % 512 + 8, 510u) << "clear of a stride end";
    ASSERT_EQ(layout::Le64(bytes.data() + data + 0x38), 131072u);
    layout::PutLe64(bytes.data() + data + 0x38, 65536);
    const fs::path work = testsupport::FreshFolder("taken-initialised");
    const std::string image = (work / "initialised.img").string();
    testsupport::WriteBytes(image, bytes);
    std::vector<uint8_t> expected(own.begin(), own.begin() + 65536);
    expected.resize(131072, 0);
    ASSERT_EQ(testsupport::RunShell("icat -f ntfs '" + image + "' " + p->inode + " > '" +
                                    (work / "icat.bin").string() + "'"),
              0);
    ASSERT_EQ(testsupport::TryReadBytes(work / "icat.bin"), expected) << "icat reads zeros past it";

    TTreeNode* source = ListImage(image);
    ASSERT_NE(source, nullptr);
    TTreeNode* d = FindChild(source, "d");
    ASSERT_NE(d, nullptr);
    Click(d);
    for (TListItem* row : Form1->Files->Items->Rows()) row->Selected = row->Caption == "p.txt";
    const fs::path target = work / "out";
    vcl::DialogScript::PushFile(true, target.string().c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);
    EXPECT_EQ(EndOf(LogLines(), "p.txt"), "OK.");
    EXPECT_EQ(testsupport::TryReadBytes(target / "p.txt"), expected);
}

// Copies of the records of a.bin, p.txt and the live late.bin left in free
// clusters (those of the deleted y.bin), found by each engine's Advanced
// NTFS Scan and recovered from its results: a found record is judged as
// its listed one is, by its own flags.
class FoundRecords : public TakenClusters, public ::testing::WithParamInterface<bool> {
protected:
    std::string ExtraSettings() const override {
        return std::string("Core.GenericScan.UseNewMultithreadedEngine=") +
               (GetParam() ? "true" : "false") + "\n";
    }
};

TEST_P(FoundRecords, AreJudgedAsTheirListedRecords) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    const auto manifest = fixtures::Manifest(v.name);
    const auto y = fixtures::Find(manifest, "d/y.bin");
    ASSERT_TRUE(y);
    // y.bin's first cluster, as istat lists its runs.
    uint64_t free = 0;
    bool data = false;
    for (const std::string& line :
         testsupport::CommandLines("istat -f ntfs '" + fixtures::PathOf(v.image) + "' " +
                                   std::to_string(RecordOfInode(y->inode)))) {
        if (line.rfind("Type: ", 0) == 0) {
            data = line.rfind("Type: $DATA", 0) == 0;
            continue;
        }
        if (data && !free) free = std::stoull(line);
    }
    ASSERT_NE(free, 0u);
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v.image));
    size_t place = size_t(free) * 4096;
    for (const char* path : {"d/a.bin", "d/p.txt", "late.bin"}) {
        const auto e = fixtures::Find(manifest, path);
        ASSERT_TRUE(e);
        const size_t at = RecordAt(bytes, RecordOfInode(e->inode));
        ASSERT_NE(at, 0u) << path;
        std::memmove(bytes.data() + place, bytes.data() + at, kRecordSize);
        place += kRecordSize;
    }
    const std::string image =
        testsupport::FreshFolder(GetParam() ? "taken-found-mt" : "taken-found-st") + "/found.img";
    testsupport::WriteBytes(image, bytes);

    TTreeNode* source = ListImage(image);
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Advanced NTFS Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    WaitForEngine(GetParam());
    const fs::path target = testsupport::FreshFolder(GetParam() ? "taken-mt" : "taken-st");
    RecoverAll(target);
    WaitForEngine(GetParam());
    const auto lines = LogLines();
    std::map<std::string, fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) written[entry.path().filename().string()] = entry.path();
    std::map<std::string, fixtures::DeletedClusters> judged;
    for (const auto& d : fixtures::ClustersInUse(v.name)) judged[d.path] = d;
    EXPECT_EQ(EndOf(lines, "a.bin"), LineEnd(judged["d/a.bin"]));
    EXPECT_EQ(EndOf(lines, "a.bin"), kFailed);
    EXPECT_FALSE(written.count("a.bin"));
    EXPECT_EQ(EndOf(lines, "p.txt"), LineEnd(judged["d/p.txt"]));
    EXPECT_EQ(EndOf(lines, "late.bin"), "OK.");
    for (const char* path : {"d/p.txt", "late.bin"}) {
        SCOPED_TRACE(path);
        const std::string name = fs::path(path).filename().string();
        ASSERT_TRUE(written.count(name));
        EXPECT_EQ(testsupport::TryReadBytes(written[name]),
                  fixtures::Find(manifest, path)->Content());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FoundRecords, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& engine) {
                             return engine.param ? "Multithreaded" : "SingleThreaded";
                         });

}  // namespace
