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

// The names that the listing's warnings give, as The Sleuth Kit writes them.
std::set<std::string> NamedPastEnd() {
    std::set<std::string> names;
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

// The units (sectors for FAT, clusters for NTFS) istat gives for the data of
// one entry; a sparse NTFS cluster shows as 0 and is left out.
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
            if (!ntfs || n != 0) units.push_back(n);
    }
    return units;
}

struct Cut {
    std::string volume;
    uint64_t bytes;  // what the short copy keeps
    uint64_t unit;   // bytes of istat's units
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

    std::set<std::string> expected, within;
    for (const fixtures::FlsLine& line : fixtures::Fls(cut.volume)) {
        const bool file = line.type.size() == 3 && line.type[2] == 'r';
        // A FAT folder is named when its entries lie past the end (its first
        // cluster: no cut below falls inside a folder's cluster); an NTFS
        // folder's entries are in the MFT.
        const bool fatFolder = volume->fs != "ntfs" && line.type == "d/d";
        if ((!file && !fatFolder) || line.path.find_first_of("/:") != std::string::npos ||
            line.path.find("(Volume Label Entry)") != std::string::npos)
            continue;
        bool past = false;
        const auto units = DataUnits(*volume, line.inode.substr(0, line.inode.find('(')));
        for (size_t i = 0; i < units.size() && (file || i == 0); ++i)
            past |= (units[i] + 1) * cut.unit > cut.bytes;
        if (fatFolder && !past) continue;
        (past ? expected : within).insert(line.path);
    }
    ASSERT_FALSE(expected.empty()) << "the cut must leave files past the end";
    ASSERT_FALSE(within.empty()) << "the cut must keep files whole";

    ShowMainWindow();
    TTreeNode* image = AddImage(copy);
    ASSERT_NE(image, nullptr);
    Click(image);
    ASSERT_NE(apptest::FindRow(Form1->Files, *within.begin()), nullptr) << "not listed";
    EXPECT_EQ(NamedPastEnd(), expected);
}

// fat16.img: big.bin runs from sector 176 to 775, the deleted folder
// _onedir lies at 776 and the deleted _one.txt at 788; ntfs512.img: the data of the root's files
// lies from cluster 2561 on, frag_a.bin and frag_b.bin in turns.
INSTANTIATE_TEST_SUITE_P(Volumes, ShortSource,
                         ::testing::Values(Cut{"fat16", 400 * 512, 512},
                                           Cut{"ntfs512", 2580 * 4096, 4096}),
                         [](const auto& param) { return param.param.volume; });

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
    EXPECT_EQ(NamedPastEnd(), (std::set<std::string>{"across.jpg", "beyond.jpg"}));
}

}  // namespace
