// A recovery of a source that ends before its volume does writes only what
// the source holds: every file up to the source's end and no further, a file
// with no byte inside the source not at all, and each line names the cause.
// The Sleuth Kit's istat of the intact image tells where each file lies, and
// its content is what the written files must begin with.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/engine_types.h"
#include "app/node_records.h"
#include "app/preview/preview_reason.h"
#include "app/tree_images.h"
#include "layout/le.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::LogLines;
using Bytes = std::vector<uint8_t>;

const std::string kPastEnd = "Past the end of the source (cannot be recovered whole): ";
const std::string kSourceEnds = "the disk or image ends there.";
const std::string kNothingHeld =
    "Failed: the disk or image ends before it, so none of its bytes can be read.";
const std::string kFolderPastEnd =
    "Failed: its entries lie past the end of the disk or image, so they could not be read.";

// The units (sectors for FAT, clusters for NTFS) istat gives for the data of
// one entry, in file order; an NTFS hole is 0. FAT pads its list with zeros,
// which are left out.
std::vector<uint64_t> DataUnits(const fixtures::Volume& volume, const std::string& inode) {
    const bool ntfs = volume.fs == "ntfs";
    const auto lines = testsupport::CommandLines("istat -f " + volume.fs + " '" +
                                                 fixtures::PathOf(volume.image) + "' " + inode);
    std::vector<uint64_t> units;
    bool in = false;
    for (const std::string& line : lines) {
        if (ntfs) {
            if (line.rfind("Type:", 0) == 0) {
                in =
                    std::regex_search(line, std::regex(R"(^Type: \$DATA \(128-\d+\)\s+Name: N/A)"));
                continue;
            }
        } else if (line.rfind("Sectors:", 0) == 0) {
            in = true;
            continue;
        }
        if (!in) continue;
        std::istringstream numbers(line);
        for (uint64_t n = 0; numbers >> n;)
            if (ntfs || n != 0) units.push_back(n);
    }
    return units;
}

// The bytes of a file that lie before the first of its bytes past `end`:
// what a recovery of a source of `end` bytes writes of it.
uint64_t HeldBytes(const std::vector<uint64_t>& units, uint64_t unit, uint64_t size, bool ntfs,
                   uint64_t end) {
    uint64_t at = 0;
    for (uint64_t u : units) {
        if (at >= size) break;
        if (!(ntfs && u == 0)) {  // a hole is zeros wherever the source ends
            const uint64_t start = u * unit;
            if (start >= end) return at;
            if (start + unit > end) return std::min(size, at + (end - start));
        }
        at += unit;
    }
    return size;
}

// One line of a recovered file or folder: its path below the target and
// what its line ends with ("" for a folder entered as usual).
struct Line {
    std::string path;
    bool folder = false;
    std::string end;
};

// The file and folder lines of a recovery, with paths rebuilt from the
// indentation; the lines that are neither are left out.
std::vector<Line> ParseLines(const std::vector<std::string>& lines) {
    std::vector<Line> out;
    std::vector<std::string> folders;
    const std::string start = "Extracting ";
    for (const std::string& text : lines) {
        if (text.rfind(start, 0) != 0) continue;
        const size_t spaces = text.find_first_not_of(' ', start.size()) - start.size();
        const size_t depth = spaces / 4;
        const size_t dots = text.find(" ...", start.size() + spaces);
        Line line;
        std::string caption = text.substr(start.size() + spaces, dots - start.size() - spaces);
        // A folder's line shows a deleted entry's mark as the listing does.
        if (!caption.empty() && caption[0] == '?') caption[0] = '_';
        line.end = text.size() > dots + 5 ? text.substr(dots + 5) : "";
        folders.resize(std::min(folders.size(), depth));
        for (const std::string& f : folders) line.path += f + "/";
        line.path += caption;
        // A folder's line ends with the dots, or with why it cannot be read.
        line.folder = line.end.empty() || line.end == kFolderPastEnd;
        if (line.folder) folders.push_back(caption);
        out.push_back(line);
    }
    return out;
}

class CutSource : public AppTest {
protected:
    // A copy of a fixture image cut to `bytes`, listed.
    TTreeNode* ListCut(const std::string& image, uint64_t bytes) {
        copy_ = (program / "cut.img").string();
        fs::copy_file(fixtures::PathOf(image), copy_);
        fs::resize_file(copy_, bytes);
        return List(copy_);
    }
    TTreeNode* List(const std::string& path) {
        ShowMainWindow();
        TTreeNode* node = AddImage(path);
        EXPECT_NE(node, nullptr);
        if (node) Click(node);
        return node;
    }
    // Selects the rows named, or every row of files and folders but the
    // scans' caption rows, NTFS's system files and the big folders that
    // other tests walk.
    void Select(const std::set<std::string>& names = {}) {
        for (TListItem* row : Form1->Files->Items->Rows()) {
            const std::string caption = row->Caption.str();
            row->Selected = names.empty()
                                ? row->ImageIndex != IMG_COMMAND_ROW && caption[0] != '$' &&
                                      caption != "many" && caption != "links"
                                : names.count(caption) > 0;
        }
    }
    fs::path Recover() {
        const fs::path target = testsupport::FreshFolder(
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-target");
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);
        return target;
    }
    // Registers finds in the listed image's store of `kind`, as a scan does,
    // and returns the node of their result folder, listed.
    struct Find {
        std::string name;
        uint64_t start, size;
    };
    TTreeNode* AddFinds(TTreeNode* image, int kind, const char* extension,
                        const std::vector<Find>& finds) {
        VZPluginSlot* slot = Form1->SourceCache->FindSlot(NodeRecord(image));
        EXPECT_NE(slot, nullptr);
        if (!slot) return nullptr;
        TGenericScanResult* store = slot->Store(kind);
        const TFoundFile hive{};
        const uint32_t group = store->Tree.AddChild(TAbstractTree<TFoundFile>::kRoot, &hive);
        for (const Find& f : finds) {
            TFoundFile find{};
            find.Name =
                store->Pool.Append(f.name.c_str(), static_cast<uint32_t>(f.name.size() + 1));
            find.Start = f.start;
            find.Size = f.size;
            store->Tree.AddChild(group, &find);
        }
        store->Done = 1;
        TTreeNode* results = Form1->ItemManager->AddChildItemEx(image, extension, -1, kind, group);
        EXPECT_NE(results, nullptr);
        if (results) Click(results);
        return results;
    }
    // The preview's read of a listed row: the whole file, or no preview and
    // a reason for the pane.
    void ExpectPreview(TTreeNode* listed, const std::string& path, const Bytes& content,
                       bool whole) {
        TListItem* row = nullptr;
        for (TListItem* r : Form1->Files->Items->Rows()) {
            std::string caption = r->Caption.str();
            if (!caption.empty() && caption[0] == '?') caption[0] = '_';
            if (caption == path) row = r;
        }
        ASSERT_NE(row, nullptr) << path;
        VZ_RecoverRequest request;
        request.SourceNode = listed;
        request.FileRow = row;
        request.Flags = VZ_RECOVER_TO_MEMORY;
        SetLastError(ERROR_SUCCESS);
        auto* block = reinterpret_cast<uint8_t*>(
            Form1->SourceCache->RecoverFile(Form1->Extractor.get(), &request));
        const std::string why = PreviewUnreadableReason(
            Form1->Extractor->LastOutcome, content.size(), block ? ERROR_SUCCESS : GetLastError());
        EXPECT_EQ(block != nullptr && why.empty(), whole)
            << "the preview of " << path << ": " << why;
        if (block && whole) EXPECT_TRUE(std::equal(content.begin(), content.end(), block)) << path;
        std::free(block);
    }
    std::string copy_;
};

// The regular files below a folder and their bytes in all.
std::map<std::string, uint64_t> FilesBelow(const fs::path& folder, uint64_t& total) {
    std::map<std::string, uint64_t> files;
    total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = entry.file_size();
            total += entry.file_size();
        }
    return files;
}

std::string Summary(uint32_t written, uint32_t incomplete, uint32_t failed, uint32_t folders) {
    std::string text = "- recovered " + std::to_string(written) + " file(s)";
    if (incomplete)
        text += ", " + std::to_string(incomplete) + " of them with unreadable parts or cut short";
    if (failed) text += ", " + std::to_string(failed) + " failed";
    if (folders)
        text += ", " + std::to_string(folders) + " folder(s) whose entries could not be read";
    return text;
}

struct Cut {
    const char* what;
    const char* volume;
    uint64_t bytes;
    const char* kinds;  // the outcomes met: "cut", "failed", "folder", "whole"
};

class CutVolume : public CutSource, public ::testing::WithParamInterface<Cut> {};

// Everything that can be selected is recovered from the cut copy: each file
// is what The Sleuth Kit reads of it up to the source's end, and its line
// says whether it is whole, cut where the source ends or not there at all.
// A file of the root previews as it is recovered: whole when its line says
// so, else not at all (the pane then says why).
TEST_P(CutVolume, WritesWhatTheSourceHoldsAndSaysWhy) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const Cut& cut = GetParam();
    const auto volume = fixtures::FindVolume(cut.volume);
    ASSERT_TRUE(volume.has_value());
    const bool ntfs = volume->fs == "ntfs";
    const uint64_t unit = ntfs ? 4096 : 512;
    TTreeNode* image = ListCut(volume->image, cut.bytes);
    ASSERT_NE(image, nullptr);
    Select();
    const fs::path target = Recover();
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 3u);

    std::map<std::string, fixtures::Entry> manifest;
    for (const fixtures::Entry& e : fixtures::Manifest(cut.volume))
        if (!e.realloc) manifest[e.path] = e;
    uint32_t written = 0, incomplete = 0, failed = 0, folders = 0;
    std::set<std::string> kinds;
    for (const Line& line : ParseLines(log)) {
        SCOPED_TRACE(line.path + " ... " + line.end);
        if (line.folder) {
            if (line.end == kFolderPastEnd) {
                ++folders;
                // Its own entries lie past the end: its first unit does.
                const auto e = manifest.find(line.path);
                ASSERT_NE(e, manifest.end());
                const auto units = DataUnits(*volume, e->second.inode);
                ASSERT_FALSE(units.empty());
                EXPECT_GE(units[0] * unit, cut.bytes);
                kinds.insert("folder");
            }
            continue;
        }
        const auto e = manifest.find(line.path);
        ASSERT_NE(e, manifest.end()) << "a file The Sleuth Kit does not list";
        const fixtures::Entry& entry = e->second;
        ASSERT_TRUE(entry.Content().has_value());
        const Bytes content = *entry.Content();
        const uint64_t held =
            HeldBytes(DataUnits(*volume, entry.inode.substr(0, entry.inode.find('('))), unit,
                      entry.size, ntfs, cut.bytes);
        if (line.path.find('/') == std::string::npos)
            ExpectPreview(image, line.path, content, held == entry.size);
        const fs::path file = target / line.path;
        if (held == 0 && entry.size > 0) {
            EXPECT_EQ(line.end, kNothingHeld);
            EXPECT_FALSE(fs::exists(file)) << "nothing is written for it";
            ++failed;
            kinds.insert("failed");
            continue;
        }
        ASSERT_TRUE(fs::exists(file));
        const Bytes got = testsupport::ReadBytes(file);
        EXPECT_EQ(got.size(), held) << "the file holds what the source holds of it, no more";
        EXPECT_TRUE(got.size() <= content.size() &&
                    std::equal(got.begin(), got.end(), content.begin()))
            << "it begins as The Sleuth Kit reads it";
        ++written;
        if (held == entry.size) {
            EXPECT_EQ(line.end, "OK.");
            kinds.insert("whole");
        } else {
            EXPECT_EQ(line.end, "Kept, but cut short at " + std::to_string(held) +
                                    " bytes of its " + std::to_string(entry.size) +
                                    " bytes: " + kSourceEnds);
            ++incomplete;
            kinds.insert("cut");
        }
    }
    std::string seen;
    for (const std::string& kind : kinds) seen += (seen.empty() ? "" : " ") + kind;
    EXPECT_EQ(seen, cut.kinds) << "what the cut leaves of the volume";

    // The summary, the status bar and the target agree with the lines.
    EXPECT_EQ(log.back(), Summary(written, incomplete, failed, folders));
    EXPECT_EQ(Form1->StatusText(), "Recovered " + std::to_string(written) + " file(s)");
    uint64_t total = 0;
    EXPECT_EQ(FilesBelow(target, total).size(), written);
    EXPECT_LE(total, cut.bytes) << "nothing written beyond what the source holds";

    // Past-the-end lines stand once per folder, right after its own line.
    std::set<std::string> named;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind(kPastEnd, 0) != 0) continue;
        size_t line = i;
        while (line > 0 && log[line - 1].rfind(kPastEnd, 0) == 0) --line;
        ASSERT_GT(line, 0u);
        const auto parsed = ParseLines({log.begin(), log.begin() + long(line)});
        ASSERT_FALSE(parsed.empty());
        EXPECT_TRUE(parsed.back().folder && log[line - 1].rfind("Extracting ", 0) == 0)
            << "after a folder's own line: " << log[i] << "\n"
            << ::testing::PrintToString(log);
        EXPECT_TRUE(named.insert(parsed.back().path).second || line != i)
            << "once per folder: " << parsed.back().path;
    }
}

// fat16.img: frag.bin lies in sectors 98 to 103, 108 to 113 and 118 to 123,
// around KEEPA.BIN and KEEPB.BIN, its last byte in sector 122, the first of
// its last cluster; big.bin in 176 to 775, the deleted folder
// _onedir in 776 and 777, the deleted _one.txt from 788 on; docs in 148 and
// 149, its level2 in 150 and 151 and its files from 154 on. ntfs512.img (4 KiB
// clusters): frag_a.bin and frag_b.bin in turns from cluster 2561 to 2581,
// medium.bin in 2582 to 2586, the compressed and the sparse file after them.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutVolume,
    ::testing::Values(
        Cut{"FatInsideAFileMidSector", "fat16", 400 * 512 + 100, "cut failed folder whole"},
        Cut{"FatBetweenFiles", "fat16", 776 * 512, "failed folder whole"},
        Cut{"FatInsideAFragmentedFile", "fat16", 110 * 512, "cut failed folder whole"},
        Cut{"FatInsideAFoldersCluster", "fat16", 149 * 512, "failed folder whole"},
        Cut{"FatAfterAFilesLastByteInsideItsLastCluster", "fat16", 123 * 512,
            "failed folder whole"},
        Cut{"FatAtAFoldersStart", "fat16", 148 * 512, "failed folder whole"},
        Cut{"NtfsInsideInterleavedFiles", "ntfs512", 2580 * 4096, "cut failed whole"},
        Cut{"NtfsBetweenFiles", "ntfs512", 2582 * 4096, "failed whole"},
        Cut{"NtfsInsideAFileMidSector", "ntfs512", 2584 * 4096 + 1000, "cut failed whole"}),
    [](const auto& param) { return std::string(param.param.what); });

// A folder whose first sector the source holds is entered and lists what it
// holds: the names past the end stand once, right under its own line, and
// not again when the walk comes back through it; a folder inside it whose
// entries lie past the end says so on its own line.
TEST_F(CutSource, PastTheEndLinesStandOnceUnderTheirFolder) {
    ASSERT_NE(ListCut("fat16.img", 149 * 512), nullptr);
    Select({"docs", "readme.txt"});
    const fs::path target = Recover();
    const std::vector<std::string> expected = {
        "Recovering files to \"" + target.string() + "\" ...",
        "Extracting docs ...",
        kPastEnd + "level2, Long file name with spaces.txt, ?emoved.txt",
        "Extracting     level2 ... " + kFolderPastEnd,
        "Extracting     _emoved.txt ... " + kNothingHeld,
        "Extracting     Long file name with spaces.txt ... " + kNothingHeld,
        "Extracting readme.txt ... OK.",
        "- recovered 1 file(s), 2 failed, 1 folder(s) whose entries could not be read",
    };
    EXPECT_EQ(LogLines(), expected);
}

// A folder whose entries lie past the end of the source lists nothing, and a
// click on it says why in one line, rather than show an empty list.
TEST_F(CutSource, AClickOnAFolderPastTheEndSaysWhyItIsEmpty) {
    TTreeNode* image = ListCut("fat16.img", 148 * 512);
    ASSERT_NE(image, nullptr);
    TTreeNode* docs = apptest::FindChild(image, "docs");
    ASSERT_NE(docs, nullptr);
    Form1->sListView1->Items->Clear();
    Click(docs);
    EXPECT_EQ(Form1->Files->Items->Count, 0);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "The folder docs cannot be listed: its entries lie past the end of "
                              "the disk or image, so they could not be read."}));
}

// A FAT32 volume of one-sector clusters made by mkfs.fat and mtools, the
// sectors of its folders as istat gives them, and the names they hold.
class CutFat32 : public CutSource {
protected:
    // Makes intact.img and runs the mtools commands of `files` on it (in
    // the work folder, where F01.TXT ... F40.TXT hold "file NN\n").
    bool Make(const std::string& files) {
        work_ = program / "volume";
        fs::create_directories(work_);
        intact_ = (work_ / "intact.img").string();
        return testsupport::RunShell("set -e; cd '" + work_.string() +
                                     "'; mkfs.fat -C -F 32 -s 1 intact.img 40960 >/dev/null; "
                                     "for i in $(seq -w 1 40); do printf 'file %s\\n' $i > "
                                     "F$i.TXT; done; " +
                                     files) == 0;
    }
    // The sectors of the folder of this inode (the root's is 2).
    std::vector<uint64_t> Sectors(const std::string& inode) const {
        std::vector<uint64_t> sectors;
        bool in = false;
        for (const std::string& line :
             testsupport::CommandLines("istat -f fat32 '" + intact_ + "' " + inode)) {
            if (line.rfind("Sectors:", 0) == 0) in = true;
            std::istringstream numbers(in ? line : "");
            for (uint64_t n = 0; numbers >> n;)
                if (n) sectors.push_back(n);
        }
        return sectors;
    }
    // The names of the F*.TXT entries a sector of the intact image holds.
    std::set<std::string> NamesIn(uint64_t sector) const {
        const Bytes bytes = testsupport::ReadBytes(intact_);
        std::set<std::string> names;
        for (uint64_t at = sector * 512; at < sector * 512 + 512; at += 32)
            if (bytes[at] == 'F' && bytes[at + 8] == 'T')
                names.insert(std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 3) +
                             ".TXT");
        return names;
    }
    // A copy cut where the sector begins, listed; The Sleuth Kit reads
    // nothing of the folder of `inode` there, and names that sector.
    TTreeNode* ListCutAt(uint64_t sector, const std::string& inode) {
        copy_ = (work_ / "cut.img").string();
        fs::copy_file(intact_, copy_);
        fs::resize_file(copy_, sector * 512);
        std::string tsk;
        for (const std::string& line :
             testsupport::CommandLines("fls -f fat32 '" + copy_ + "' " + inode + " 2>&1; true"))
            tsk += line + "\n";
        EXPECT_NE(tsk.find("Address missing in partial image: " + std::to_string(sector)),
                  std::string::npos)
            << tsk;
        return List(copy_);
    }
    std::set<std::string> Listed() const {
        std::set<std::string> listed;
        for (TListItem* row : Form1->Files->Items->Rows()) listed.insert(row->Caption.str());
        return listed;
    }
    fs::path work_;
    std::string intact_;
};

std::string ReadInPart(const std::string& folder, uint64_t from) {
    return "The folder " + folder + " was read only in part: its entries from byte " +
           std::to_string(from) +
           " of the folder on lie past the end of the disk or image, so they could not be read.";
}

// A folder of three clusters (42 entries), cut where its third begins: the
// listing gives the entries of the first two and says, once, from which
// byte of the folder on the rest lies past the end. A recovery that walks
// into the folder says it once, right under the folder's line, and counts
// it with the folders whose entries could not be read.
TEST_F(CutFat32, AFolderCutInsideIsReadInPartAndSaysSo) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    REQUIRE_TOOL("mcopy", "mtools");
    REQUIRE_TOOL("fls", "sleuthkit");
    ASSERT_TRUE(Make("mmd -i intact.img ::/DIR; mcopy -i intact.img F*.TXT ::/DIR/"))
        << "mkfs.fat (dosfstools) and mtools are needed";
    std::string inode;
    for (const std::string& line : testsupport::CommandLines("fls -f fat32 '" + intact_ + "'"))
        if (line.ends_with("\tDIR")) inode = line.substr(4, line.find(':') - 4);
    ASSERT_FALSE(inode.empty());
    const std::vector<uint64_t> sectors = Sectors(inode);
    ASSERT_EQ(sectors.size(), 3u) << "42 entries: three clusters of 16";
    std::set<std::string> held = NamesIn(sectors[0]);
    held.merge(NamesIn(sectors[1]));
    ASSERT_EQ(held.size(), 30u);
    ASSERT_EQ(NamesIn(sectors[2]).size(), 10u);

    TTreeNode* image = ListCutAt(sectors[2], inode);
    ASSERT_NE(image, nullptr);
    TTreeNode* folder = apptest::FindChild(image, "DIR");
    ASSERT_NE(folder, nullptr);
    Form1->sListView1->Items->Clear();
    Click(folder);
    EXPECT_EQ(Listed(), held);
    const std::string inPart = ReadInPart("DIR", 1024);
    EXPECT_EQ(LogLines(), std::vector<std::string>{inPart});

    Click(image);
    Select({"DIR"});
    const fs::path target = Recover();
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 2 + 1 + held.size() + 1);
    EXPECT_EQ(log[1], "Extracting DIR ...");
    EXPECT_EQ(log[2], inPart);
    for (size_t i = 3; i + 1 < log.size(); ++i) {
        EXPECT_TRUE(log[i].starts_with("Extracting     F")) << log[i];
        EXPECT_TRUE(log[i].ends_with(".TXT ... OK.")) << log[i];
    }
    EXPECT_EQ(log.back(), Summary(30, 0, 0, 1));
    EXPECT_EQ(Form1->StatusText(), "Recovered 30 file(s)");
    uint64_t total = 0;
    const auto files = FilesBelow(target, total);
    ASSERT_EQ(files.size(), held.size());
    for (const std::string& name : held) {
        const std::string number = name.substr(1, 2);
        EXPECT_EQ(testsupport::ReadText((target / "DIR" / name).string()), "file " + number + "\n")
            << name;
    }
}

// The root of 20 entries, cut where its second cluster begins: the listing of
// the volume gives the 16 of its first cluster and names the root as read
// in part.
TEST_F(CutFat32, ARootCutInsideIsReadInPartAndSaysSo) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    REQUIRE_TOOL("mcopy", "mtools");
    REQUIRE_TOOL("fls", "sleuthkit");
    ASSERT_TRUE(Make("rm F2[1-9].TXT F3?.TXT F40.TXT; mcopy -i intact.img F*.TXT ::/"))
        << "mkfs.fat (dosfstools) and mtools are needed";
    const std::vector<uint64_t> sectors = Sectors("2");
    ASSERT_EQ(sectors.size(), 2u) << "20 entries: two clusters of 16";
    const std::set<std::string> held = NamesIn(sectors[0]);
    ASSERT_EQ(held.size(), 16u);
    ASSERT_EQ(NamesIn(sectors[1]).size(), 4u);

    TTreeNode* image = ListCutAt(sectors[1], "2");
    ASSERT_NE(image, nullptr);
    std::set<std::string> files = Listed();
    for (auto it = files.begin(); it != files.end();)
        it = it->ends_with(".TXT") ? std::next(it) : files.erase(it);  // the scans' rows
    EXPECT_EQ(files, held);
    const auto log = LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), ReadInPart(image->Text.str(), 512)), 1)
        << ::testing::PrintToString(log);
}

// Finds of a signature scan are raw ranges of the source. One that the scan
// ended where the source ends was written whole as far as the scan knew it,
// but may go on past it, and says so; one that runs past the end is cut
// there, and one wholly past it fails and leaves no file. A preview reads no
// further than the source either.
TEST_F(CutSource, AFindAtTheSourcesEndSaysSo) {
    TTreeNode* image = ListCut("fat16.img", 4096 * 512);
    ASSERT_NE(image, nullptr);
    struct Case {
        const char* name;
        uint64_t start, size;
        std::string end;
        uint64_t written;  // bytes of the file left in the target
        bool previewed;
    } cases[] = {
        {"inside.jpg", 1024, 4096, "OK.", 4096, true},
        {"ends at the end.jpg", 2093056, 4096,
         "Kept, but cut short at 4096 bytes: the disk or image ends there, where the scan ended "
         "the file, and its whole size is not known.",
         4096, true},
        {"across.jpg", 2093056, 4097,
         "Kept, but cut short at 4096 bytes of its 4097 bytes: the disk or image ends there.", 4096,
         true},
        {"beyond.jpg", 3000000, 10, kNothingHeld, 0, false},
    };
    std::vector<Find> finds;
    for (const Case& c : cases) finds.push_back({c.name, c.start, c.size});
    TTreeNode* results = AddFinds(image, SCAN_FORMATS, "jpg", finds);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(Form1->Files->Items->Count, 4);
    const std::vector<uint8_t> source = testsupport::ReadBytes(copy_);

    // The preview's block holds what the source holds, never more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VZ_RecoverRequest request;
        request.SourceNode = results;
        request.FileRow = apptest::FindRow(Form1->Files, c.name);
        request.Flags = VZ_RECOVER_TO_MEMORY;
        ASSERT_NE(request.FileRow, nullptr);
        auto* block = reinterpret_cast<uint8_t*>(
            Form1->SourceCache->RecoverFile(Form1->Extractor.get(), &request));
        EXPECT_EQ(block != nullptr, c.previewed);
        if (block)
            EXPECT_TRUE(std::equal(block, block + c.written, source.begin() + long(c.start)));
        std::free(block);
    }

    Select({});
    const fs::path target = Recover();
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 6u);
    std::map<std::string, std::string> ends;
    for (const Line& line : ParseLines(log)) ends[line.path] = line.end;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ends[c.name], c.end);
        if (c.written == 0) {
            EXPECT_FALSE(fs::exists(target / c.name));
            continue;
        }
        EXPECT_EQ(testsupport::ReadBytes(target / c.name),
                  std::vector<uint8_t>(source.begin() + long(c.start),
                                       source.begin() + long(c.start + c.written)));
    }
    EXPECT_EQ(log.back(),
              "- recovered 3 file(s), 2 of them with unreadable parts or cut short, 1 failed");
}

// An image that ends 64 bytes into a sector: the scans end a find that runs
// to the end with those bytes, and its recovery and preview keep them, as a
// listed file's recovery does.
TEST_F(CutSource, AFindKeepsThePartialLastSector) {
    const uint64_t length = 4096 * 512 + 64, start = 4090 * 512;
    TTreeNode* image = ListCut("fat16.img", length);
    ASSERT_NE(image, nullptr);
    TTreeNode* results =
        AddFinds(image, SCAN_FORMATS, "jpg", {{"tail.jpg", start, length - start}});
    ASSERT_NE(results, nullptr);
    const Bytes source = testsupport::ReadBytes(copy_);
    ASSERT_EQ(source.size(), length);
    const Bytes tail(source.begin() + long(start), source.end());

    VZ_RecoverRequest request;
    request.SourceNode = results;
    request.FileRow = apptest::FindRow(Form1->Files, "tail.jpg");
    request.Flags = VZ_RECOVER_TO_MEMORY;
    ASSERT_NE(request.FileRow, nullptr);
    auto* block = reinterpret_cast<uint8_t*>(
        Form1->SourceCache->RecoverFile(Form1->Extractor.get(), &request));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), block))
        << "the preview holds the last 64 bytes";
    std::free(block);

    Select({"tail.jpg"});
    const fs::path target = Recover();
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "Extracting tail.jpg ... Kept, but cut short at " +
                          std::to_string(tail.size()) +
                          " bytes: the disk or image ends there, where the scan ended the file, "
                          "and its whole size is not known.");
    EXPECT_EQ(testsupport::ReadBytes(target / "tail.jpg"), tail);
}

// A file record found by the NTFS record scan is recovered as a listed file
// is: where its data runs past the end of the source, it is cut there.
TEST_F(CutSource, ARecordFindIsCutWhereTheSourceEnds) {
    const auto medium = fixtures::Find(fixtures::Manifest("ntfs512"), "medium.bin");
    ASSERT_TRUE(medium);
    const Bytes content = *medium->Content();
    // medium.bin's data lies in clusters 2582 to 2586; its record (73) in
    // the first run of $MFT, which starts at the cluster the boot sector names.
    const uint64_t end = 2584 * 4096 + 1000, held = 2 * 4096 + 1000;
    TTreeNode* image = ListCut("ntfs512.img", end);
    ASSERT_NE(image, nullptr);
    const Bytes source = testsupport::ReadBytes(copy_);
    const uint64_t record = layout::Le64(source.data() + 0x30) * 4096 + 73 * 1024;
    ASSERT_EQ(std::memcmp(source.data() + record, "FILE", 4), 0);
    TTreeNode* results =
        AddFinds(image, SCAN_NTFS_RECORDS, "bin", {{"medium.bin", record, content.size()}});
    ASSERT_NE(results, nullptr);
    Select({"medium.bin"});
    const fs::path target = Recover();
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "Extracting medium.bin ... Kept, but cut short at " + std::to_string(held) +
                          " bytes of its " + std::to_string(content.size()) +
                          " bytes: " + kSourceEnds);
    EXPECT_EQ(testsupport::ReadBytes(target / "medium.bin"),
              Bytes(content.begin(), content.begin() + long(held)));
}

// A FAT16 volume of 512-byte sectors in 4 MiB whose boot sector claims 4096
// bytes per sector: it then claims 32 MiB, and its table, root folder and
// clusters are read eight times further into the image than the real ones.
// The volume is made so that all the damaged view checks lies where it
// reads them: a file that begins each copy of its table with the media
// entry and holds zeros after it (free clusters, so each chain runs on
// cluster after cluster, and each file says its chain is broken), and a
// file of root entries, BIG.BIN's and AFTER.BIN's, where it reads its root.
// BIG.BIN then runs past the image's end and AFTER.BIN lies wholly past it.
// Nothing is written for what lies past the end: BIG.BIN is cut where the
// image ends, AFTER.BIN fails and leaves no file, and all that is written is
// no more than the image holds.
TEST_F(CutSource, ADamagedSectorSizeWritesNoMoreThanTheImageHolds) {
    REQUIRE_TOOL("mkfs.fat", "dosfstools");
    REQUIRE_TOOL("mcopy", "mtools");
    const fs::path work = program / "volume";
    fs::create_directories(work);
    const std::string image = (work / "image.img").string();
    const auto run = [&](const std::string& script) {
        return testsupport::RunShell("set -e; cd '" + work.string() + "'; " + script) == 0;
    };
    ASSERT_TRUE(run("mkfs.fat -C -F 16 -s 1 -R 32 -r 512 image.img 4096 >/dev/null"));
    Bytes boot = testsupport::ReadBytes(image);
    const uint64_t reserved = layout::Le16(boot.data() + 14), fats = boot[16];
    const uint64_t perFat = layout::Le16(boot.data() + 22);
    const uint64_t rootSectors = layout::Le16(boot.data() + 17) * 32 / 512;
    const uint64_t tables = reserved + fats * perFat, data = tables + rootSectors;
    // The cluster (of one sector) at the root's place in the damaged view;
    // the clusters before it hold the damaged view's table, whose copies
    // begin at sectors 8 x reserved and 8 x (reserved + perFat).
    const uint64_t sub = 8 * tables - data + 2;
    ASSERT_GE(8 * reserved, data);
    Bytes lead((sub - 2) * 512, 0);
    for (uint64_t copy = 0; copy < fats; ++copy) {
        const uint64_t at = (8 * (reserved + copy * perFat) - data) * 512;
        const uint8_t media[] = {0xF8, 0xFF, 0xFF, 0xFF};
        std::copy(std::begin(media), std::end(media), lead.begin() + long(at));
    }
    ASSERT_TRUE(testsupport::WriteBytes((work / "lead").string(), lead));
    // The damaged view's root: 4 of its sectors, which the two entries and
    // zeros fill.
    ASSERT_TRUE(testsupport::WriteBytes((work / "root").string(), Bytes(4 * 4096, 0)));
    ASSERT_TRUE(
        run("mcopy -i image.img lead ::/LEAD.BIN; mcopy -i image.img root ::/ROOT.BIN; "
            "head -c 2600000 /dev/zero | tr '\\0' B > big; "
            "head -c 300000 /dev/zero | tr '\\0' A > after; "
            "mcopy -i image.img big ::/BIG.BIN; "
            "mcopy -i image.img after ::/AFTER.BIN"))
        << "mkfs.fat (dosfstools) and mtools are needed";
    Bytes bytes = testsupport::ReadBytes(image);
    ASSERT_EQ(bytes.size(), 4u << 20);
    ASSERT_EQ(layout::Le16(bytes.data() + 11), 512u);
    // ROOT.BIN lies where the damaged view reads its root; BIG.BIN's and
    // AFTER.BIN's entries in the real root are copied there.
    const auto entry = [&](const char* name) {
        for (uint64_t at = tables * 512; at < data * 512; at += 32)
            if (std::memcmp(bytes.data() + at, name, 11) == 0) return at;
        ADD_FAILURE() << name;
        return uint64_t{0};
    };
    ASSERT_EQ(layout::Le16(bytes.data() + entry("ROOT    BIN") + 26), sub);
    const uint64_t big = layout::Le16(bytes.data() + entry("BIG     BIN") + 26);
    std::copy_n(bytes.begin() + long(entry("BIG     BIN")), 32,
                bytes.begin() + long(8 * tables * 512));
    std::copy_n(bytes.begin() + long(entry("AFTER   BIN")), 32,
                bytes.begin() + long(8 * tables * 512 + 32));
    bytes[11] = 0x00;
    bytes[12] = 0x10;
    testsupport::WriteBytes(image, bytes);

    ASSERT_NE(List(image), nullptr);
    ASSERT_NE(apptest::FindRow(Form1->Files, "BIG.BIN"), nullptr);
    Select({"BIG.BIN", "AFTER.BIN"});
    const fs::path target = Recover();
    uint64_t total = 0;
    const auto files = FilesBelow(target, total);
    EXPECT_LE(total, bytes.size());
    // BIG.BIN's first cluster, where the damaged view places it.
    const uint64_t bigAt = (tables + 4 + (big - 2) * 1) * 4096;
    ASSERT_LT(bigAt, bytes.size());
    const uint64_t kept = bytes.size() - bigAt;
    EXPECT_EQ(files, (std::map<std::string, uint64_t>{{"BIG.BIN", kept}}));
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "Extracting AFTER.BIN ... " + kNothingHeld);
    // The zeros it reads as the table link none of BIG.BIN's clusters after
    // its first: those it holds were taken as the clusters that follow.
    const uint64_t unlinked = (kept + 4095) / 4096 - 1;
    EXPECT_EQ(log[2], "Extracting BIG.BIN ... Kept, but cut short at " + std::to_string(kept) +
                          " bytes of its 2600000 bytes: " + kSourceEnds +
                          " Kept, but its cluster chain is broken: the table marks " +
                          std::to_string(unlinked) +
                          " of its clusters free or does not link them to it, so from byte 4096 "
                          "on it may hold data that is not its own.");
    EXPECT_EQ(log[3],
              "- recovered 1 file(s), 1 of them with unreadable parts, cut short or on a broken "
              "cluster chain, 1 failed");
    EXPECT_EQ(Form1->StatusText(), "Recovered 1 file(s)");
}

}  // namespace
