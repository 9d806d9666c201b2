// Recovery of a whole selection through the walk and the source cache,
// compared byte for byte with icat's output; names from a crafted image that
// try to leave the target folder; files already in the target folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "disk/items/file_row.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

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

// Runs a shell script in `folder`; the image makers come from dosfstools and mtools.
bool RunIn(const std::string& folder, const std::string& script) {
    return testsupport::RunShell("set -e; cd '" + folder + "'; " + script) == 0;
}

// Marks the FAT32 "next free cluster" hint of image.img unknown, so that the
// next file is written from the volume's start, into the holes.
const char* kForgetNextFree =
    "fsinfo=$(od -An -tu2 -j 48 -N2 --endian=little image.img | tr -d ' '); "
    "printf '\\377\\377\\377\\377' | "
    "dd of=image.img bs=1 seek=$((fsinfo * 512 + 492)) conv=notrunc status=none; ";

// What icat reads for the deleted entry whose path ends with `suffix`.
std::vector<uint8_t> Icat(const std::string& folder, const std::string& fs,
                          const std::string& suffix) {
    const std::string image = "'" + folder + "/image.img'";
    std::string inode;
    for (const auto& line : testsupport::CommandLines("fls -r -p -d -f " + fs + " " + image)) {
        const size_t star = line.find("* "), colon = line.find(':');
        if (line.size() > suffix.size() && star != std::string::npos && colon > star &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            inode = line.substr(star + 2, colon - star - 2);
    }
    EXPECT_FALSE(inode.empty()) << "fls lists no deleted " << suffix;
    if (inode.empty()) return {};
    const std::string out = folder + "/icat.bin";
    EXPECT_EQ(
        testsupport::RunShell("icat -f " + fs + " " + image + " " + inode + " > '" + out + "'"), 0);
    return testsupport::ReadBytes(out);
}

TListItem* RowEndingWith(Window& w, const std::string& suffix) {
    for (TListItem* row : w.files->Items->Rows()) {
        const std::string caption = row->Caption.c_str();
        if (caption.size() >= suffix.size() &&
            caption.compare(caption.size() - suffix.size(), suffix.size(), suffix) == 0)
            return row;
    }
    return nullptr;
}

// Recovers one row of the listed node into the folder; the result, what was
// written and what the extractor says of it.
struct OneFile {
    uintptr_t result = 0;
    std::vector<uint8_t> bytes;
    RecoverOutcome outcome;
};
OneFile RecoverRow(Window& w, TTreeNode* node, TListItem* row, const std::string& folder) {
    TFileExtractor extractor;
    extractor.Cache = &w.cache;
    extractor.DestinationFolder = folder.c_str();
    VZ_RecoverRequest request;
    request.SourceNode = node;
    request.FileRow = row;
    OneFile out;
    out.result = w.cache.RecoverFile(&extractor, &request);
    if (!extractor.LastTargetPath.IsEmpty())
        out.bytes = testsupport::ReadBytes(extractor.LastTargetPath.c_str());
    out.outcome = extractor.LastOutcome;
    return out;
}

// A deleted file written into the holes around a live one: its clusters are
// the free ones from its first on, never those of the live file between them.
// Passing over those is right here, but could as well have passed over a
// file that took the deleted one's clusters: the outcome says where.
TEST(DeletedFat, APieceAfterALiveFileIsTakenFromTheFreeClusters) {
    const std::string base = testsupport::FreshFolder("deleted_around_live");
    ASSERT_FALSE(base.empty());
    ASSERT_TRUE(
        RunIn(base,
              "mkfs.fat -C -F 32 -s 1 image.img 40960 >/dev/null; "
              "head -c 1536 /dev/urandom > fill1; head -c 1024 /dev/urandom > keep; "
              "head -c 1536 /dev/urandom > fill2; head -c 2660 /dev/urandom > victim; "
              "mcopy -i image.img fill1 ::/FILL1.BIN; mcopy -i image.img keep ::/KEEP.BIN; "
              "mcopy -i image.img fill2 ::/FILL2.BIN; "
              "mdel -i image.img ::/FILL1.BIN ::/FILL2.BIN; " +
                  std::string(kForgetNextFree) +
                  "mcopy -i image.img victim ::/VICTIM.BIN; mdel -i image.img ::/VICTIM.BIN"))
        << "mkfs.fat (dosfstools) and mtools are needed";
    const std::string image = base + "/image.img";
    const auto victim = testsupport::ReadBytes(base + "/victim");
    // icat takes the free clusters around KEEP.BIN: the file as it was.
    ASSERT_EQ(Icat(base, "fat32", "ICTIM.BIN"), victim);

    Window w;
    TTreeNode* source = w.AddImageSource(image);
    ASSERT_TRUE(w.Click(source));
    TListItem* row = RowEndingWith(w, "ICTIM.BIN");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(FileRow::IsDeleted(row));
    const OneFile got = RecoverRow(w, source, row, base + "/out");
    EXPECT_EQ(got.result, 1u);
    EXPECT_EQ(got.bytes, victim);
    // KEEP.BIN's two clusters were passed over after FILL1.BIN's three.
    EXPECT_FALSE(got.outcome.Whole());
    EXPECT_EQ(got.outcome.PassedInUse, 2u);
    EXPECT_EQ(got.outcome.FirstGap, 1536u);
    EXPECT_EQ(got.outcome.Cut, RecoverCut::None);
    EXPECT_EQ(got.outcome.Unreadable, 0u);
    // The live file is as it was.
    TListItem* keep = RowEndingWith(w, "KEEP.BIN");
    ASSERT_NE(keep, nullptr);
    EXPECT_FALSE(FileRow::IsDeleted(keep));
    EXPECT_EQ(RecoverRow(w, source, keep, base + "/out").bytes,
              testsupport::ReadBytes(base + "/keep"));
}

// A deleted file in the volume's last two clusters, the only ones free when
// it was written: its walk over the free clusters reaches the last one.
TEST(DeletedFat, AFileInTheVolumesLastTwoClustersRecoversWhole) {
    const std::string base = testsupport::FreshFolder("deleted_at_the_end");
    ASSERT_FALSE(base.empty());
    ASSERT_TRUE(
        RunIn(base,
              "mkfs.fat -C -F 12 -s 1 image.img 512 >/dev/null; "
              "free=$(mdir -i image.img :: | sed -n 's/ bytes free//p' | tr -d ' '); "
              "head -c $((free - 1024)) /dev/urandom > fill; "
              "head -c 1000 /dev/urandom > victim; "
              "mcopy -i image.img fill ::/FILL.BIN; mcopy -i image.img victim ::/VICTIM.BIN; "
              "mdel -i image.img ::/VICTIM.BIN"))
        << "mkfs.fat (dosfstools) and mtools are needed";
    const auto victim = testsupport::ReadBytes(base + "/victim");
    ASSERT_EQ(Icat(base, "fat12", "ICTIM.BIN"), victim);

    Window w;
    TTreeNode* source = w.AddImageSource(base + "/image.img");
    ASSERT_TRUE(w.Click(source));
    TListItem* row = RowEndingWith(w, "ICTIM.BIN");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(FileRow::IsDeleted(row));
    const VZ_Drive& drive = w.cache.CurrentSlot->Drive;
    ASSERT_EQ(drive.BytesPerCluster, 512);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(row->Data), drive.FatMaxCluster() - 1)
        << "its first cluster is the volume's last but one";
    const OneFile got = RecoverRow(w, source, row, base + "/out");
    EXPECT_EQ(got.result, 1u);
    EXPECT_EQ(got.bytes, victim);
    EXPECT_TRUE(got.outcome.Whole());
}

// A deleted file whose first cluster a later file took: its data is gone, and
// nothing of the later file is written under its name.
TEST(DeletedFat, AFileWhoseFirstClusterIsInUseWasOverwritten) {
    const std::string base = testsupport::FreshFolder("deleted_overwritten");
    ASSERT_FALSE(base.empty());
    ASSERT_TRUE(RunIn(base,
                      "mkfs.fat -C -F 16 -s 2 image.img 8192 >/dev/null; "
                      "head -c 3000 /dev/urandom > old; head -c 5000 /dev/urandom > new; "
                      "mmd -i image.img ::/D; mcopy -i image.img old ::/D/OLD.BIN; "
                      "mdel -i image.img ::/D/OLD.BIN; mcopy -i image.img new ::/NEW.BIN"))
        << "mkfs.fat (dosfstools) and mtools are needed";
    Window w;
    TTreeNode* source = w.AddImageSource(base + "/image.img");
    ASSERT_TRUE(w.Click(source));
    TTreeNode* folder = nullptr;
    for (int i = 0; i < source->Count; ++i)
        if (std::string(source->Item[i]->Text.c_str()) == "D") folder = source->Item[i];
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(w.Click(folder));
    TListItem* row = RowEndingWith(w, "LD.BIN");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(FileRow::IsDeleted(row));
    const OneFile got = RecoverRow(w, folder, row, base + "/out");
    EXPECT_EQ(got.result, 0u);
    EXPECT_TRUE(got.outcome.Overwritten);
    EXPECT_TRUE(got.bytes.empty());
}

}  // namespace
