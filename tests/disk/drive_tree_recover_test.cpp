// Recovery of a whole selection through the walk and the source cache,
// compared byte for byte with icat's output; names from a crafted image that
// try to leave the target folder; files already in the target folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace drivetreetest;
namespace fs = std::filesystem;

namespace {

// The walk wired as the Recover command wires it: files through RecoverFile,
// folders created on the way, the open and run-node callbacks as clicks.
struct Recovery {
    explicit Recovery(Window& window) : w(window) {
        extractor.Status = &w.status;
        extractor.Cache = &w.cache;
        walker.Status = &w.status;
        walker.Cache = &w.cache;
        walker.OnFile = [this](TListItem* row, AnsiString target, bool isFile, int) {
            if (!isFile) {
                CreateDirectoryA(target.c_str(), nullptr);
                return true;
            }
            extractor.DestinationFolder = target;
            VZ_RecoverRequest request;
            request.SourceNode = w.status.CurrentNode;
            request.FileRow = row;
            if (w.cache.RecoverFile(&extractor, &request))
                ++recovered;
            else
                ++failed;
            return true;
        };
        walker.OnOpen = [this] {
            TListItem* row = w.files->Selected;
            if (row && IsFolderRow(row)) w.Click(static_cast<TTreeNode*>(row->Data));
        };
        walker.OnRunNode = [this](TTreeNode* node) { w.Click(node); };
    }
    void Run(const std::string& target) {
        walker.Target = target.c_str();
        walker.Depth = 0;
        walker.Stop = 0;
        walker.Walk();
    }
    Window& w;
    TFileExtractor extractor;
    TFileEnum walker;
    int recovered = 0;
    int failed = 0;
};

bool Inside(const fs::path& folder, const fs::path& path) {
    const std::string f = fs::weakly_canonical(folder).string();
    const std::string p = fs::weakly_canonical(path).string();
    return p == f || p.rfind(f + "/", 0) == 0;
}

class RecoverVolume : public testing::TestWithParam<fixtures::Volume> {};

TEST_P(RecoverVolume, WholeSelectionMatchesIcat) {
    const auto& v = GetParam();
    const std::string base = testsupport::FreshFolder("recover_" + v.name);
    ASSERT_FALSE(base.empty());
    const std::string target = base + "/target";
    fs::create_directories(target);
    // A file of the same name waits in the target folder: it stays as it was.
    testsupport::WriteText(fs::path(target) / "readme.txt", "mine");

    Window w;
    TTreeNode* source = w.AddImageSource(fixtures::PathOf(v.image));
    ASSERT_TRUE(w.Click(source));
    w.files->SelectAll();
    Recovery recovery(w);
    recovery.Run(target);
    EXPECT_EQ(w.progressStarts, w.progressStops);
    EXPECT_GT(recovery.recovered, 0);

    int compared = 0;
    const auto manifest = fixtures::Manifest(v.name);
    std::map<std::string, int> names;  // hard links: one name of the record is listed
    for (const auto& e : manifest) ++names[e.inode];
    for (const auto& e : manifest) {
        if (e.deleted || !e.IsFile() || e.path.empty() || e.path[0] == '$' || e.size == 0) continue;
        if (e.path.find(':') != std::string::npos ||
            e.path.find("(Volume Label Entry)") != std::string::npos)
            continue;
        const auto expected = e.Content();
        if (!expected) continue;
        fs::path written = fs::path(target) / e.path;
        if (e.path == "readme.txt") {
            EXPECT_EQ(testsupport::ReadText(written), "mine");
            written = fs::path(target) / "readme (2).txt";
        }
        if (!fs::exists(written) && names[e.inode] > 1) continue;
        ASSERT_TRUE(fs::exists(written)) << v.name << ": " << e.path;
        const std::string got = testsupport::ReadText(written);
        EXPECT_TRUE(got.size() == expected->size() &&
                    std::equal(got.begin(), got.end(), expected->begin()))
            << v.name << ": " << e.path;
        ++compared;
    }
    EXPECT_GT(compared, 10) << v.name;
    for (const auto& entry : fs::recursive_directory_iterator(base))
        EXPECT_TRUE(Inside(target, entry.path())) << entry.path();
}

std::vector<fixtures::Volume> ImageVolumes() {
    std::vector<fixtures::Volume> out;
    for (auto& v : fixtures::Volumes())
        if (v.device.empty()) out.push_back(v);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Images, RecoverVolume, testing::ValuesIn(ImageVolumes()),
                         [](const auto& test) { return test.param.name; });

// Replaces the 13 UTF-16 characters of a one-entry long name in the image.
bool PatchLongName(std::vector<char>& image, const std::string& from, const std::u16string& to) {
    std::string needle;
    for (char c : from) needle += std::string{c, '\0'};
    // The 13 characters sit at offsets 1, 14 and 28 of the entry (5, 6 and 2 of them).
    const std::string first5 = needle.substr(0, 10);
    for (size_t at = 0; at + 32 <= image.size(); at += 32) {
        if (image[at + 11] != 0x0F || std::string(&image[at + 1], 10) != first5) continue;
        std::u16string name = to;
        if (name.size() < 13) name.push_back(u'\0');
        while (name.size() < 13) name.push_back(u'\xFFFF');
        const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < 13; ++i) {
            image[at + offsets[i]] = static_cast<char>(name[i] & 0xFF);
            image[at + offsets[i] + 1] = static_cast<char>(name[i] >> 8);
        }
        return true;
    }
    return false;
}

TEST(CraftedNames, StayInsideTheTargetFolder) {
    const std::string base = testsupport::FreshFolder("crafted");
    ASSERT_FALSE(base.empty());
    const std::string image = base + "/crafted.img";
    const std::string target = base + "/a/b/target";
    fs::create_directories(target);
    const std::vector<std::string> longNames = {"LONGNAMEAAAAA", "LONGNAMEBBBBB", "LONGNAMECCCCC",
                                                "LONGNAMEDDDDD"};
    std::string script =
        "set -e; cd '" + base + "'; mkdir in; mkfs.fat -C -F 12 crafted.img 1024 >/dev/null; ";
    for (const auto& n : longNames)
        script += "echo " + n + " > in/" + n + "; mcopy -i crafted.img in/" + n + " ::/; ";
    // Package dosfstools (mkfs.fat) and mtools (mcopy) make the image.
    ASSERT_EQ(std::system(script.c_str()), 0)
        << "mkfs.fat (dosfstools) and mcopy (mtools) are needed";

    std::ifstream in(image, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_TRUE(PatchLongName(bytes, longNames[0], u"..\\../x/y.txt"));
    ASSERT_TRUE(PatchLongName(bytes, longNames[1], u".."));
    ASSERT_TRUE(PatchLongName(bytes, longNames[2], u"/"));
    ASSERT_TRUE(PatchLongName(bytes, longNames[3], u"\\..\\..\\z"));
    std::ofstream(image, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    Window w;
    ASSERT_TRUE(w.Click(w.AddImageSource(image)));
    w.files->SelectAll();
    Recovery recovery(w);
    recovery.Run(target);
    EXPECT_EQ(recovery.failed, 0);
    EXPECT_GE(recovery.recovered, 3);
    std::set<std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        if (entry.path() == image || !entry.is_regular_file() ||
            entry.path().parent_path().filename() == "in")
            continue;
        EXPECT_TRUE(Inside(target, entry.path())) << entry.path();
        EXPECT_EQ(entry.path().parent_path(), fs::path(target)) << entry.path();
        contents.insert(testsupport::ReadText(entry.path()));
    }
    // The file named ".." is not listed at all (a dot entry); the others are written.
    for (size_t i : {0u, 2u, 3u}) EXPECT_TRUE(contents.count(longNames[i] + "\n")) << longNames[i];
}

}  // namespace
