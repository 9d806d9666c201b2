// Recovery of FAT folders and chains that the table no longer backs: a live
// file whose chain leads into a cluster the table marks free, a deleted
// folder whose entries fill its first cluster, and a walk back through a
// folder whose listing passed over damaged entries. Each row checks the
// rows listed, the bytes written and the lines of the message list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/app/app_fixture.h"
#include "tests/support/app/fat_table_image.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::FatTableImage;
using apptest::LogLines;

class FatRecovery : public AppTest {
protected:
    // Selects the named rows of the file list.
    void Select(const std::set<std::string>& names) {
        for (TListItem* row : Form1->Files->Items->Rows())
            row->Selected = names.count(row->Caption.str()) > 0;
    }
    // Recover into `target`, as the user picks it, and the window idle again.
    void Recover(const fs::path& target) {
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);
        EXPECT_FALSE(Form1->Busy.Recovering);
        EXPECT_EQ(Form1->EnumRunning, 0);
        EXPECT_EQ(Form1->SourceCache->WalkRunning, 0);
    }
};

// A live file's chain that leads into a cluster the table marks free is
// never "OK.": that cluster is given to no file, so what it holds may be
// another's, and the line says from the byte where it begins, wherever it
// stands in the chain: as its last cluster (KEEPA.BIN, of two clusters,
// whose link was damaged), or inside it (big.bin, whose chain goes on with
// the clusters after it, which the table does not link either, up to the
// volume's end). Each file is written as its chain leads, and the summary
// counts it among the files that are not whole; a sound chain (KEEPB.BIN)
// is "OK.".
TEST_F(FatRecovery, AChainIntoAFreeClusterIsNeverOK) {
    const std::pair<const char*, int> volumes[] = {{"fat12", 12}, {"fat16", 16}, {"fat32", 32}};
    for (const auto& [volume, bits] : volumes) {
        SCOPED_TRACE(volume);
        const auto manifest = fixtures::Manifest(volume);
        const auto content = [&](const char* name) {
            return *fixtures::Find(manifest, name)->Content();
        };
        FatTableImage image(volume, bits);
        const uint64_t bpc = image.bps * image.spc;
        ASSERT_EQ(content("KEEPA.BIN").size(), 2 * bpc);
        // The volume's last six clusters are free; each holds bytes of its own.
        const uint32_t last = image.lastCluster;
        const auto own = [&](uint32_t c) {
            return std::vector<uint8_t>(bpc, uint8_t('a' + last - c));
        };
        for (uint32_t c = last - 5; c <= last; ++c) {
            ASSERT_EQ(image.Next(c), 0u) << c;
            const std::vector<uint8_t> bytes = own(c);
            std::copy(bytes.begin(), bytes.end(), image.Cluster(c));
        }
        image.SetNext(image.FirstCluster("KEEPA   BIN"), last - 5);
        image.SetNext(image.FirstCluster("BIG     BIN"), last - 3);
        const auto head = [&](const char* name) {
            const std::vector<uint8_t> file = content(name);
            return std::vector<uint8_t>(file.begin(), file.begin() + long(bpc));
        };
        const auto then = [&](std::vector<uint8_t> bytes, uint32_t from, uint32_t to) {
            for (uint32_t c = from; c <= to; ++c) {
                const std::vector<uint8_t> more = own(c);
                bytes.insert(bytes.end(), more.begin(), more.end());
            }
            return bytes;
        };
        const auto broken = [](uint64_t clusters, uint64_t from) {
            return "Kept, but its cluster chain is broken: the table marks " +
                   std::to_string(clusters) +
                   " of its clusters free or does not link them to it, so from byte " +
                   std::to_string(from) + " on it may hold data that is not its own.";
        };

        const fs::path work = testsupport::FreshFolder(std::string("into-free-") + volume);
        testsupport::WriteBytes((work / "free.img").string(), image.bytes);
        ListImage((work / "free.img").string());
        Select({"KEEPA.BIN", "KEEPB.BIN", "big.bin"});
        const fs::path target = work / "out";
        Recover(target);
        const std::vector<std::string> expected = {
            "Recovering files to \"" + target.string() + "\" ...",
            "Extracting big.bin ... Kept, but cut short at " + std::to_string(5 * bpc) +
                " bytes of its " + std::to_string(content("big.bin").size()) +
                " bytes: the rest of it would lie past the end of the volume. " + broken(4, bpc),
            "Extracting KEEPA.BIN ... " + broken(1, bpc),
            "Extracting KEEPB.BIN ... OK.",
            "- recovered 3 file(s), 2 of them with unreadable parts, cut short or on a broken "
            "cluster chain",
        };
        EXPECT_EQ(LogLines(), expected);
        EXPECT_EQ(testsupport::ReadBytes(target / "KEEPA.BIN"),
                  then(head("KEEPA.BIN"), last - 5, last - 5));
        EXPECT_EQ(testsupport::ReadBytes(target / "KEEPB.BIN"), content("KEEPB.BIN"));
        EXPECT_EQ(testsupport::ReadBytes(target / "big.bin"),
                  then(head("big.bin"), last - 3, last));
    }
}

// A deleted folder's table entries are free, so it is listed from its first
// cluster alone; where its entries fill that cluster, they may go on in
// clusters nothing links any more, and one line says so, naming the folder
// and its drive and the search that finds lost folders. A recovery that
// walks into it says it once, and writes the files listed, whole. A deleted
// folder whose entries end in its first cluster says nothing. The volumes
// are made by mkfs.fat and mtools: a folder of `files` files of one entry
// each, deleted.
TEST_F(FatRecovery, ADeletedFolderThatFillsItsFirstClusterSaysItsEntriesMayGoOn) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    REQUIRE_TOOL("mdeltree", "mtools");
    const struct {
        const char* what;
        int bits, kb, files;
        size_t listed;  // the files of its first cluster: 16 entries, "." and ".." among them
        bool told;
    } cases[] = {
        {"a FAT32 folder over three clusters", 32, 40960, 40, 14, true},
        {"a FAT16 folder over three clusters", 16, 16384, 40, 14, true},
        {"a FAT32 folder inside one cluster", 32, 40960, 10, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = testsupport::FreshFolder("deleted-full-" + std::to_string(c.bits) +
                                                       "-" + std::to_string(c.files));
        const std::string image = (work / "deleted.img").string();
        ASSERT_EQ(testsupport::RunShell("set -e; cd '" + work.string() +
                                        "'; export MTOOLS_SKIP_CHECK=1; " + "mkfs.fat -C -F " +
                                        std::to_string(c.bits) + " -s 1 deleted.img " +
                                        std::to_string(c.kb) +
                                        " >/dev/null; mmd -i deleted.img ::/MANY; "
                                        "for i in $(seq -w 1 " +
                                        std::to_string(c.files) +
                                        "); do printf 'file %s\\n' $i > F$i.TXT; "
                                        "mcopy -i deleted.img F$i.TXT ::/MANY/F$i.TXT; done; "
                                        "mdeltree -i deleted.img ::/MANY"),
                  0);
        std::set<std::string> rows;
        for (size_t i = 1; i <= c.listed; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "?%02zu.TXT", i);
            rows.insert(name);
        }
        const std::string line =
            "The folder deleted.img/?ANY was listed as far as byte 512 of it: its entries may go "
            "on in clusters that cannot be found. < Advanced FAT Scan > searches the volume for "
            "them.";
        const std::vector<std::string> told =
            c.told ? std::vector<std::string>{line} : std::vector<std::string>{};

        TTreeNode* root = ListImage(image);
        ASSERT_NE(root, nullptr);
        TTreeNode* folder = apptest::FindChild(root, "?ANY");
        ASSERT_NE(folder, nullptr);
        Form1->sListView1->Items->Clear();
        Click(folder);
        std::set<std::string> listed;
        for (TListItem* row : Form1->Files->Items->Rows()) listed.insert(row->Caption.str());
        EXPECT_EQ(listed, rows);
        EXPECT_EQ(LogLines(), told);

        Click(root);
        Form1->sListView1->Items->Clear();
        Select({"?ANY"});
        const fs::path target = work / "out";
        Recover(target);
        const std::vector<std::string> lines = LogLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), c.told ? 1 : 0);
        EXPECT_EQ(lines.back(), "- recovered " + std::to_string(c.listed) + " file(s)");
        size_t written = 0;
        for (const auto& e : fs::recursive_directory_iterator(target)) {
            if (!e.is_regular_file()) continue;
            ++written;
            const std::string name = e.path().filename().string();
            EXPECT_EQ(testsupport::ReadBytes(e.path()),
                      testsupport::ReadBytes(work / ("F" + name.substr(1))))
                << name;
        }
        EXPECT_EQ(written, c.listed);
    }
}

// A walk lists a folder again on its way back from the folders below it;
// what the folder's listing passed over was said when the walk entered it,
// and is not said again. docs holds a damaged entry and the folder level2,
// which holds level3.
TEST_F(FatRecovery, AWalkSaysWhatAFolderPassedOverOnce) {
    FatTableImage image("fat16", 16);
    const uint32_t docs = image.FirstCluster("DOCS       ");
    ASSERT_GE(docs, 2u);
    const auto at = image.Cluster(docs);
    // After ".", "..", level2, three long-name parts, their short entry and
    // the deleted removed.txt: 32 bytes no folder entry holds.
    ASSERT_EQ(at[8 * 32], 0);
    for (size_t i = 0; i < 32; ++i) at[8 * 32 + long(i)] = uint8_t(i * 37 + 11);
    at[8 * 32] = 0x01;
    at[8 * 32 + 11] = 0xC2;
    const fs::path work = testsupport::FreshFolder("walk-passed-over");
    testsupport::WriteBytes((work / "damaged.img").string(), image.bytes);
    ListImage((work / "damaged.img").string());
    Form1->sListView1->Items->Clear();
    Select({"docs"});
    const fs::path target = work / "out";
    Recover(target);
    size_t files = 0;
    for (const auto& e : fixtures::Manifest("fat16"))
        if (e.IsFile() && e.path.rfind("docs/", 0) == 0) {
            ++files;
            EXPECT_EQ(testsupport::ReadBytes(target / e.path), *e.Content()) << e.path;
        }
    EXPECT_EQ(files, 5u);
    // The walk comes back to docs after level2, and to level2 after level3.
    const std::vector<std::string> expected = {
        "Recovering files to \"" + target.string() + "\" ...",
        "Extracting docs ...",
        "Entries of the folder damaged.img/docs passed over as damaged: 1. Its other entries are "
        "listed.",
        "Extracting     level2 ...",
        "Extracting         level3 ...",
        "Extracting             A file name long enough to need many long-name entries in its "
        "folder 0123456789.dat ... OK.",
        "Extracting             DEEP.TXT ... OK.",
        "Extracting         notes.txt ... OK.",
        "Extracting     _emoved.txt ... OK.",
        "Extracting     Long file name with spaces.txt ... OK.",
        "- recovered 5 file(s)",
    };
    EXPECT_EQ(LogLines(), expected);
}

}  // namespace
