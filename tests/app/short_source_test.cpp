// A source that ends before its volume does: listing a folder names, before
// any recovery, the files whose data lies wholly or partly past the end.
// The Sleuth Kit's istat of the whole image tells where each file lies.
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "app/engine_types.h"
#include "app/node_records.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

using apptest::AppTest;

const std::string kPrefix = "Past the end of the source (cannot be recovered whole): ";

// The names that the listing's warnings give, as The Sleuth Kit writes them;
// a name given twice shows twice.
std::multiset<std::string> NamedPastEnd() {
    std::multiset<std::string> names;
    for (const std::string& line : apptest::LogLines()) {
        if (line.rfind(kPrefix, 0) != 0) continue;
        std::string list = line.substr(kPrefix.size());
        for (size_t at = 0; at <= list.size();) {
            const size_t comma = list.find(", ", at);
            std::string name = list.substr(at, comma == std::string::npos ? comma : comma - at);
            if (!name.empty() && name[0] == '?') name[0] = '_';
            names.insert(name);
            if (comma == std::string::npos) break;
            at = comma + 2;
        }
    }
    return names;
}

// Where istat puts the data of one entry: its units (sectors for FAT,
// clusters for NTFS), each with its index in the entry's data, and the
// entry's size. A sparse NTFS cluster shows as 0 and is left out; FAT pads
// its list with zeros past the entry's last unit.
struct DataUnits {
    std::vector<std::pair<uint64_t, uint64_t>> units;  // index in the data, unit
    uint64_t size = 0;
};

DataUnits DataUnitsOf(const fixtures::Volume& volume, const std::string& inode) {
    const bool ntfs = volume.fs == "ntfs";
    const auto lines = testsupport::CommandLines("istat -f " + volume.fs + " '" +
                                                 fixtures::PathOf(volume.image) + "' " + inode);
    DataUnits data;
    uint64_t index = 0;
    bool in = false;
    std::smatch m;
    for (const std::string& line : lines) {
        if (ntfs) {
            if (line.rfind("Type:", 0) == 0) {
                in = std::regex_search(
                    line, m, std::regex(R"(^Type: \$DATA \(128-\d+\)\s+Name: N/A.*size: (\d+))"));
                if (in) data.size = std::stoull(m[1]);
                continue;
            }
        } else if (std::regex_match(line, m, std::regex(R"(^Size: (\d+))"))) {
            data.size = std::stoull(m[1]);
            continue;
        } else if (line.rfind("Sectors:", 0) == 0) {
            in = true;
            continue;
        }
        if (!in) continue;
        std::istringstream numbers(line);
        for (uint64_t n = 0; numbers >> n; ++index)
            if (!ntfs || n != 0) data.units.emplace_back(index, n);
    }
    return data;
}

struct Cut {
    std::string name;
    std::string volume;
    uint64_t bytes;          // what the short copy keeps
    uint64_t unit;           // bytes of istat's units
    std::string slack = "";  // a file the cut meets only in its last unit's slack
};

class ShortSource : public AppTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(ShortSource, TheRootListingNamesTheFilesPastTheEnd) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const Cut& cut = GetParam();
    const auto volume = fixtures::FindVolume(cut.volume);
    ASSERT_TRUE(volume.has_value());
    const std::string copy = testsupport::FreshFolderForThisTest() + "/short.img";
    std::filesystem::copy_file(fixtures::PathOf(volume->image), copy);
    std::filesystem::resize_file(copy, cut.bytes);

    std::multiset<std::string> expected;
    std::set<std::string> within;
    for (const fixtures::FlsLine& line : fixtures::Fls(cut.volume)) {
        const bool file = line.type.size() == 3 && line.type[2] == 'r';
        // A FAT folder is named when its entries lie past the end (its first
        // cluster: no cut below falls inside a folder's cluster); an NTFS
        // folder's entries are in the MFT.
        const bool fatFolder = volume->fs != "ntfs" && line.type == "d/d";
        if ((!file && !fatFolder) || line.path.find_first_of("/:") != std::string::npos ||
            line.path.find("(Volume Label Entry)") != std::string::npos)
            continue;
        // A file's last unit holds only its last bytes: a cut in the slack
        // after them leaves the file whole.
        bool past = false;
        const auto data = DataUnitsOf(*volume, line.inode.substr(0, line.inode.find('(')));
        for (const auto& [index, unit] : data.units) {
            if (file ? index * cut.unit >= data.size : index > 0) continue;
            const uint64_t held =
                file ? std::min(cut.unit, data.size - index * cut.unit) : cut.unit;
            past |= unit * cut.unit + held > cut.bytes;
        }
        if (fatFolder && !past) continue;
        if (past)
            expected.insert(line.path);
        else
            within.insert(line.path);
    }
    ASSERT_FALSE(expected.empty()) << "the cut must leave files past the end";
    ASSERT_FALSE(within.empty()) << "the cut must keep files whole";
    if (!cut.slack.empty()) ASSERT_EQ(within.count(cut.slack), 1u) << cut.slack;

    ShowMainWindow();
    TTreeNode* image = AddImage(copy);
    ASSERT_NE(image, nullptr);
    Click(image);
    ASSERT_NE(apptest::FindRow(Form1->Files, *within.begin()), nullptr) << "not listed";
    EXPECT_EQ(NamedPastEnd(), expected);
}

// fat16.img: big.bin runs from sector 176 to 775, the deleted folder
// _onedir lies at 776 and the deleted _one.txt at 788; frag.bin's last 100
// bytes lie in sector 122. ntfs512.img: the data of the root's files lies
// from cluster 2561 on, frag_a.bin and frag_b.bin in turns; the last 3616
// bytes of medium.bin (20000 bytes) lie in cluster 2586.
INSTANTIATE_TEST_SUITE_P(
    Volumes, ShortSource,
    ::testing::Values(Cut{"fat16", "fat16", 400 * 512, 512},
                      Cut{"fat16_slack", "fat16", 122 * 512 + 200, 512, "frag.bin"},
                      Cut{"ntfs512", "ntfs512", 2580 * 4096, 4096},
                      Cut{"ntfs512_slack", "ntfs512", 2586 * 4096 + 3716, 4096, "medium.bin"}),
    [](const auto& param) { return param.param.name; });

TEST_F(ShortSource, AFormatFindPastTheEndIsNamedWhenItsFolderIsListed) {
    const std::string copy = testsupport::FreshFolderForThisTest() + "/short.img";
    std::filesystem::copy_file(fixtures::PathOf("fat16.img"), copy);
    std::filesystem::resize_file(copy, 4096 * 512);
    ShowMainWindow();
    TTreeNode* image = AddImage(copy);
    ASSERT_NE(image, nullptr);
    Click(image);
    VZPluginSlot* slot = Form1->SourceCache->FindSlot(NodeRecord(image));
    ASSERT_NE(slot, nullptr);
    TGenericScanResult* store = slot->Store(SCAN_FORMATS);
    const TFoundFile hive{};
    const uint32_t folder = store->Tree.AddChild(TAbstractTree<TFoundFile>::kRoot, &hive);
    struct Case {
        const char* name;
        uint64_t start, size;
    };
    // The copy keeps 2 MiB.
    for (const Case& c :
         {Case{"inside.jpg", 1024, 4096}, Case{"ends at the end.jpg", 2093056, 4096},
          Case{"across.jpg", 2093056, 4097}, Case{"beyond.jpg", 3000000, 10}}) {
        TFoundFile find{};
        find.Name = store->Pool.Append(c.name, static_cast<uint32_t>(std::strlen(c.name) + 1));
        find.Start = c.start;
        find.Size = c.size;
        store->Tree.AddChild(folder, &find);
    }
    store->Done = 1;
    TTreeNode* results = Form1->ItemManager->AddChildItemEx(image, "jpg", -1, SCAN_FORMATS, folder);
    ASSERT_NE(results, nullptr);
    Click(results);
    ASSERT_EQ(Form1->Files->Items->Count, 4);
    EXPECT_EQ(NamedPastEnd(), (std::multiset<std::string>{"across.jpg", "beyond.jpg"}));
}

}  // namespace
