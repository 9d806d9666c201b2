// A deleted NTFS file whose clusters other files hold now, recovered as the
// user recovers it (ntfstaken: deleted files, then a volume written to after
// a remount). The Sleuth Kit's reading of the bitmap and of each file's runs
// (clusters.tsv) and its icat are the reference: every cluster in use fails
// the file and writes nothing; some keep it, equal to icat, with a line that
// says from which byte; none, a resident file and a live file are "OK.". The
// same under its folder, under "Lost files", and for a record that either
// engine's Advanced NTFS Scan finds. A bitmap that cannot be read judges
// no file: each deleted file is kept with words that say it was not
// checked, and every recovery, preview or scan's recovery that meets one
// says once, naming the volume, that the bitmap cannot be read. The
// preview's warning leaves the caption with the text it was set for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/dialog_forms.h"
#include "app/engine_types.h"
#include "app/preview/player.h"
#include "app/search_form.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "layout/le.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"
#include "tests/support/win32/device_map.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::FindChild;
using apptest::LogLines;

constexpr size_t kRecordSize = 1024;

const std::string kFailed =
    "Failed: its clusters belong to other files now, so its data was overwritten.";
const std::string kNotChecked =
    "Kept, but its volume's bitmap cannot be read, so it was checked only against the clusters "
    "that other records claim: it may hold the data of a file whose record cannot be read.";

// The line that says the bitmap of the volume `volume` names cannot be read.
std::string UnreadableBitmapLine(const std::string& volume) {
    return "The bitmap of the volume " + volume +
           " ($Bitmap, MFT record 6) cannot be read, so a cluster that a file holds now is told of "
           "its deleted files only where that file's record claims it: a deleted file may hold the "
           "data of a file whose record cannot be read.";
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return size_t(std::count(lines.begin(), lines.end(), line));
}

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

// Record 6 ($Bitmap) no longer a FILE record: the bitmap cannot be read.
bool UnmakeBitmapRecord(testsupport::Bytes& image) {
    const size_t at = RecordAt(image, 6);
    if (at == 0) return false;
    std::memset(image.data() + at, 0, 4);
    return true;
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

// The warning a preview gives its caption as the pointer's hint goes with
// that caption: whatever writes the caption next leaves no hint of the file
// shown before. A search hit's preview shows in the Search Results header,
// which a second search writes anew; "Enable Preview" and the Options
// dialog, switching the preview off, empty both captions.
TEST_F(TakenClusters, APreviewsWarningLeavesWithItsCaption) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    std::map<std::string, fixtures::DeletedClusters> judged;
    for (const auto& d : fixtures::ClustersInUse(v.name)) judged[d.path] = d;
    const std::string warning = "p.txt: " + LineEnd(judged["d/p.txt"]);
    TTreeNode* image = ListImage(fixtures::PathOf(v.image));
    ASSERT_NE(image, nullptr);
    TTreeNode* d = FindChild(image, "d");
    ASSERT_NE(d, nullptr);
    Click(d);
    auto find = [](const char* mask) {
        vcl::DialogScript::PushModal([mask](TCustomForm* form) {
            auto* dialog = static_cast<TForm4*>(form);
            dialog->sComboBox1->Text = mask;
            dialog->sButton1Click(dialog->sButton1);
            return static_cast<int>(mrOk);
        });
        Form1->ToolButton4Click(Form1->ToolButton4);
    };
    auto previewOff = [](bool options) {
        if (!options) {
            Form1->S1->Checked = false;
            Form1->S1Click(Form1->S1);
            return;
        }
        Form5->LoadSettingsToControls();
        Form5->sCheckBox6->Checked = false;
        Form5->SaveSettings();
    };
    struct Rewrite {
        const char* what;
        std::function<void()> run;
        std::string header;  // the Search Results header it leaves
        bool filesCaption;   // it writes the preview page's caption too
    };
    const Rewrite rewrites[] = {
        {"a second search", [&] { find("*.nothing-like-this"); },
         "Search for files with mask: *.nothing-like-this    (no files found) ", false},
        {"Enable Preview off", [&] { previewOff(false); }, "", true},
        {"the Options dialog's preview off", [&] { previewOff(true); }, "", true},
    };
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(r.what);
        Settings::WriteBool(Settings::Keys::PreviewEnable, true);
        Form1->S1->Checked = true;
        for (TListItem* row : Form1->Files->Items->Rows()) row->Selected = true;
        find("*");
        // p.txt shown in both panes, its warning on each caption.
        const std::pair<TListView*, TsLabel*> panes[] = {{Form1->sListView2, Form1->sLabel3},
                                                         {Form1->Files, Form1->sLabel2}};
        for (const auto& [list, label] : panes) {
            TListItem* hit = apptest::FindRow(list, "p.txt");
            ASSERT_NE(hit, nullptr);
            for (TListItem* row : list->Items->Rows()) row->Selected = row == hit;
            if (list == Form1->Files)
                Form1->FilesClick(Form1->Files);
            else
                Form1->sListView2Click(Form1->sListView2);
            ASSERT_EQ(label->Caption.str(), warning);
            ASSERT_TRUE(label->ShowHint);
        }
        r.run();
        EXPECT_EQ(Form1->sLabel3->Caption.str(), r.header);
        EXPECT_FALSE(Form1->sLabel3->ShowHint);
        EXPECT_EQ(Form1->sLabel3->Hint.str(), "");
        if (!r.filesCaption) continue;
        EXPECT_EQ(Form1->sLabel2->Caption.str(), "");
        EXPECT_FALSE(Form1->sLabel2->ShowHint);
        EXPECT_EQ(Form1->sLabel2->Hint.str(), "");
    }
}

// Record 6 no longer a FILE record: the bitmap cannot be read, and the
// claims of the volume's other records judge alone: the live files that
// hold the clusters the bitmap marked in use claim them. A click on a
// deleted file shows it with its line's words and says so once, naming the
// volume; a second click, with the line still in the list, does not say it
// again. Recover empties the list and says it once, after the line of the
// first file it concerns: x.txt, a.bin and l.bin fail for new.bin, p.txt is
// kept for late.bin, and every deleted file written says that it was not
// checked against the bitmap; the live and resident files are "OK."; the
// summary counts the files not checked. Each Recover says it again.
TEST_F(TakenClusters, AnUnreadableBitmapIsSaidInEachRecoveryAndPreviewThatMeetsIt) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    // The test's own folder is the program's.
    const std::string image = testsupport::FreshFolder("taken-nobitmap-image") + "/nobitmap.img";
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v.image));
    ASSERT_TRUE(UnmakeBitmapRecord(bytes));
    testsupport::WriteBytes(image, bytes);
    TTreeNode* volume = ListImage(image);
    ASSERT_NE(volume, nullptr);
    const std::string note = UnreadableBitmapLine(volume->Text.str());
    EXPECT_EQ(volume->Text.str(), "nobitmap.img");
    const std::string pKept =
        "Kept, but 16 of its 32 clusters were written again for late.bin after it was deleted, so "
        "from byte 65536 on it may hold data that is not its own. " +
        kNotChecked;

    TTreeNode* d = FindChild(volume, "d");
    ASSERT_NE(d, nullptr);
    Click(d);
    for (const auto& [name, caption] :
         {std::pair<std::string, std::string>{"p.txt", pKept}, {"y.bin", kNotChecked}}) {
        SCOPED_TRACE(name);
        TListItem* row = apptest::FindRow(Form1->Files, name.c_str());
        ASSERT_NE(row, nullptr);
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(), name + ": " + caption);
        EXPECT_EQ(Form1->sLabel2->Hint, Form1->sLabel2->Caption);
        EXPECT_EQ(Count(LogLines(), note), 1u) << ::testing::PrintToString(LogLines());
    }

    Click(volume);
    const auto manifest = fixtures::Manifest(v.name);
    const struct {
        const char* path;
        const char* written;
        std::string end;
    } rows[] = {
        {"d/x.txt", "d/x.txt", kFailedFor("new.bin")},
        {"d/a.bin", "d/a.bin", kFailedFor("new.bin")},
        {"$OrphanFiles/l.bin", "_ Lost files _/l.bin", kFailedFor("new.bin")},
        {"d/p.txt", "d/p.txt", pKept},
        {"d/y.bin", "d/y.bin", kNotChecked},
        {"d/r.txt", "d/r.txt", "OK."},
        {"new.bin", "new.bin", "OK."},
        {"late.bin", "late.bin", "OK."},
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first Recover" : "Recover again");
        const fs::path target = testsupport::FreshFolder(run == 0 ? "taken-nobitmap" : "again");
        RecoverAll(target);
        const auto lines = LogLines();
        ASSERT_EQ(Count(lines, note), 1u) << ::testing::PrintToString(lines);
        const size_t said = size_t(std::find(lines.begin(), lines.end(), note) - lines.begin());
        ASSERT_GT(said, 0u);
        EXPECT_TRUE(lines[said - 1].starts_with("Extracting ")) << lines[said - 1];
        for (const auto& r : rows) {
            SCOPED_TRACE(r.path);
            EXPECT_EQ(EndOf(lines, fs::path(r.written).filename().string()), r.end);
            if (r.end.starts_with("Failed")) {
                EXPECT_FALSE(fs::exists(target / r.written));
                continue;
            }
            const auto e = fixtures::Find(manifest, r.path);
            ASSERT_TRUE(e && e->Content());
            EXPECT_EQ(testsupport::TryReadBytes(target / r.written), e->Content());
        }
        EXPECT_EQ(lines.back(),
                  "- recovered 5 file(s), 1 of them with unreadable parts, cut short or in "
                  "clusters other files hold now, 2 of them not wholly checked for clusters other "
                  "files hold now, 3 failed");
    }
}

// The line names the volume as the drive tree shows it: a logical drive by
// its label and letter, without the blank its caption ends with; a search
// hit's volume also while the tree shows another drive.
TEST_F(TakenClusters, TheBitmapLineNamesALogicalDriveAsTheTreeShowsIt) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    testsupport::Bytes bytes = testsupport::ReadBytes(fixtures::PathOf(v.image));
    ASSERT_TRUE(UnmakeBitmapRecord(bytes));
    const fs::path image = program / "nobitmap.img", map = program / "devices.ini";
    testsupport::WriteBytes(image.string(), bytes);
    testsupport::WriteText(
        map, "[devices]\nX:=" + image.string() + "\nY:=" + fixtures::PathOf(v.image) + "\n");
    const testsupport::ScopedDeviceMap devices(map.string());
    ShowMainWindow();
    auto driveNode = [](const std::string& caption) -> TTreeNode* {
        for (TTreeNode* n = Form1->trDrives->Items->GetFirstNode(); n; n = n->GetNext())
            if (n->Text.str().starts_with(caption)) return n;
        return nullptr;
    };
    TTreeNode* drive = driveNode("NTFSTAKEN (X:)");
    ASSERT_NE(drive, nullptr);
    Click(drive);
    TTreeNode* d = FindChild(drive, "d");
    ASSERT_NE(d, nullptr);
    Click(d);
    const std::string note = UnreadableBitmapLine("NTFSTAKEN (X:)");
    TListItem* row = apptest::FindRow(Form1->Files, "x.txt");
    ASSERT_NE(row, nullptr);
    for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
    Form1->FilesClick(Form1->Files);
    EXPECT_EQ(Count(LogLines(), note), 1u) << ::testing::PrintToString(LogLines());

    // x.txt found by a search, previewed while the tree shows the other drive.
    vcl::DialogScript::PushModal([](TCustomForm* form) {
        auto* dialog = static_cast<TForm4*>(form);
        dialog->sComboBox1->Text = "x.txt";
        dialog->sButton1Click(dialog->sButton1);
        return static_cast<int>(mrOk);
    });
    Form1->ToolButton4Click(Form1->ToolButton4);
    TListItem* hit = apptest::FindRow(Form1->sListView2, "x.txt");
    ASSERT_NE(hit, nullptr);
    TTreeNode* other = driveNode("NTFSTAKEN (Y:)");
    ASSERT_NE(other, nullptr);
    Click(other);
    Form1->ClearLog1Click(nullptr);
    hit->Selected = true;
    Form1->sListView2Click(Form1->sListView2);
    EXPECT_EQ(Count(LogLines(), note), 1u) << ::testing::PrintToString(LogLines());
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
// its listed one is, by its own flags; with a bitmap that cannot be read,
// the deleted ones are judged by the other records' claims alone, each says
// so, and the recovery says why once.
struct FoundCase {
    bool multithreaded;
    bool bitmap;  // the volume's bitmap can be read
};

class FoundRecords : public TakenClusters, public ::testing::WithParamInterface<FoundCase> {
protected:
    std::string ExtraSettings() const override {
        return std::string("Core.GenericScan.UseNewMultithreadedEngine=") +
               (GetParam().multithreaded ? "true" : "false") + "\n";
    }
};

TEST_P(FoundRecords, AreJudgedAsTheirListedRecords) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const bool multithreaded = GetParam().multithreaded, bitmap = GetParam().bitmap;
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
    if (!bitmap) ASSERT_TRUE(UnmakeBitmapRecord(bytes));
    const std::string image =
        testsupport::FreshFolder(multithreaded ? "taken-found-mt" : "taken-found-st") +
        "/found.img";
    testsupport::WriteBytes(image, bytes);

    TTreeNode* source = ListImage(image);
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Advanced NTFS Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    WaitForEngine(multithreaded);
    const fs::path target = testsupport::FreshFolder(multithreaded ? "taken-mt" : "taken-st");
    RecoverAll(target);
    WaitForEngine(multithreaded);
    const auto lines = LogLines();
    std::map<std::string, fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) written[entry.path().filename().string()] = entry.path();
    std::map<std::string, fixtures::DeletedClusters> judged;
    for (const auto& d : fixtures::ClustersInUse(v.name)) judged[d.path] = d;
    EXPECT_EQ(EndOf(lines, "late.bin"), "OK.");
    EXPECT_EQ(Count(lines, UnreadableBitmapLine(source->Text.str())), bitmap ? 0u : 1u)
        << ::testing::PrintToString(lines);
    if (!bitmap) {
        // The claims judge alone: new.bin, live, holds a.bin's clusters, and
        // late.bin p.txt's second half.
        EXPECT_EQ(EndOf(lines, "a.bin"), kFailedFor("new.bin"));
        EXPECT_FALSE(written.count("a.bin"));
        EXPECT_EQ(EndOf(lines, "p.txt"),
                  "Kept, but 16 of its 32 clusters were written again for late.bin after it was "
                  "deleted, so from byte 65536 on it may hold data that is not its own. " +
                      kNotChecked);
        for (const char* path : {"d/p.txt", "late.bin"}) {
            SCOPED_TRACE(path);
            const std::string name = fs::path(path).filename().string();
            ASSERT_TRUE(written.count(name));
            EXPECT_EQ(testsupport::TryReadBytes(written[name]),
                      fixtures::Find(manifest, path)->Content());
        }
        return;
    }
    EXPECT_EQ(EndOf(lines, "a.bin"), LineEnd(judged["d/a.bin"]));
    EXPECT_EQ(EndOf(lines, "a.bin"), kFailed);
    EXPECT_FALSE(written.count("a.bin"));
    EXPECT_EQ(EndOf(lines, "p.txt"), LineEnd(judged["d/p.txt"]));
    for (const char* path : {"d/p.txt", "late.bin"}) {
        SCOPED_TRACE(path);
        const std::string name = fs::path(path).filename().string();
        ASSERT_TRUE(written.count(name));
        EXPECT_EQ(testsupport::TryReadBytes(written[name]),
                  fixtures::Find(manifest, path)->Content());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FoundRecords,
                         ::testing::Values(FoundCase{false, true}, FoundCase{true, true},
                                           FoundCase{false, false}, FoundCase{true, false}),
                         [](const ::testing::TestParamInfo<FoundCase>& c) {
                             return std::string(c.param.multithreaded ? "Multithreaded"
                                                                      : "SingleThreaded") +
                                    (c.param.bitmap ? "" : "WithoutBitmap");
                         });

}  // namespace
