// Recovery of selected rows into a chosen folder: the files written are
// byte for byte what The Sleuth Kit's icat reads, hostile names stay inside
// the folder, a full disk stops the walk, and Cancel leaves a clean state. A
// file kept with unreadable parts says so and counts as recovered.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/engine_types.h"
#include "app/node_records.h"
#include "app/preview/player.h"
#include "app/search_form.h"
#include "app/tree_images.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "platform/win32/devices.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/app/fat_table_image.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"
#include "tests/support/win32/device_map.h"
#include "tests/support/win32/launch_recorder.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::FatTableImage;
using apptest::LogLines;

constexpr const char* kStoppedLine =
    "Recovery stopped by the user before the end of the selection. Written so far:";

// A text as the preview's text view holds it: its lines, without the line
// breaks' carriage returns or a last line break.
std::string AsText(std::string text) {
    std::erase(text, '\r');
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}
std::string AsText(const std::vector<uint8_t>& bytes) {
    return AsText(std::string(bytes.begin(), bytes.end()));
}
std::string ShownText() { return AsText(Form1->sRichEdit1->Lines->GetText().str()); }

class Recovery : public AppTest {
protected:
    // Selects the named rows of the file list (all of them for an empty list),
    // leaving out the scans' caption rows and the NTFS system files.
    void Select(const std::set<std::string>& names) {
        for (TListItem* row : Form1->Files->Items->Rows()) {
            const std::string caption = row->Caption.str();
            const bool wanted = names.empty()
                                    ? row->ImageIndex != IMG_COMMAND_ROW && caption[0] != '$'
                                    : names.count(caption) > 0;
            row->Selected = wanted;
        }
    }

    void Recover(const fs::path& target) {
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);
    }

    void ExpectCleanState() {
        EXPECT_FALSE(Form1->Busy.Recovering);
        EXPECT_FALSE(Form1->ToolButton1->Down);
        EXPECT_EQ(Form1->EnumRunning, 0);
        EXPECT_EQ(Form1->SourceCache->WalkRunning, 0);
        EXPECT_EQ(Form1->WalkUi->Busy, 0);
        EXPECT_TRUE(Form1->sPanel8->Visible);
        EXPECT_EQ(Form1->sPanel8->Height, Form1->Height - 300);  // the height the window gives it
        EXPECT_EQ(Form1->Status.FileList, Form1->Files);
    }
};

// Every file of the manifest below the recovered folders, as icat read it.
class ImageRecovery : public Recovery, public ::testing::WithParamInterface<std::string> {};

TEST_P(ImageRecovery, TheTargetTreeHoldsWhatIcatReads) {
    const auto volume = fixtures::FindVolume(GetParam());
    ASSERT_TRUE(volume.has_value());
    const bool fat = volume->fs != "ntfs";
    ListImage(fixtures::PathOf(volume->image));
    Select({});
    // The folder of 3000 files and the hard links are left to the listing's test.
    for (const char* skipped : {"many", "links"})
        if (TListItem* row = apptest::FindRow(Form1->Files, skipped)) row->Selected = false;
    std::set<std::string> roots;
    for (TListItem* row : Form1->Files->Items->Rows())
        if (row->Selected)
            roots.insert(row->Caption.str()[0] == '?' ? "_" + row->Caption.str().substr(1)
                                                      : row->Caption.str());
    const fs::path target = testsupport::FreshFolder("recovered-" + GetParam());
    Recover(target);
    ExpectCleanState();

    int compared = 0;
    for (const auto& e : fixtures::Manifest(GetParam())) {
        if (!e.IsFile() || e.content.empty() || e.realloc) continue;
        const std::string top = e.path.substr(0, e.path.find('/'));
        if (!roots.count(top)) continue;
        if (fat && e.size == 0) continue;  // FAT lists no file without clusters
        if (e.deleted && fs::exists(target / e.path) == false) {
            ADD_FAILURE() << "deleted file missing: " << e.path;
            continue;
        }
        SCOPED_TRACE(e.path);
        ASSERT_TRUE(fs::exists(target / e.path));
        EXPECT_EQ(testsupport::ReadBytes(target / e.path), *e.Content());
        ++compared;
    }
    EXPECT_GT(compared, 10);
    const auto lines = LogLines();
    EXPECT_EQ(lines.front(), "Recovering files to \"" + target.string() + "\" ...");
    EXPECT_EQ(lines.back().rfind("- recovered ", 0), 0u) << lines.back();
    EXPECT_EQ(Form1->StatusText().str().rfind("Recovered ", 0), 0u);
    for (const auto& line : lines) EXPECT_EQ(line.find("Failed."), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Images, ImageRecovery, ::testing::Values("fat16", "fat32", "ntfs512"));

// A volume still in use, where deleted folders' records hold other files now
// (ntfsreused): the deleted files of those folders, which fls lists under
// $OrphanFiles, are written from "Lost files" as icat reads them when every
// row of the root is selected, and the summary counts them; but a.txt, whose
// cluster late.bin (written and deleted after it) took, as its claims.tsv
// says, fails and leaves nothing.
TEST_F(Recovery, DeletedFilesOfATakenFolderAreWrittenFromLostFiles) {
    const auto volume = fixtures::FindVolume("ntfsreused", "special.tsv");
    ASSERT_TRUE(volume.has_value());
    ListImage(fixtures::PathOf(volume->image));
    Select({});
    ASSERT_NE(apptest::FindRow(Form1->Files, "< Lost files >"), nullptr);
    const fs::path target = testsupport::FreshFolder("recovered-reused");
    Recover(target);
    ExpectCleanState();

    const std::string orphans = "$OrphanFiles/";
    std::set<std::string> rewritten;
    for (const auto& c : fixtures::ClaimsOf(volume->name))
        if (c.Overwritten()) rewritten.insert(c.path);
    ASSERT_EQ(rewritten, std::set<std::string>{"$OrphanFiles/a.txt"});
    std::set<fs::path> expected;
    for (const auto& l : fixtures::Fls(volume->name)) {
        const bool orphan = l.path.rfind(orphans, 0) == 0;
        if (l.type.back() != 'r' || (l.path[0] == '$' && !orphan) ||
            l.path.find("/OrphanFile-") != std::string::npos || rewritten.count(l.path))
            continue;
        const fs::path written =
            orphan ? "_ Lost files _/" + l.path.substr(orphans.size()) : l.path;
        SCOPED_TRACE(written.string());
        expected.insert(written);
        const auto icat = testsupport::TryReadBytes(
            fixtures::PathOf("expected/" + volume->name + "/data/" + l.inode + ".bin"));
        ASSERT_TRUE(icat);
        EXPECT_EQ(testsupport::TryReadBytes(target / written), icat);
    }
    EXPECT_EQ(expected.size(), 11u);
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), target));
    EXPECT_EQ(files, expected);
    const auto lines = LogLines();
    const std::string failed =
        "Extracting     a.txt ... Failed: its clusters were written again for late.bin after it "
        "was deleted, so its data was overwritten.";
    for (const auto& line : lines)
        if (line != failed) EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), failed), 1);
    EXPECT_EQ(lines.back(), "- recovered 11 file(s), 1 failed");
}

TEST_F(Recovery, NothingSelectedAsksForASelection) {
    ListImage(fixtures::PathOf("fat12.img"));
    Select({"no such row"});
    Recover(testsupport::FreshFolder("none"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Please select file(s) of folder(s) to recover");
    EXPECT_EQ(vcl::DialogScript::Pending(), 1u) << "no folder was asked for";
    EXPECT_FALSE(Form1->Busy.Recovering);
}

TEST_F(Recovery, ASecondJobIsRefusedWhileOneRuns) {
    ListImage(fixtures::PathOf("fat12.img"));
    Select({"readme.txt"});
    Form1->Busy.Loading = 1;
    Recover(testsupport::FreshFolder("refused"));
    EXPECT_EQ(vcl::DialogScript::Pending(), 1u);
    EXPECT_FALSE(Form1->Busy.Recovering);
    Form1->Busy.Loading = 0;
    vcl::DialogScript::Clear();

    bool searchRefused = false, saveRefused = false;
    vcl::PostToMainThread([&] {
        searchRefused = !Form1->TryBeginSearch();
        saveRefused = !Form1->TryBeginImageSave();
    });
    Recover(testsupport::FreshFolder("running"));
    EXPECT_TRUE(searchRefused);
    EXPECT_TRUE(saveRefused);
    ExpectCleanState();
}

// A small file system of its own for the target, mounted while the test runs.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        const std::string command = "mount -t tmpfs -o size=64k tmpfs '" + folder.string() + "'";
        mounted_ = std::system(command.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) std::system(("umount '" + folder_.string() + "'").c_str());
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(Recovery, AFullDiskStopsTheWalkAndOnlyTheFileThisCallMadeGoes) {
    ListImage(fixtures::PathOf("fat16.img"));
    Select({"big.bin", "readme.txt", "SHORT.TXT"});
    ASSERT_EQ(Form1->Files->Items->IndexOf(apptest::FindRow(Form1->Files, "big.bin")),
              Form1->Files->GetNextItem(nullptr, sdAll, TItemStates{isSelected})->Index);
    const fs::path target = fs::path(testsupport::FreshFolder("full")) / "disk";
    SmallDisk disk(target);
    ASSERT_TRUE(disk.Mounted()) << "a 64 KiB tmpfs for the target needs root (mount)";
    // A file of the same name was there before: it must stay as it was.
    testsupport::WriteText(target / "big.bin", "mine");
    Recover(target);
    ExpectCleanState();
    // What was written before the disk filled stays, under its own name; the
    // file that was there before is untouched.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(target))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"big.bin", "big (2).bin"}));
    EXPECT_EQ(testsupport::ReadBytes(target / "big.bin"),
              (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    const auto part = testsupport::ReadBytes(target / "big (2).bin");
    const auto whole = *fixtures::Find(fixtures::Manifest("fat16"), "big.bin")->Content();
    ASSERT_LT(part.size(), whole.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
    EXPECT_EQ(Form1->LastErrorCode, 112u);
    bool failedLine = false;
    const auto lines = LogLines();
    for (const auto& line : lines) {
        if (line.find("big (2).bin") != std::string::npos &&
            line.find("Failed.") != std::string::npos)
            failedLine = true;
        EXPECT_EQ(line.find("readme.txt"), std::string::npos) << "the walk went on: " << line;
    }
    EXPECT_TRUE(failedLine);
    EXPECT_EQ(lines.back(), "- recovered 0 file(s), 1 failed");
    EXPECT_EQ(Form1->StatusText(), "");
}

// Clicks a button from the window's message pump once an extraction reports
// progress, i.e. while a file is being written: at its first report, or at
// the first whose bar `when` accepts.
struct ClickWhileWriting {
    using When = std::function<bool(const TProgressBar& bar)>;
    explicit ClickWhileWriting(TControl* target, When at = nullptr) : button(target), when(at) {}
    TControl* button;
    When when;
    std::shared_ptr<bool> active = std::make_shared<bool>(true);
    std::shared_ptr<int> clicks = std::make_shared<int>(0);
    void Arm() { Post(button, when, active, clicks); }
    ~ClickWhileWriting() { *active = false; }
    static void Post(TControl* button, When when, std::shared_ptr<bool> active,
                     std::shared_ptr<int> clicks) {
        vcl::PostToMainThread([button, when, active, clicks] {
            if (!*active || Form1 == nullptr) return;
            if (Form1->StatusProgress.Idle == 0 && (!when || when(*Form1->StatusProgress.Bar))) {
                ++*clicks;
                button->Click();
                return;
            }
            Post(button, when, active, clicks);
        });
    }
};

TEST_F(Recovery, TheRecoverButtonCancelsARunningRecovery) {
    ListImage(fixtures::PathOf("fat16.img"));
    Select({"big.bin", "frag.bin", "readme.txt", "SHORT.TXT"});
    const fs::path target = testsupport::FreshFolder("cancelled");
    ClickWhileWriting again(Form1->ToolButton1);
    again.Arm();
    Recover(target);
    ExpectCleanState();
    EXPECT_EQ(*again.clicks, 1);
    // The running file is not written (a stopped copy is no recovered file),
    // nor counted as failed; the walk stops before the next row, and says so
    // before its count.
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(Form1->RecoveredCount, 0u);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "Extracting big.bin ... Not written: the recovery was stopped before any of it was "
              "written.");
    EXPECT_EQ(lines[2], kStoppedLine);
    EXPECT_EQ(lines[3], "- recovered 0 file(s), 1 not written because the recovery was stopped");
    EXPECT_EQ(Form1->StatusText(), "");
}

// Closing the window while a recovery walks is refused with a box that names
// what stops the walk (it has no Cancel button of its own); doing that stops
// it, and the log says so before the count of what was written.
TEST_F(Recovery, ACloseDuringARecoveryNamesWhatStopsIt) {
    ListImage(fixtures::PathOf("fat16.img"));
    Select({"readme.txt", "big.bin", "frag.bin", "SHORT.TXT"});
    const fs::path target = testsupport::FreshFolder("close-refused");
    size_t boxesBefore = 0;
    bool closeRefused = false;
    std::function<void()> attempt = [&] {
        vcl::PostToMainThread([&] {
            if (Form1->RecoveredCount == 0) return attempt();  // once a file is written
            boxesBefore = boxes.Count();
            Form1->Close();
            closeRefused = Form1->Visible;
            Form1->ToolButton1->Click();
        });
    };
    attempt();
    Recover(target);
    ExpectCleanState();
    EXPECT_TRUE(closeRefused);
    ASSERT_EQ(boxes.Count(), boxesBefore + 1);
    EXPECT_EQ(boxes.Calls().back().text,
              "The window cannot close while files are being recovered. Stop the recovery first "
              "(click \"Recover\" again, or press Ctrl+R), then close the window.");
    // Every file line before the stop, then the stop, then the count.
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    const size_t files = lines.size() - 3;
    EXPECT_LT(files, 4u) << "the walk went on to the end";
    for (size_t i = 1; i <= files; ++i)
        EXPECT_EQ(lines[i].rfind(" ... OK."), lines[i].size() - 8) << lines[i];
    EXPECT_EQ(lines[files + 1], kStoppedLine);
    EXPECT_EQ(lines[files + 2], "- recovered " + std::to_string(files) + " file(s)");
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(target), fs::directory_iterator())),
              files);
}

TEST_F(Recovery, ARecoverClickBeforeAnyFileStopsTheWalkSafely) {
    ListImage(fixtures::PathOf("fat16.img"));
    Select({"readme.txt", "SHORT.TXT"});
    // The second click comes before the first extraction: no cancel byte yet.
    vcl::PostToMainThread([] { Form1->ToolButton1->Click(); });
    Recover(testsupport::FreshFolder("early"));
    ExpectCleanState();
    EXPECT_LE(Form1->RecoveredCount, 1u);
}

TEST_F(Recovery, TheStatusBarCancelStopsOnlyTheRunningFile) {
    ListImage(fixtures::PathOf("fat16.img"));
    Select({"big.bin", "readme.txt"});
    const fs::path target = testsupport::FreshFolder("status-cancel");
    ClickWhileWriting cancel(Form1->StatusBarCancelButton);
    cancel.Arm();
    Recover(target);
    ExpectCleanState();
    EXPECT_EQ(*cancel.clicks, 1);
    // The stopped file is not written and goes (this call made it); the walk
    // goes on.
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "Extracting big.bin ... Not written: the recovery was stopped before any of it was "
              "written.");
    EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, LOG_WARNING);
    EXPECT_EQ(lines[2], "Extracting readme.txt ... OK.");
    EXPECT_EQ(lines[3], "- recovered 1 file(s), 1 not written because the recovery was stopped");
    EXPECT_FALSE(fs::exists(target / "big.bin"));
    EXPECT_EQ(testsupport::ReadBytes(target / "readme.txt"),
              *fixtures::Find(fixtures::Manifest("fat16"), "readme.txt")->Content());
}

// A disk with bad sectors: a file whole but for one unreadable sector is
// kept, its line says how many bytes are zeros and where the first one lies,
// and it counts as recovered (with unreadable parts), not as failed.
class BadSectorRecovery : public Recovery {
protected:
    std::string ExtraSettings() const override { return "UI.HidePhysicalDrives=false\n"; }
};

TEST_F(BadSectorRecovery, AFileWithAnUnreadableSectorIsKeptWithTrueNumbers) {
    uint64_t start = 0;
    for (const auto& line : fixtures::Mmls("disk_mbr"))
        if (line.type == 0x06) start = line.start;
    ASSERT_NE(start, 0u);
    const auto big = fixtures::Find(fixtures::Manifest("disk_mbr/p1"), "big.bin");
    ASSERT_TRUE(big);
    const std::vector<uint8_t> want = *big->Content();
    const std::vector<uint8_t> disk = testsupport::ReadBytes(fixtures::PathOf("disk_mbr.img"));
    const auto at =
        std::search(disk.begin() + long(start * 512), disk.end(), want.begin(), want.begin() + 512);
    ASSERT_NE(at, disk.end());
    // The file's third sector cannot be read.
    const uint64_t bad = uint64_t(at - disk.begin()) / 512 + 2;
    const fs::path map = program / "devices.ini";
    testsupport::WriteText(map, "[devices]\nPHYSICALDRIVE0=" + fixtures::PathOf("disk_mbr.img") +
                                    "\nPHYSICALDRIVE0.BadSectors=" + std::to_string(bad) + "\n");
    const testsupport::ScopedDeviceMap devices(map.string());

    ShowMainWindow();
    TTreeNode* drive = apptest::FindChild(Form1->ItemManager->PhysicalGroup, "Hard Drive 1");
    ASSERT_NE(drive, nullptr);
    Click(drive);
    TTreeNode* partition = nullptr;
    for (int i = 0; i < drive->Count; ++i)
        if (const TreeNodeData* r = NodeRecord(drive->Item[i]); r && r->Source.StartSector == start)
            partition = drive->Item[i];
    ASSERT_NE(partition, nullptr);
    Click(partition);
    Select({"big.bin", "readme.txt"});
    const fs::path target = testsupport::FreshFolder("bad-sector");
    Recover(target);
    ExpectCleanState();

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Extracting big.bin ... Kept with unreadable parts: 512 bytes of its " +
                            std::to_string(want.size()) +
                            " bytes could not be read and are written as zeros, the first at "
                            "byte 1024.");
    EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, LOG_WARNING);
    EXPECT_EQ(lines[2], "Extracting readme.txt ... OK.");
    EXPECT_EQ(lines[3], "- recovered 2 file(s), 1 of them with unreadable parts or cut short");
    EXPECT_EQ(Form1->StatusText(), "Recovered 2 file(s)");
    EXPECT_EQ(Form1->RecoveredCount, 2u);
    // The file as it was, with zeros where the sector could not be read.
    std::vector<uint8_t> expected = want;
    std::fill(expected.begin() + 1024, expected.begin() + 1536, 0);
    EXPECT_EQ(testsupport::ReadBytes(target / "big.bin"), expected);
}

// A deleted file is taken as the free clusters from its first on. Where a
// file written since holds clusters among them, they are passed over, and
// the file is kept with a line that says how many were passed over and from
// which byte on it may hold data that is not its own; the summary counts it
// among the files that are not whole. One in use after its last cluster
// changes nothing of it.
TEST_F(Recovery, ADeletedFilePiecedAroundClustersInUseSaysSo) {
    const auto gone = fixtures::Find(fixtures::Manifest("fat16"), "_one.txt");
    ASSERT_TRUE(gone && gone->deleted);
    const std::vector<uint8_t> content = *gone->Content();
    const std::vector<uint8_t> intact = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    const auto le16 = [&](size_t at) { return uint32_t(intact[at] | intact[at + 1] << 8); };
    const uint64_t bps = le16(11), spc = intact[13], bpc = bps * spc, reserved = le16(14);
    const uint64_t fats = intact[16], spf = le16(22);
    const uint64_t data = reserved + fats * spf + (le16(17) * 32 + bps - 1) / bps;
    const auto at =
        std::search(intact.begin(), intact.end(), content.begin(), content.begin() + 64);
    ASSERT_NE(at, intact.end());
    const uint64_t first = uint64_t(at - intact.begin()) / bps;
    const uint64_t cluster0 = (first - data) / spc + 2;
    ASSERT_EQ(content.size(), 3 * bpc + 17) << "four clusters, the last holding 17 bytes";
    struct Case {
        const char* what;
        std::vector<uint64_t> inUse;  // clusters after its first, counted from it
        std::string end;
        std::string summary;
    } cases[] = {
        {"one cluster",
         {1},
         "Kept, but pieced together around 1 cluster(s) in use by other files: from byte 1024 on "
         "it may hold data that is not its own.",
         "- recovered 1 file(s), 1 of them with unreadable parts, cut short or pieced around "
         "clusters in use"},
        {"three clusters in a row",
         {1, 2, 3},
         "Kept, but pieced together around 3 cluster(s) in use by other files: from byte 1024 on "
         "it may hold data that is not its own.",
         "- recovered 1 file(s), 1 of them with unreadable parts, cut short or pieced around "
         "clusters in use"},
        {"after its end", {4}, "OK.", "- recovered 1 file(s)"},
    };
    ASSERT_EQ(bpc, 1024u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = intact;
        for (uint64_t n : c.inUse)
            for (uint64_t copy = 0; copy < fats; ++copy) {
                const uint64_t entry = (reserved + copy * spf) * bps + (cluster0 + n) * 2;
                image[entry] = image[entry + 1] = 0xFF;  // the last cluster of another file
            }
        const fs::path work = testsupport::FreshFolder(std::string("pieced-") + c.what);
        testsupport::WriteBytes((work / "pieced.img").string(), image);
        ListImage((work / "pieced.img").string());
        Select({"?one.txt"});
        const fs::path target = work / "out";
        Recover(target);
        ExpectCleanState();
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "Extracting _one.txt ... " + c.end);
        EXPECT_EQ(lines[2], c.summary);
        // The free clusters in order, the last one as far as the file uses it.
        std::vector<uint8_t> expected;
        for (uint64_t n = 0; expected.size() < content.size(); ++n) {
            if (std::count(c.inUse.begin(), c.inUse.end(), n)) continue;
            const uint64_t from = (data + (cluster0 + n - 2) * spc) * bps;
            const uint64_t take = std::min<uint64_t>(bpc, content.size() - expected.size());
            expected.insert(expected.end(), image.begin() + long(from),
                            image.begin() + long(from + take));
        }
        const auto got = testsupport::ReadBytes(target / "_one.txt");
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1024, content.begin()))
            << "up to the first gap it is the file as The Sleuth Kit read it";
        if (c.end == "OK.") EXPECT_EQ(got, content);
    }
}

// The parts of fat16.img that the tests below patch: its root folder's
// entries, its table (both copies) and where each cluster lies.
struct Fat16Image {
    std::vector<uint8_t> bytes;
    uint64_t bps = 0, spc = 0, reserved = 0, fats = 0, perFat = 0, root = 0, data = 0;
    uint64_t lastCluster = 0;

    Fat16Image() : bytes(testsupport::ReadBytes(fixtures::PathOf("fat16.img"))) {
        bps = Le16(11);
        spc = bytes[13];
        reserved = Le16(14);
        fats = bytes[16];
        perFat = Le16(22);
        root = reserved + fats * perFat;
        data = root + (Le16(17) * 32 + bps - 1) / bps;
        const uint64_t total = Le16(19) ? Le16(19) : Le16(32) | Le16(34) << 16;
        lastCluster = (total - data) / spc + 1;
    }
    uint64_t Le16(size_t at) const { return uint64_t(bytes[at] | bytes[at + 1] << 8); }
    // The byte of the root's entry with this 8.3 name ("BIG     BIN").
    size_t Entry(const std::string& name) const {
        for (size_t at = root * bps; at < data * bps; at += 32)
            if (std::equal(name.begin(), name.end(), bytes.begin() + long(at),
                           [](char n, uint8_t b) { return uint8_t(n) == b; }))
                return at;
        ADD_FAILURE() << "no root entry " << name;
        return 0;
    }
    uint32_t FirstCluster(const std::string& name) const {
        return uint32_t(Le16(Entry(name) + 26));
    }
    void SetFirstCluster(const std::string& name, uint16_t cluster) {
        const size_t at = Entry(name) + 26;
        bytes[at] = uint8_t(cluster);
        bytes[at + 1] = uint8_t(cluster >> 8);
    }
    uint32_t Next(uint32_t cluster) const { return uint32_t(Le16(reserved * bps + cluster * 2)); }
    void SetNext(uint32_t cluster, uint16_t value) {
        for (uint64_t copy = 0; copy < fats; ++copy) {
            const uint64_t at = (reserved + copy * perFat) * bps + cluster * 2;
            bytes[at] = uint8_t(value);
            bytes[at + 1] = uint8_t(value >> 8);
        }
    }
    std::vector<uint8_t> Cluster(uint32_t cluster) const {
        const auto from = bytes.begin() + long((data + (cluster - 2) * spc) * bps);
        return {from, from + long(spc * bps)};
    }
};

// A file whose first cluster is none of the volume's (1, or past its last
// cluster) has nothing on the volume: its line and the preview's pane say
// which cluster it names and which the volume has, and nothing is written.
// (A first cluster of 0 is an empty file, which the listing leaves out.)
TEST_F(Recovery, AFirstClusterOutsideTheVolumeSaysWhich) {
    const Fat16Image intact;
    ASSERT_GT(intact.lastCluster, 2u);
    const uint32_t clusters[] = {1, uint32_t(intact.lastCluster + 1), 0xFFFF};
    for (const uint32_t cluster : clusters) {
        SCOPED_TRACE(cluster);
        Fat16Image image = intact;
        image.SetFirstCluster("README  TXT", uint16_t(cluster));
        const fs::path work = testsupport::FreshFolder("outside-" + std::to_string(cluster));
        testsupport::WriteBytes((work / "outside.img").string(), image.bytes);
        ListImage((work / "outside.img").string());
        const std::string why = "its first cluster " + std::to_string(cluster) +
                                " lies outside the volume's clusters 2 to " +
                                std::to_string(intact.lastCluster);

        Select({"readme.txt"});
        Form1->sListView1->Items->Clear();
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(), "This file cannot be previewed: " + why + ".");
        EXPECT_EQ(Form1->sLabel2->Font->Color, kPreviewWarningColor);
        EXPECT_FALSE(Form1->sRichEdit1->Visible);
        const auto told = LogLines();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].ends_with("/readme.txt cannot be previewed: " + why + ".")) << told[0];

        const fs::path target = work / "out";
        Recover(target);
        ExpectCleanState();
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "Extracting readme.txt ... Failed: " + why + ".");
        EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, LOG_ERROR);
        EXPECT_EQ(lines[2], "- recovered 0 file(s), 1 failed");
        EXPECT_EQ(Form1->StatusText(), "");
        EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));
    }
}

// A folder entry damaged into naming a cluster outside the volume (0 too,
// which only the root's ".." may name), or one whose cluster holds anything
// but folder entries, lists nothing: a click says why in one line, and a
// recovery names the cause on the folder's own line and counts it with the
// folders whose entries could not be read. So does a deleted folder whose
// first cluster the table gives to a chain since: the entries there are
// another folder's or file's, and it writes none of them.
TEST_F(Recovery, AFolderThatNamesNoFolderEntriesSaysWhy) {
    const Fat16Image intact;
    const uint32_t docs = intact.FirstCluster("DOCS       ");
    ASSERT_GE(docs, 2u);
    const uint64_t docsSector = intact.data + (docs - 2) * intact.spc;
    const uint32_t gone = intact.FirstCluster("\xE5ONEDIR    ");
    ASSERT_GE(gone, 2u);
    ASSERT_EQ(intact.Next(gone), 0u);
    struct Case {
        const char* name;
        std::string click, line;
        std::string folder = "docs";
    };
    auto outside = [&](uint32_t cluster) {
        return "its first cluster " + std::to_string(cluster) +
               " lies outside the volume's clusters 2 to " + std::to_string(intact.lastCluster) +
               ".";
    };
    const Case cases[] = {
        {"65535", "The folder docs cannot be listed: " + outside(0xFFFF),
         "Failed: " + outside(0xFFFF)},
        {"0", "The folder docs cannot be listed: " + outside(0), "Failed: " + outside(0)},
        {"junk",
         "The folder docs cannot be listed: sector " + std::to_string(docsSector) +
             ", where its entries would begin, holds no folder entries.",
         "Failed: sector " + std::to_string(docsSector) +
             ", where its entries would begin, holds no folder entries."},
        {"taken",
         "The folder damaged.img/?onedir lists nothing: its first cluster " + std::to_string(gone) +
             " belongs to another folder or file now, so the entries it held were overwritten.",
         "Failed: its first cluster " + std::to_string(gone) +
             " belongs to another folder or file now, so the entries it held were overwritten.",
         "?onedir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fat16Image image = intact;
        if (std::string(c.name) == "taken") {
            image.SetNext(gone, 0xFFFF);
        } else if (std::string(c.name) != "junk") {
            image.SetFirstCluster("DOCS       ", uint16_t(std::stoul(c.name)));
        } else {
            const uint64_t at = docsSector * image.bps;
            std::fill_n(image.bytes.begin() + long(at), image.spc * image.bps, uint8_t(0xFF));
        }
        const fs::path work = testsupport::FreshFolder(std::string("no-entries-") + c.name);
        testsupport::WriteBytes((work / "damaged.img").string(), image.bytes);
        TTreeNode* root = ListImage((work / "damaged.img").string());
        ASSERT_NE(root, nullptr);
        TTreeNode* folder = apptest::FindChild(root, c.folder);
        ASSERT_NE(folder, nullptr);
        Form1->sListView1->Items->Clear();
        Click(folder);
        EXPECT_EQ(Form1->Files->Items->Count, 0);
        EXPECT_EQ(LogLines(), (std::vector<std::string>{c.click}));

        Click(root);
        Select({c.folder, "readme.txt"});
        const fs::path target = work / "out";
        Recover(target);
        ExpectCleanState();
        // The folder is made, but nothing is written into it.
        if (fs::exists(target / "_onedir")) EXPECT_TRUE(fs::is_empty(target / "_onedir"));
        const std::vector<std::string> expected = {
            "Recovering files to \"" + target.string() + "\" ...",
            "Extracting " + c.folder + " ... " + c.line,
            "Extracting readme.txt ... OK.",
            "- recovered 1 file(s), 1 folder(s) whose entries could not be read",
        };
        EXPECT_EQ(LogLines(), expected);
    }
}

// A long name whose parts disagree (the check byte of its first stored part
// changed, its text intact) is shown and written under its short name, not
// as the part that still agrees with it: "onecluster.bin" would lose its
// last letter.
TEST_F(Recovery, ALongNameWhosePartsDisagreeIsWrittenUnderItsShortName) {
    Fat16Image image;
    const size_t shortEntry = image.Entry("ONECLU~1BIN");
    // Its two parts stand before it, the one with the name's end first.
    ASSERT_EQ(image.bytes[shortEntry - 64], 0x42);
    image.bytes[shortEntry - 64 + 13] ^= 0x5A;
    const fs::path work = testsupport::FreshFolder("disagreeing-parts");
    testsupport::WriteBytes((work / "parts.img").string(), image.bytes);
    ListImage((work / "parts.img").string());
    EXPECT_EQ(apptest::FindRow(Form1->Files, "onecluster.bin"), nullptr);
    EXPECT_EQ(apptest::FindRow(Form1->Files, "onecluster.bi"), nullptr);
    ASSERT_NE(apptest::FindRow(Form1->Files, "ONECLU~1.BIN"), nullptr);

    Select({"ONECLU~1.BIN"});
    const fs::path target = work / "out";
    Recover(target);
    ExpectCleanState();
    const auto want = fixtures::Find(fixtures::Manifest("fat16"), "onecluster.bin");
    ASSERT_TRUE(want);
    EXPECT_EQ(testsupport::ReadBytes(target / "ONECLU~1.BIN"), *want->Content());
    const std::vector<std::string> expected = {
        "Recovering files to \"" + target.string() + "\" ...",
        "Extracting ONECLU~1.BIN ... OK.",
        "- recovered 1 file(s)",
    };
    EXPECT_EQ(LogLines(), expected);
}

// A live file whose table entry is free goes on with the cluster that
// follows (the rule for a chain), but the table gives neither that cluster
// nor one its chain reaches marked free to the file: its line says from
// which byte on it may hold data that is not its own, as a deleted file
// pieced around clusters in use says, and the summary counts both among the
// files that are not whole. big.bin lies in one run, so freeing all its
// entries still takes its own bytes; frag.bin's first fragment, whose last
// cluster is freed, is followed by KEEPA.BIN, which its freed link leads
// into. A
// broken chain is previewed as the pieced deleted file is: as the recovery
// takes it, with the words of its line beside its name.
TEST_F(Recovery, ABrokenChainSaysSoAsAPiecedFileDoes) {
    const auto manifest = fixtures::Manifest("fat16");
    const std::vector<uint8_t> big = *fixtures::Find(manifest, "big.bin")->Content();
    const std::vector<uint8_t> frag = *fixtures::Find(manifest, "frag.bin")->Content();
    const std::vector<uint8_t> keepa = *fixtures::Find(manifest, "KEEPA.BIN")->Content();
    Fat16Image image;
    const uint64_t bpc = image.bps * image.spc;
    ASSERT_EQ(bpc, 1024u);
    ASSERT_EQ(big.size() % bpc, 0u);
    // big.bin: every entry of its chain freed.
    std::vector<uint32_t> chain{image.FirstCluster("BIG     BIN")};
    while (chain.size() < big.size() / bpc) chain.push_back(image.Next(chain.back()));
    for (uint32_t c : chain) image.SetNext(c, 0);
    // frag.bin: the link out of its first fragment freed; KEEPA.BIN follows it.
    uint32_t last = image.FirstCluster("FRAG    BIN");
    uint64_t fragment = 1;
    for (; image.Next(last) == last + 1; ++fragment) last = image.Next(last);
    ASSERT_EQ(image.FirstCluster("KEEPA   BIN"), last + 1);
    ASSERT_EQ(keepa.size(), 2 * bpc);
    image.SetNext(last, 0);
    // The deleted _one.txt: the cluster after its first one in use.
    const auto gone = fixtures::Find(manifest, "_one.txt");
    ASSERT_TRUE(gone && gone->deleted);
    const std::vector<uint8_t> one = *gone->Content();
    const auto at =
        std::search(image.bytes.begin(), image.bytes.end(), one.begin(), one.begin() + 64);
    ASSERT_NE(at, image.bytes.end());
    const auto oneFirst =
        uint32_t((uint64_t(at - image.bytes.begin()) / image.bps - image.data) / image.spc + 2);
    image.SetNext(oneFirst + 1, 0xFFFF);

    const std::string broken =
        "Kept, but its cluster chain is broken: the table marks %1 of its clusters free or does "
        "not link them to it, so from byte %2 on it may hold data that is not its own.";
    auto fill = [&](uint64_t clusters, uint64_t from) {
        std::string text = broken;
        text.replace(text.find("%1"), 2, std::to_string(clusters));
        text.replace(text.find("%2"), 2, std::to_string(from));
        return text;
    };
    const std::string bigLine = fill(chain.size() - 1, bpc);
    const std::string pieced =
        "Kept, but pieced together around 1 cluster(s) in use by other files: from byte 1024 on "
        "it may hold data that is not its own.";

    const fs::path work = testsupport::FreshFolder("broken-chain");
    testsupport::WriteBytes((work / "broken.img").string(), image.bytes);
    ListImage((work / "broken.img").string());
    // The pane says beside the name what the file's line says below. frag.bin
    // is cut short as well, and part of a file is no preview.
    for (const auto& [name, words] : {std::pair{"big.bin", bigLine}, {"?one.txt", pieced}}) {
        SCOPED_TRACE(name);
        Select({name});
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(), std::string(name) + ": " + words);
        EXPECT_EQ(Form1->sLabel2->Font->Color, kPreviewWarningColor);
        EXPECT_TRUE(Form1->sRichEdit1->Visible);
    }

    Select({"big.bin", "frag.bin", "?one.txt"});
    const fs::path target = work / "out";
    Recover(target);
    ExpectCleanState();
    const std::vector<std::string> expected = {
        "Recovering files to \"" + target.string() + "\" ...",
        "Extracting big.bin ... " + bigLine,
        // KEEPA.BIN's chain ends after its two clusters: so does frag.bin's.
        "Extracting frag.bin ... Kept, but cut short at " + std::to_string((fragment + 2) * bpc) +
            " bytes of its " + std::to_string(frag.size()) +
            " bytes: its cluster chain ends there. " + fill(2, (fragment - 1) * bpc),
        "Extracting _one.txt ... " + pieced,
        "- recovered 3 file(s), 3 of them with unreadable parts, cut short, pieced around "
        "clusters in use or on a broken cluster chain",
    };
    EXPECT_EQ(LogLines(), expected);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Form1->sListView1->Items->Item[i]->ImageIndex, LOG_WARNING);
    EXPECT_EQ(Form1->StatusText(), "Recovered 3 file(s)");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 3);
    EXPECT_EQ(testsupport::ReadBytes(target / "big.bin"), big) << "its own bytes, by chance";
    std::vector<uint8_t> taken(frag.begin(), frag.begin() + long(fragment * bpc));
    taken.insert(taken.end(), keepa.begin(), keepa.end());
    EXPECT_EQ(testsupport::ReadBytes(target / "frag.bin"), taken)
        << "its first fragment, then KEEPA.BIN's bytes";
}

// A table that links a cluster of frag.bin into big.bin's chain (fsck.fat
// says the two share clusters): frag.bin's chain goes on along big.bin's
// from there, and what it holds from that byte on is big.bin's. Its line
// names the file it joins and the byte, and it counts with the files that
// are not whole. A link to big.bin's first cluster leaves big.bin's own
// chain whole; one to its second cluster makes the two chains one from
// there, and each file is told it joins the other. The preview shows each
// file as the recovery writes it, and its pane says what the line says.
TEST_F(Recovery, AChainThatJoinsAnotherFilesSaysWhoseAndFromWhere) {
    REQUIRE_TOOL("fsck.fat", "dosfstools");
    const struct Case {
        const char* volume;
        int bits;
        uint32_t into;  // big.bin's cluster that frag.bin's first links to, from its first
    } cases[] = {{"fat12", 12, 0}, {"fat16", 16, 1}, {"fat32", 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        const auto manifest = fixtures::Manifest(c.volume);
        const std::vector<uint8_t> big = *fixtures::Find(manifest, "big.bin")->Content();
        const std::vector<uint8_t> frag = *fixtures::Find(manifest, "frag.bin")->Content();
        FatTableImage image(c.volume, c.bits);
        const uint64_t bpc = image.bps * image.spc;
        ASSERT_GT(frag.size(), bpc);
        image.SetNext(image.FirstCluster("FRAG    BIN"),
                      image.FirstCluster("BIG     BIN") + c.into);
        const fs::path work = testsupport::FreshFolder(std::string("crossed-") + c.volume);
        const std::string path = (work / "crossed.img").string();
        testsupport::WriteBytes(path, image.bytes);
        const auto fsck = testsupport::CommandLines("fsck.fat -n '" + path + "' 2>&1 || true");
        EXPECT_NE(std::find(fsck.begin(), fsck.end(), "  share clusters."), fsck.end())
            << "fsck.fat sees the two files cross";

        ListImage(path);
        // Its own first cluster, then big.bin's bytes from the cluster it links to.
        std::vector<uint8_t> taken(frag.begin(), frag.begin() + long(bpc));
        const auto rest = big.begin() + long(c.into * bpc);
        taken.insert(taken.end(), rest, rest + long(frag.size() - bpc));
        const std::string from = std::to_string(bpc);
        auto joins = [&](const std::string& other) {
            return "its cluster chain joins that of " + other + " from byte " + from +
                   " on, so from there it may hold data that is not its own.";
        };
        const bool shared = c.into != 0;

        Form1->sListView1->Items->Clear();
        Select({"frag.bin"});
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(), "frag.bin: Kept, but " + joins("big.bin"));
        EXPECT_EQ(Form1->sLabel2->Font->Color, kPreviewWarningColor);
        ASSERT_TRUE(Form1->sRichEdit1->Visible);
        EXPECT_TRUE(ShownText() == AsText(taken)) << "the pane shows what Recover writes";
        Select({"big.bin"});
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(),
                  shared ? "big.bin: Kept, but " + joins("frag.bin") : std::string("big.bin"));
        EXPECT_EQ(Form1->sLabel2->Font->Color, shared ? kPreviewWarningColor : kPreviewNormalColor);
        EXPECT_TRUE(Form1->sRichEdit1->Visible);
        EXPECT_TRUE(LogLines().empty()) << "the pane alone tells it";

        Select({"big.bin", "frag.bin"});
        const fs::path target = work / "out";
        Recover(target);
        ExpectCleanState();
        const std::vector<std::string> expected = {
            "Recovering files to \"" + target.string() + "\" ...",
            "Extracting big.bin ... " +
                (shared ? "Kept, but " + joins("frag.bin") : std::string("OK.")),
            "Extracting frag.bin ... Kept, but " + joins("big.bin"),
            "- recovered 2 file(s), " + std::string(shared ? "2" : "1") +
                " of them with unreadable parts, cut short or on a broken cluster chain",
        };
        EXPECT_EQ(LogLines(), expected);
        EXPECT_EQ(testsupport::ReadBytes(target / "big.bin"), big);
        EXPECT_EQ(testsupport::ReadBytes(target / "frag.bin"), taken);
    }
}

// Only chains that meet are told as joined, to the volume's last cluster.
// A deleted entry whose first cluster lies inside a live file's chain names a
// cluster that file holds now, which no chain runs into: the live file is
// "OK." and whole, and the deleted one was overwritten. Two chains that meet
// at the volume's last cluster are each told they join the other; KEEPA.BIN's
// second cluster is moved there, so it is still written whole.
TEST_F(Recovery, OnlyChainsThatMeetAreToldAsJoined) {
    struct Row {
        std::string what;
        FatTableImage image;
        std::set<std::string> select;
        std::vector<std::string> ends;  // of the lines after "Recovering files to"
        std::map<std::string, std::vector<uint8_t>> written;
    };
    const std::pair<const char*, int> volumes[] = {{"fat12", 12}, {"fat16", 16}, {"fat32", 32}};
    for (const auto& [volume, bits] : volumes) {
        SCOPED_TRACE(volume);
        const auto manifest = fixtures::Manifest(volume);
        const auto content = [&](const char* name) {
            return *fixtures::Find(manifest, name)->Content();
        };
        const std::vector<uint8_t> big = content("big.bin"), keepa = content("KEEPA.BIN"),
                                   keepb = content("KEEPB.BIN");
        const FatTableImage intact(volume, bits);
        const uint64_t bpc = intact.bps * intact.spc;
        ASSERT_EQ(keepa.size(), 2 * bpc);
        ASSERT_EQ(keepb.size(), 2 * bpc);
        std::vector<Row> rows;

        Row deleted{"a deleted entry inside a live chain", intact, {"big.bin", "?one.txt"}, {}, {}};
        deleted.image.SetFirstCluster("\xE5ONE    TXT", intact.FirstCluster("BIG     BIN") + 1);
        deleted.ends = {"big.bin ... OK.",
                        "_one.txt ... Failed: its first cluster belongs to another file now, so "
                        "its data was overwritten.",
                        "- recovered 1 file(s), 1 failed"};
        deleted.written = {{"big.bin", big}};
        rows.push_back(deleted);

        Row last{
            "two chains that meet at the last cluster", intact, {"KEEPA.BIN", "KEEPB.BIN"}, {}, {}};
        FatTableImage& image = last.image;
        const uint32_t a = image.FirstCluster("KEEPA   BIN"), b = image.FirstCluster("KEEPB   BIN");
        const uint32_t end = image.lastCluster;
        ASSERT_EQ(image.Next(end), 0u) << "the last cluster is free";
        std::copy_n(image.Cluster(image.Next(a)), bpc, image.Cluster(end));
        image.SetNext(a, end);
        image.SetNext(b, end);
        image.SetNext(end, image.EndOfChain());
        auto joins = [&](const std::string& file, const std::string& other) {
            return file + " ... Kept, but its cluster chain joins that of " + other +
                   " from byte " + std::to_string(bpc) +
                   " on, so from there it may hold data that is not its own.";
        };
        last.ends = {joins("KEEPA.BIN", "KEEPB.BIN"), joins("KEEPB.BIN", "KEEPA.BIN"),
                     "- recovered 2 file(s), 2 of them with unreadable parts, cut short or on a "
                     "broken cluster chain"};
        std::vector<uint8_t> joined(keepb.begin(), keepb.begin() + long(bpc));
        joined.insert(joined.end(), keepa.begin() + long(bpc), keepa.end());
        last.written = {{"KEEPA.BIN", keepa}, {"KEEPB.BIN", joined}};
        rows.push_back(last);

        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(row.what);
            const fs::path work =
                testsupport::FreshFolder("met-" + std::string(volume) + "-" + std::to_string(i));
            testsupport::WriteBytes((work / "met.img").string(), row.image.bytes);
            ListImage((work / "met.img").string());
            Select(row.select);
            const fs::path target = work / "out";
            Recover(target);
            ExpectCleanState();
            std::vector<std::string> expected = {"Recovering files to \"" + target.string() +
                                                 "\" ..."};
            for (const std::string& told : row.ends)
                expected.push_back(told.starts_with("- ") ? told : "Extracting " + told);
            EXPECT_EQ(LogLines(), expected);
            for (const auto& [name, bytes] : row.written)
                EXPECT_EQ(testsupport::ReadBytes(target / name), bytes) << name;
            EXPECT_EQ(
                size_t(std::distance(fs::directory_iterator(target), fs::directory_iterator())),
                row.written.size());
        }
    }
}

// A stop while a file is being written, by Recover in a walk or by the status
// bar's Cancel while Open extracts one file: the file is not written, its
// line says so and what became of the part written (gone, unless
// Core.Recovery.DeleteAfterCancel keeps it), and it counts neither as
// recovered nor as failed. A stop seen only once its last byte was written
// leaves the file whole. frag.bin (FAT16) is written a fragment at a time;
// an NTFS file reports its progress as it starts and once it is written.
class StoppedRecovery : public Recovery, protected testsupport::LaunchRecorder {};

TEST_F(StoppedRecovery, AFileStoppedWhileBeingWrittenSaysItWasNotWritten) {
    const Fat16Image fat;
    const uint64_t bpc = fat.bps * fat.spc;
    uint32_t last = fat.FirstCluster("FRAG    BIN");
    uint64_t fragment = 1;
    for (; fat.Next(last) == last + 1; ++fragment) last = fat.Next(last);
    const std::string piece = std::to_string(fragment * bpc);
    const std::string deleted =
        "Not written: the recovery was stopped while it was being "
        "written, and the " +
        piece + " bytes written of it were deleted.";
    enum class Stop { RecoverAgain, CancelOpen };
    using Bar = const TProgressBar&;
    const ClickWhileWriting::When atStart = [](Bar bar) { return bar.Position == 0; };
    const ClickWhileWriting::When afterAPiece = [](Bar bar) { return bar.Position > 0; };
    const ClickWhileWriting::When atTheEnd = [](Bar bar) {
        return bar.Max > 0 && bar.Position == bar.Max;
    };
    const struct Case {
        const char* what;
        const char* volume;
        const char* name;
        Stop stop;
        ClickWhileWriting::When when;
        bool keep;                     // Core.Recovery.DeleteAfterCancel=false
        std::string end;               // of the file's line
        std::optional<uint64_t> left;  // bytes of it left in the target
    } cases[] = {
        {"FAT, inside the file", "fat16", "frag.bin", Stop::RecoverAgain, afterAPiece, false,
         deleted, std::nullopt},
        {"FAT, the part kept", "fat16", "frag.bin", Stop::RecoverAgain, afterAPiece, true,
         "Not written: the recovery was stopped while it was being written; the " + piece +
             " bytes written of it are kept, as Core.Recovery.DeleteAfterCancel asks.",
         fragment * bpc},
        {"NTFS, at its start", "ntfs512", "frag_a.bin", Stop::RecoverAgain, atStart, false,
         "Not written: the recovery was stopped before any of it was written.", std::nullopt},
        {"NTFS, seen once it is written", "ntfs512", "frag_a.bin", Stop::RecoverAgain, atTheEnd,
         false, "OK.", 32768},
        {"FAT, the one file Open extracts", "fat16", "frag.bin", Stop::CancelOpen, afterAPiece,
         false, deleted, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings::WriteBool(Settings::Keys::CoreRecoveryDeleteAfterCancel, !c.keep);
        const auto content = *fixtures::Find(fixtures::Manifest(c.volume), c.name)->Content();
        ListImage(fixtures::PathOf(std::string(c.volume) + ".img"));
        Select({c.name});
        const bool open = c.stop == Stop::CancelOpen;
        ClickWhileWriting stop(
            open ? static_cast<TControl*>(Form1->StatusBarCancelButton) : Form1->ToolButton1,
            c.when);
        stop.Arm();
        const fs::path target =
            open ? program / "preview" : fs::path(testsupport::FreshFolder("stopped"));
        if (open)
            Form1->FilesDblClick(Form1->Files);
        else
            Recover(target);
        ExpectCleanState();
        EXPECT_EQ(*stop.clicks, 1);
        const auto lines = LogLines();
        const std::string line = "Extracting " + std::string(c.name) + " ... " + c.end;
        if (open) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), line);
            EXPECT_TRUE(launched.empty()) << "nothing is opened";
        } else {
            // A stop seen once the only file was written whole stopped
            // nothing, and the walk does not say it did.
            const bool whole = c.end == "OK.";
            std::vector<std::string> expected{
                "Recovering files to \"" + target.string() + "\" ...", line, kStoppedLine,
                "- recovered 0 file(s), 1 not written because the recovery was stopped"};
            if (whole) expected = {expected[0], line, "- recovered 1 file(s)"};
            EXPECT_EQ(lines, expected);
        }
        EXPECT_EQ(Form1->sListView1->Items->Item[open ? Form1->sListView1->Items->Count - 1 : 1]
                      ->ImageIndex,
                  c.end == "OK." ? LOG_INFO : LOG_WARNING);
        const auto left = testsupport::TryReadBytes(target / c.name);
        if (!c.left) {
            EXPECT_FALSE(left.has_value()) << "no part of it is left";
            continue;
        }
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(*left, std::vector<uint8_t>(content.begin(), content.begin() + long(*c.left)));
    }
}

// Hits of a search are recovered through the folder they were found in, also
// after another source was clicked: the bytes are those the hit names.
TEST_F(Recovery, SearchHitsAreRecoveredFromTheirOwnSource) {
    ListImage(fixtures::PathOf("fat16.img"));
    Form1->Files->SelectAll();
    vcl::DialogScript::PushModal([](TCustomForm* form) {
        auto* dialog = static_cast<TForm4*>(form);
        dialog->sComboBox1->Text = "*.txt";
        dialog->sButton1Click(dialog->sButton1);
        return static_cast<int>(mrOk);
    });
    Form1->ToolButton4Click(Form1->ToolButton4);
    ASSERT_GT(Form1->sListView2->Items->Count, 3);
    // Another source in the tree and in the list.
    TTreeNode* other = AddImage(fixtures::PathOf("fat32.img"));
    ASSERT_NE(other, nullptr);
    Click(other);
    Form1->sListView2->SelectAll();
    Form1->sListView2->SetFocus();
    const fs::path target = testsupport::FreshFolder("search-hits");
    Recover(target);
    ExpectCleanState();

    const auto manifest = fixtures::Manifest("fat16");
    std::map<std::string, std::vector<uint8_t>> byName;
    for (const auto& e : manifest)
        if (e.IsFile() && !e.deleted && !e.content.empty())
            byName[e.path.substr(e.path.rfind('/') + 1)] = *e.Content();
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(target)) {
        const std::string name = entry.path().filename().string();
        if (!byName.count(name)) continue;  // numbered copies of names met twice
        EXPECT_EQ(testsupport::ReadBytes(entry.path()), byName[name]) << name;
        ++compared;
    }
    EXPECT_GT(compared, 3);
    for (const auto& line : LogLines()) EXPECT_EQ(line.find("Failed."), std::string::npos) << line;
}

// A copy written under a free numbered name is logged under that name.
TEST_F(Recovery, ANumberedCopyIsLoggedUnderItsName) {
    ListImage(fixtures::PathOf("fat16.img"));
    Select({"readme.txt"});
    const fs::path target = testsupport::FreshFolder("numbered");
    testsupport::WriteText(target / "readme.txt", "mine");
    Recover(target);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Extracting readme (2).txt ... OK.");
    EXPECT_EQ(lines[2], "- recovered 1 file(s)");
    EXPECT_EQ(testsupport::ReadBytes(target / "readme (2).txt"),
              *fixtures::Find(fixtures::Manifest("fat16"), "readme.txt")->Content());
}

// A target that cannot take files says why, in the system's words, and the
// recovery still ends with its count.
TEST_F(Recovery, AReadOnlyTargetSaysWhyAndEndsWithTheCount) {
    ListImage(fixtures::PathOf("fat16.img"));
    const fs::path target = fs::path(testsupport::FreshFolder("read-only")) / "mount";
    fs::create_directories(target);
    ASSERT_EQ(
        std::system(("mount -t tmpfs -o ro,size=64k tmpfs '" + target.string() + "'").c_str()), 0)
        << "a read-only tmpfs for the target needs root (mount)";
    struct Case {
        const char* row;
        std::vector<std::string> tail;
    } cases[] = {
        {"readme.txt",
         {"Extracting readme.txt ... Failed.", "The media is write protected.",
          "- recovered 0 file(s), 1 failed"}},
        {"docs",
         {"RegisterFoundFile => Can't create directory " + (target / "docs").string() +
              ": The media is write protected.",
          "- recovered 0 file(s)"}},
    };
    for (const Case& c : cases) {
        Select({c.row});
        Recover(target);
        ExpectCleanState();
        auto lines = LogLines();
        for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
        ASSERT_GE(lines.size(), c.tail.size()) << c.row;
        EXPECT_EQ(std::vector<std::string>(lines.end() - long(c.tail.size()), lines.end()), c.tail)
            << c.row;
    }
    std::system(("umount '" + target.string() + "'").c_str());
}

// Memory that runs out while a source is listed ends that listing with the
// system's text; the drive tree is not left busy, and the next click lists.
TEST_F(Recovery, AFailedAllocationWhileListingLeavesTheTreeUsable) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    const AddFileRowProc rows = Form1->Status.AddFileRow;
    Form1->Status.AddFileRow = [](const char*, uint64_t, const char*, const char*, const char*,
                                  const char*, uintptr_t, uint8_t) { throw std::bad_alloc(); };
    Click(image);
    Form1->Status.AddFileRow = rows;
    EXPECT_FALSE(Form1->Busy.Loading);
    bool told = false;
    for (const auto& line : LogLines())
        told = told || line.find("Not enough memory") != std::string::npos;
    EXPECT_TRUE(told);
    Click(image);
    EXPECT_NE(apptest::FindRow(Form1->Files, "readme.txt"), nullptr);
}

// A FAT image whose long names try to leave the target folder.
fs::path MakeHostileImage(const fs::path& folder) {
    const fs::path image = folder / "hostile.img";
    const fs::path data = folder / "data.txt";
    testsupport::WriteText(data, "hostile content\n");
    const std::string img = "'" + image.string() + "'";
    const std::string commands[] = {
        "mkfs.fat -C " + img + " 1440 >/dev/null",
        "mmd -i " + img + " '::a+bcdefghij'",
        "mcopy -i " + img + " '" + data.string() + "' '::a+bcdefghij/b+cdefghijk'",
        "mcopy -i " + img + " '" + data.string() + "' '::c+defghijkl'",
    };
    for (const std::string& command : commands)
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "failed (needs dosfstools and mtools): " << command;
            return {};
        }
    // Each name has 11 characters: one long-name entry holds them at fixed places.
    const std::map<std::u16string, std::u16string> renames = {{u"a+bcdefghij", u"../../evil1"},
                                                              {u"b+cdefghijk", u"..\\..\\x.txt"},
                                                              {u"c+defghijkl", u"/etc/passwd"}};
    auto bytes = testsupport::TryReadBytes(image.string()).value();
    static const int kPlaces[11] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24};
    int patched = 0;
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        if (bytes[at + 11] != 0x0F) continue;
        std::u16string name;
        for (int p : kPlaces)
            name += static_cast<char16_t>(bytes[at + p] | (bytes[at + p + 1] << 8));
        auto it = renames.find(name);
        if (it == renames.end()) continue;
        for (int i = 0; i < 11; ++i) {
            bytes[at + kPlaces[i]] = static_cast<uint8_t>(it->second[i] & 0xFF);
            bytes[at + kPlaces[i] + 1] = static_cast<uint8_t>(it->second[i] >> 8);
        }
        ++patched;
    }
    EXPECT_EQ(patched, 3);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return image;
}

TEST_F(Recovery, HostileNamesAreRecoveredInsideTheTargetOnly) {
    const fs::path work = testsupport::FreshFolder("hostile");
    const fs::path image = MakeHostileImage(work);
    ASSERT_FALSE(image.empty());
    ListImage(image.string());
    ASSERT_NE(apptest::FindRow(Form1->Files, "/etc/passwd"), nullptr)
        << "the listing shows the name as stored";
    Select({});
    const fs::path target = work / "out" / "target";
    fs::create_directories(target);
    Recover(target);
    ExpectCleanState();
    // Nothing beside the target, everything under it.
    std::vector<fs::path> outside;
    for (const auto& entry : fs::recursive_directory_iterator(work))
        if (entry.path().string().rfind(target.string(), 0) != 0 && entry.path() != image &&
            entry.path() != work / "data.txt" && entry.path() != work / "out")
            outside.push_back(entry.path());
    EXPECT_TRUE(outside.empty()) << outside.front();
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) {
            files.push_back(fs::relative(entry.path(), target).string());
            EXPECT_EQ(testsupport::ReadBytes(entry.path()),
                      testsupport::ReadBytes(work / "data.txt"))
                << files.back();
        }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".._.._evil1/.._.._x.txt", "_etc_passwd"}));
    EXPECT_EQ(Form1->RecoveredCount, 2u);
}

}  // namespace
