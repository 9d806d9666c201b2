// FAT folders damaged as a user meets them, listed and recovered through the
// drive tree: a root judged over all it holds; an entry listed whatever one
// byte of its name holds; a deleted folder whose cluster another folder
// holds now; end marks passed over through a folder's chain only where
// whole entries follow; a boot sector one of whose fields places the root
// or the data area elsewhere than they lie, the field taken from where the
// volume shows it, or the volume not listed. Each row checks the rows of
// the folder, the lines the listing says (naming the folder and its drive),
// and the bytes a row recovers against what The Sleuth Kit read from the
// intact volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "disk/source/recover_outcome.h"
#include "layout/le.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

using namespace drivetreetest;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A fixture image's bytes, read once and in one piece: the images run to
// tens of MiB.
const Bytes& Pristine(const std::string& image) {
    static std::map<std::string, Bytes> read;
    auto it = read.find(image);
    if (it != read.end()) return it->second;
    std::ifstream in(fixtures::PathOf(image), std::ios::binary | std::ios::ate);
    Bytes bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in) bytes.clear();
    return read.emplace(image, std::move(bytes)).first->second;
}

// A copy of a fixture volume's bytes and the places its boot sector gives.
struct FatImage {
    Bytes bytes;
    uint64_t bps = 0, spc = 0, reserved = 0, fats = 0, perFat = 0, rootEntries = 0;
    bool fat32 = false;

    explicit FatImage(const std::string& image) : bytes(Pristine(image)) {
        if (bytes.size() < 512) return;
        bps = layout::Le16(&bytes[11]);
        spc = bytes[13];
        reserved = layout::Le16(&bytes[14]);
        fats = bytes[16];
        rootEntries = layout::Le16(&bytes[17]);
        perFat = layout::Le16(&bytes[22]);
        fat32 = perFat == 0;
        if (fat32) perFat = layout::Le32(&bytes[36]);
    }
    uint64_t Data() const { return reserved + fats * perFat + (rootEntries * 32 + bps - 1) / bps; }
    uint64_t ClusterAt(uint32_t cluster) const { return (Data() + (cluster - 2) * spc) * bps; }
    // The cluster the table gives after `cluster` (FAT16 and FAT32).
    uint32_t Next(uint32_t cluster) const {
        const uint64_t table = reserved * bps;
        return fat32 ? layout::Le32(&bytes[table + 4 * cluster]) & 0x0FFFFFFF
                     : layout::Le16(&bytes[table + 2 * cluster]);
    }
    // The byte of the root's first entry.
    uint64_t Root() const {
        return fat32 ? ClusterAt(layout::Le32(&bytes[44])) : (reserved + fats * perFat) * bps;
    }
    // The byte of the first entry, from the root on, whose 11 name bytes are
    // these ("SHORT   TXT").
    uint64_t Entry(const std::string& name) const {
        for (uint64_t at = Root(); at + 32 <= bytes.size(); at += 32)
            if (std::memcmp(name.data(), &bytes[at], name.size()) == 0) return at;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
};

// The check byte long-name parts carry for a short entry's 11 name bytes.
uint8_t CheckByte(const uint8_t* name) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

// 32 bytes no folder entry holds.
Bytes Junk(uint8_t seed) {
    Bytes e(32);
    for (size_t i = 0; i < e.size(); ++i) e[i] = uint8_t(i * 37 + 11 + seed);
    e[0] = 0x01;
    e[11] = 0xC2;
    return e;
}

struct Listing {
    Window w;
    TFileExtractor extractor;
    std::string dir, image;
    TTreeNode* node = nullptr;  // the folder listed last

    explicit Listing(const std::string& name) : dir(testsupport::FreshFolder(name)) {
        extractor.Cache = &w.cache;
        extractor.DestinationFolder = (dir + "/out").c_str();
        fs::create_directories(dir + "/out");
    }
    // Writes the image and lists its folder at `path` ("" for the root, else
    // "docs/level2"), clicking through the folders on the way; the lines
    // are those of the last click alone.
    bool List(const Bytes& bytes, const std::string& path) {
        image = dir + "/volume.img";
        if (!testsupport::WriteBytes(image, bytes)) return false;
        node = w.AddImageSource(image);
        size_t from = 0;
        for (;;) {
            w.warnings.clear();
            w.errors.clear();
            if (!w.Click(node)) return false;
            if (from >= path.size()) return true;
            const size_t slash = std::min(path.find('/', from), path.size());
            TListItem* row = Row(path.substr(from, slash - from));
            if (!row || !IsFolderRow(row)) return false;
            node = static_cast<TTreeNode*>(row->Data);
            from = slash + 1;
        }
    }
    TListItem* Row(const std::string& caption) {
        for (TListItem* row : w.files->Items->Rows())
            if (caption == row->Caption.c_str()) return row;
        return nullptr;
    }
    std::set<std::string> Rows() {
        std::set<std::string> rows;
        for (TListItem* row : w.files->Items->Rows())
            if (row->Caption.c_str()[0] != '(') rows.insert(row->Caption.c_str());
        return rows;
    }
    // The place the lines give the folder listed last.
    std::string Place(const std::string& path) const { return image + "/" + path; }
    // Recovers a row of the folder listed last: what was written, and under
    // which name.
    std::pair<Bytes, std::string> Recover(const std::string& caption) {
        TListItem* row = Row(caption);
        EXPECT_NE(row, nullptr) << caption;
        if (!row) return {};
        VZ_RecoverRequest request;
        request.SourceNode = node;
        request.FileRow = row;
        EXPECT_NE(w.cache.RecoverFile(&extractor, &request), 0u) << caption;
        const std::string written = extractor.LastTargetPath.c_str();
        return {testsupport::ReadBytes(written), fs::path(written).filename().string()};
    }
};

std::string DamagedText(const std::string& place, int count) {
    return "Entries of the folder " + place + " passed over as damaged: " + std::to_string(count) +
           ". Its other entries are listed.";
}

std::string EndMarkText(const std::string& place, uint64_t at) {
    return "The end mark at byte " + std::to_string(at) + " of the folder " + place +
           " is followed by whole entries: it was passed over, and they are listed.";
}

// The line of a volume whose boot sector counts `given` copies of the table
// where copy `copy` begins at `sector`.
std::string CopiesTakenText(const std::string& place, int given, int copy, uint64_t sector) {
    return "The boot sector of the volume " + place +
           " gives its number of copies of the file allocation table as " + std::to_string(given) +
           ", but copy " + std::to_string(copy) +
           " of the file allocation table begins at sector " + std::to_string(sector) + ": " +
           std::to_string(copy) + " was taken instead.";
}

// The rows of a sound fixture's root.
const std::set<std::string> kFixtureRoot = {
    "frag.bin",       "KEEPA.BIN", "SHORT.TXT",      "KEEPB.BIN", "readme.txt",
    "onecluster.bin", ".hidden",   "Привет мир.txt", "Café.txt",  "日本語のファイル.txt",
    "OLDDATE.TXT",    "docs",      "big.bin",        "?onedir",   "?one.txt"};

std::set<std::string> Files(const char* prefix, int from, int to) {
    std::set<std::string> names;
    for (int i = from; i <= to; ++i) names.insert(prefix + std::to_string(i));
    return names;
}

struct Case {
    const char* what;
    const char* volume;
    std::function<void(FatImage&)> damage;
    std::string folder;  // its path; "" for the root
    std::set<std::string> rows;
    // The lines of the listing, from the place of the folder; errors.
    std::function<std::vector<std::string>(const std::string&)> warnings;
    std::vector<std::string> errors;
    // Rows recovered whole: the caption, the name written, the manifest's path.
    std::vector<std::array<std::string, 3>> recovered;
    bool checkFls = false;  // every row is one The Sleuth Kit lists
};

void ListAndRecover(const Case& c) {
    SCOPED_TRACE(c.what);
    FatImage image(std::string(c.volume) + ".img");
    ASSERT_GT(image.bytes.size(), 512u);
    c.damage(image);
    Listing l("fat_damage");
    ASSERT_TRUE(l.List(image.bytes, c.folder));
    EXPECT_EQ(l.Rows(), c.rows);
    const std::string place = l.Place(c.folder);
    EXPECT_EQ(l.w.warnings, c.warnings ? c.warnings(place) : std::vector<std::string>{});
    EXPECT_EQ(l.w.errors, c.errors);
    const auto manifest = fixtures::Manifest(c.volume);
    for (const auto& [caption, written, path] : c.recovered) {
        const auto want = fixtures::Find(manifest, path);
        ASSERT_TRUE(want) << path;
        const auto [bytes, name] = l.Recover(caption);
        EXPECT_EQ(name, written);
        EXPECT_EQ(bytes, *want->Content()) << caption;
        EXPECT_TRUE(l.extractor.LastOutcome.Whole()) << caption;
    }
    if (!c.checkFls) return;
    std::set<std::string> fls;
    for (const std::string& line : testsupport::CommandLines("fls -r -p '" + l.image + "'"))
        if (auto f = fixtures::ParseFls(line)) fls.insert(f->path);
    for (const std::string& row : c.rows) {
        // The Sleuth Kit shows a deleted entry's lost first letter as '_'.
        std::string path = c.folder.empty() ? row : c.folder + "/" + row;
        for (size_t i = 0; i < path.size(); ++i)
            if ((i == 0 || path[i - 1] == '/') && path[i] == '?') path[i] = '_';
        EXPECT_TRUE(fls.count(path)) << row << " is not what The Sleuth Kit lists";
    }
}

// The root over all it holds: random bytes over the first sector of a FAT32
// root of one sector per cluster hide its first cluster, and its next ones
// are listed, also where its second cluster is damaged too and only its
// third holds whole entries; a FAT16 root whose whole first sector is
// damaged lists the entries of its next sectors; a boot sector that counts one table where there
// are two places the root on the second copy, whatever its numbers look like, and the second copy
// is taken from where it begins: the root is listed from after it. A root exactly half of whose
// first entries are plausible holds entries (a label and a deleted file beside two damaged
// entries).
TEST(FatFolderDamage, ARootIsJudgedOverAllItHolds) {
    REQUIRE_TOOL("fls", "sleuthkit");
    const auto randomFirstSector = [](FatImage& image) {
        std::mt19937 random(7);
        for (uint64_t i = 0; i < 512; ++i) image.bytes[image.Root() + i] = uint8_t(random());
    };
    const FatImage fat16("fat16.img"), fat32("fat32.img");
    const Case cases[] = {
        {"a FAT32 root whose first sector is random",
         "fatroot32",
         randomFirstSector,
         "",
         [] {
             std::set<std::string> rows = Files("FILE", 16, 40);
             rows.insert("REUSE");
             return rows;
         }(),
         [](const std::string& place) { return std::vector<std::string>{DamagedText(place, 16)}; },
         {},
         {{"FILE17", "FILE17", "FILE17"}, {"FILE40", "FILE40", "FILE40"}},
         true},
        // Its second copy, where the root lands, holds 32 bytes among the
        // numbers that look like a whole entry: named as written, a live
        // file's first cluster, a size the volume holds.
        {"a FAT16 boot sector that counts one table",
         "fat16",
         [](FatImage& image) {
             const uint64_t second = (image.reserved + image.perFat) * image.bps;
             const uint64_t big = image.Entry("BIG     BIN");
             std::copy_n(image.bytes.begin() + long(big), 32,
                         image.bytes.begin() + long(second + 2 * 32));
             std::memcpy(&image.bytes[second + 2 * 32], "FILE    TXT", 11);
             image.bytes[16] = 1;
         },
         "",
         kFixtureRoot,
         [&fat16](const std::string& place) {
             return std::vector<std::string>{
                 CopiesTakenText(place, 1, 2, fat16.reserved + fat16.perFat)};
         },
         {},
         {{"big.bin", "big.bin", "big.bin"}, {"readme.txt", "readme.txt", "readme.txt"}},
         false},
        {"a FAT32 boot sector that counts one table",
         "fat32",
         [](FatImage& image) { image.bytes[16] = 1; },
         "",
         kFixtureRoot,
         [&fat32](const std::string& place) {
             return std::vector<std::string>{
                 CopiesTakenText(place, 1, 2, fat32.reserved + fat32.perFat)};
         },
         {},
         {{"big.bin", "big.bin", "big.bin"}, {"Café.txt", "Café.txt", "Café.txt"}},
         false},
        // The whole entries lie past the root's first sector only: a root
        // judged over that sector alone would be refused.
        {"a FAT16 root whose first sector holds bytes no entry holds",
         "fat16",
         [](FatImage& image) {
             for (uint8_t i = 0; i < 16; ++i) {
                 const Bytes junk = Junk(i);
                 std::copy(junk.begin(), junk.end(),
                           image.bytes.begin() + long(image.Root() + i * 32u));
             }
         },
         "",
         {"CAFÉ.TXT", "日本語のファイル.txt", "OLDDATE.TXT", "docs", "big.bin", "?onedir",
          "?one.txt"},
         [](const std::string& place) { return std::vector<std::string>{DamagedText(place, 16)}; },
         {},
         {{"big.bin", "big.bin", "big.bin"}},
         false},
        // The whole entries lie in the root's third cluster only: a walk
        // that stops at its second would refuse the root.
        {"a FAT32 root whose first two clusters are damaged",
         "fatroot32",
         [&randomFirstSector](FatImage& image) {
             randomFirstSector(image);
             const uint64_t second = image.ClusterAt(image.Next(layout::Le32(&image.bytes[44])));
             for (uint8_t i = 0; i < 16; ++i) {
                 const Bytes junk = Junk(i);
                 std::copy(junk.begin(), junk.end(), image.bytes.begin() + long(second + i * 32u));
             }
         },
         "",
         [] {
             std::set<std::string> rows = Files("FILE", 32, 40);
             rows.insert("REUSE");
             return rows;
         }(),
         [](const std::string& place) { return std::vector<std::string>{DamagedText(place, 32)}; },
         {},
         {{"FILE33", "FILE33", "FILE33"}, {"FILE40", "FILE40", "FILE40"}},
         true},
        // The deleted A.TXT keeps gone.txt's clusters, which the table leaves free.
        {"a FAT12 root half of whose first entries are damaged",
         "fat12",
         [](FatImage& image) {
             const uint64_t root = image.Root();
             Bytes entries(image.rootEntries * 32, 0);
             std::copy_n(image.bytes.begin() + long(image.Entry("FAT12      ")), 32,
                         entries.begin());
             std::copy_n(image.bytes.begin() + long(image.Entry("\xE5ONE    TXT")), 32,
                         entries.begin() + 32);
             std::memcpy(&entries[32], "\xE5       TXT", 11);
             entries[32 + 12] = 0;  // in capitals, as A.TXT was written
             const Bytes junk1 = Junk(1), junk2 = Junk(2);
             std::copy(junk1.begin(), junk1.end(), entries.begin() + 64);
             std::copy(junk2.begin(), junk2.end(), entries.begin() + 96);
             std::copy(entries.begin(), entries.end(), image.bytes.begin() + long(root));
         },
         "",
         {"?.TXT"},
         [](const std::string& place) { return std::vector<std::string>{DamagedText(place, 2)}; },
         {},
         {{"?.TXT", "?.TXT", "_one.txt"}}},
    };
    for (const Case& c : cases) ListAndRecover(c);
}

// An entry the table backs and whose size fits is listed with its name as
// stored, whatever one byte of it holds, in the root and in a folder, and
// recovered whole under a name made fit for a file; a long name is kept
// where its parts still carry the short entry's check byte. Nothing is said
// to be passed over.
TEST(FatFolderDamage, AWholeEntryIsListedWhateverOneByteOfItsNameHolds) {
    const auto rename = [](std::string from, std::string to, bool rewriteParts = false) {
        return [from, to, rewriteParts](FatImage& image) {
            const uint64_t at = image.Entry(from);
            std::memcpy(&image.bytes[at], to.data(), 11);
            // The long-name parts right before it, written for the new name.
            for (uint64_t part = at;
                 rewriteParts && part >= 32 && image.bytes[part - 32 + 11] == 0x0F; part -= 32)
                image.bytes[part - 32 + 13] = CheckByte(&image.bytes[at]);
        };
    };
    const std::string spaces = "docs/Long file name with spaces.txt";
    const Case cases[] = {
        {"'+' in a short name in the root",
         "fat16",
         rename("SHORT   TXT", "SH+RT   TXT"),
         "",
         {"frag.bin", "KEEPA.BIN", "SH+RT.TXT", "KEEPB.BIN", "readme.txt", "onecluster.bin",
          ".hidden", "Привет мир.txt", "Café.txt", "日本語のファイル.txt", "OLDDATE.TXT", "docs",
          "big.bin", "?onedir", "?one.txt"},
         nullptr,
         {},
         {{"SH+RT.TXT", "SH+RT.TXT", "SHORT.TXT"}}},
        {"'+' in a short name in a folder",
         "fat32",
         rename("NOTES   TXT", "NO+ES   TXT"),
         "docs/level2",
         {"level3", "no+es.txt"},
         nullptr,
         {},
         {{"no+es.txt", "no+es.txt", "docs/level2/notes.txt"}}},
        {"a control byte in the short entry of a long name whose parts no longer match it",
         "fat16",
         rename("LONGFI~1TXT", "LO\x01GFI~1TXT"),
         "docs",
         {"level2", "LO\x01GFI~1.TXT", "?emoved.txt"},
         nullptr,
         {},
         {{"LO\x01GFI~1.TXT", "LO_GFI~1.TXT", spaces}}},
        {"a control byte in the short entry of a long name whose parts match it",
         "fat16",
         rename("LONGFI~1TXT", "LO\x01GFI~1TXT", true),
         "docs",
         {"level2", "Long file name with spaces.txt", "?emoved.txt"},
         nullptr,
         {},
         {{"Long file name with spaces.txt", "Long file name with spaces.txt", spaces}}},
    };
    for (const Case& c : cases) ListAndRecover(c);
}

// An end mark is passed over where an entry that looks whole follows it
// anywhere in the folder's own chain, two clusters on too; where nothing
// whole follows, it ends the folder, and a stale entry past it is never
// listed, also after an earlier end mark was passed over. A root whose first
// entries are zeroed begins with an end mark, which the whole entries after
// it pass. A long name whose parts 1 and 2 were swapped gives the short name.
TEST(FatFolderDamage, AnEndMarkIsPassedOverOnlyWhereWholeEntriesFollow) {
    REQUIRE_TOOL("fls", "sleuthkit");
    const FatImage fat16("fat16.img");
    const uint64_t docs = fat16.Entry(".          ");
    const Case cases[] = {
        // The root's clusters hold 16 entries: the label and FILE1 to FILE15,
        // then FILE16 to FILE31, then FILE32 to FILE40 and REUSE.
        {"whole entries two clusters past an end mark",
         "fatroot32",
         [](FatImage& image) {
             const uint32_t first = layout::Le32(&image.bytes[44]);
             std::fill_n(image.bytes.begin() + long(image.Root() + 5 * 32), 11 * 32, 0);
             std::fill_n(image.bytes.begin() + long(image.ClusterAt(image.Next(first))), 512, 0);
         },
         "",
         [] {
             std::set<std::string> rows = Files("FILE", 1, 4);
             rows.merge(Files("FILE", 32, 40));
             rows.insert("REUSE");
             return rows;
         }(),
         [](const std::string& place) { return std::vector<std::string>{EndMarkText(place, 160)}; },
         {},
         {{"FILE33", "FILE33", "FILE33"}},
         true},
        // The end mark in the root's third and last cluster: the entries
        // after it are counted from the folder's start, not from the
        // cluster's, or FILE35 to FILE40 and REUSE would vanish.
        {"whole entries after an end mark in the folder's last cluster",
         "fatroot32",
         [](FatImage& image) {
             const uint64_t file34 = image.Entry("FILE34     ");
             ASSERT_EQ(
                 file34,
                 image.ClusterAt(image.Next(image.Next(layout::Le32(&image.bytes[44])))) + 2 * 32)
                 << "FILE34 is the third entry of the root's last cluster";
             image.bytes[file34] = 0;
         },
         "",
         [] {
             std::set<std::string> rows = Files("FILE", 1, 33);
             rows.merge(Files("FILE", 35, 40));
             rows.insert("REUSE");
             return rows;
         }(),
         [](const std::string& place) {
             return std::vector<std::string>{EndMarkText(place, 2 * 512 + 2 * 32)};
         },
         {},
         {{"FILE35", "FILE35", "FILE35"}, {"FILE40", "FILE40", "FILE40"}},
         true},
        // docs holds ".", "..", level2, three long-name parts, their short
        // entry and the deleted removed.txt.
        {"a stale deleted entry past the end mark after one passed over",
         "fat16",
         [docs](FatImage& image) {
             image.bytes[docs + 2 * 32] = 0;
             std::copy_n(image.bytes.begin() + long(docs + 7 * 32), 32,
                         image.bytes.begin() + long(docs + 8 * 32));
             image.bytes[docs + 7 * 32] = 0;
         },
         "docs",
         {"Long file name with spaces.txt"},
         [](const std::string& place) { return std::vector<std::string>{EndMarkText(place, 64)}; },
         {},
         {{"Long file name with spaces.txt", "Long file name with spaces.txt",
           "docs/Long file name with spaces.txt"}}},
        // The label and README.TXT, the first two entries, are zeros: an
        // end mark at the root's first byte, which whole entries follow.
        {"a root whose first two entries are zeroed",
         "fat16one",
         [](FatImage& image) { std::fill_n(image.bytes.begin() + long(image.Root()), 64, 0); },
         "",
         {"DATA.BIN", "Sub folder", "LATE.TXT", "?ONE.TXT"},
         [](const std::string& place) { return std::vector<std::string>{EndMarkText(place, 0)}; },
         {},
         {{"DATA.BIN", "DATA.BIN", "DATA.BIN"}},
         true},
        {"long-name parts 1 and 2 swapped",
         "fat16",
         [docs](FatImage& image) {
             Bytes part1(image.bytes.begin() + long(docs + 5 * 32),
                         image.bytes.begin() + long(docs + 6 * 32));
             std::copy_n(image.bytes.begin() + long(docs + 4 * 32), 32,
                         image.bytes.begin() + long(docs + 5 * 32));
             std::copy(part1.begin(), part1.end(), image.bytes.begin() + long(docs + 4 * 32));
         },
         "docs",
         {"level2", "LONGFI~1.TXT", "?emoved.txt"},
         nullptr,
         {},
         {{"LONGFI~1.TXT", "LONGFI~1.TXT", "docs/Long file name with spaces.txt"}}},
    };
    for (const Case& c : cases) ListAndRecover(c);
}

// A deleted entry whose only fault is one byte of its name is listed, as
// every deleted entry is, and recovered byte for byte under a name made fit
// for a file; one whose attributes, first cluster or size are wrong as well
// is bytes no entry holds, and is passed over and counted. An empty live
// file with such a byte has no row, as before, and says nothing. The Sleuth
// Kit passes over such a deleted entry, so its bytes are compared with what
// icat read of the intact one.
TEST(FatFolderDamage, ADeletedEntryIsListedWhateverOneByteOfItsNameHolds) {
    REQUIRE_TOOL("fls", "sleuthkit");
    // docs/removed.txt, deleted: its name bytes with one changed, then `more`.
    const auto deleted = [](uint8_t byte, std::function<void(uint8_t*)> more = nullptr) {
        return [byte, more](FatImage& image) {
            uint8_t* entry = &image.bytes[image.Entry(std::string("\xE5") + "EMOVED TXT")];
            entry[2] = byte;
            if (more) more(entry);
        };
    };
    const auto docs = [](const std::string& removed) {
        std::set<std::string> rows = {"level2", "Long file name with spaces.txt"};
        if (!removed.empty()) rows.insert(removed);
        return rows;
    };
    const auto passedOver = [](const std::string& place) {
        return std::vector<std::string>{DamagedText(place, 1)};
    };
    const std::string removed = "docs/_emoved.txt";
    const Case cases[] = {
        {"'+' in a deleted name, FAT12",
         "fat12",
         deleted('+'),
         "docs",
         docs("?e+oved.txt"),
         nullptr,
         {},
         {{"?e+oved.txt", "?e+oved.txt", removed}}},
        {"'+' in a deleted name, FAT16",
         "fat16",
         deleted('+'),
         "docs",
         docs("?e+oved.txt"),
         nullptr,
         {},
         {{"?e+oved.txt", "?e+oved.txt", removed}}},
        {"'+' in a deleted name, FAT32",
         "fat32",
         deleted('+'),
         "docs",
         docs("?e+oved.txt"),
         nullptr,
         {},
         {{"?e+oved.txt", "?e+oved.txt", removed}}},
        {"a control byte in a deleted name",
         "fat16",
         deleted(0x01),
         "docs",
         docs("?e\x01oved.txt"),
         nullptr,
         {},
         {{"?e\x01oved.txt", "?e_oved.txt", removed}}},
        {"a slash in a deleted name",
         "fat16",
         deleted('/'),
         "docs",
         docs("?e/oved.txt"),
         nullptr,
         {},
         {{"?e/oved.txt", "?e_oved.txt", removed}}},
        {"'+' in a deleted name with an unknown attribute bit",
         "fat16",
         deleted('+', [](uint8_t* e) { e[11] |= 0x40; }),
         "docs",
         docs(""),
         passedOver,
         {},
         {}},
        {"'+' in a deleted name with a first cluster past the volume",
         "fat16",
         deleted('+',
                 [](uint8_t* e) {
                     e[26] = 0xF0;
                     e[27] = 0xFF;
                 }),
         "docs",
         docs(""),
         passedOver,
         {},
         {}},
        {"'+' in a deleted name with a size beyond the volume",
         "fat16",
         deleted('+', [](uint8_t* e) { std::fill_n(e + 28, 4, 0xFF); }),
         "docs",
         docs(""),
         passedOver,
         {},
         {}},
        {"'+' in an empty live file's name",
         "fat16",
         [](FatImage& image) { image.bytes[image.Entry("EMPTY   TXT") + 2] = '+'; },
         "",
         {"frag.bin", "KEEPA.BIN", "SHORT.TXT", "KEEPB.BIN", "readme.txt", "onecluster.bin",
          ".hidden", "Привет мир.txt", "Café.txt", "日本語のファイル.txt", "OLDDATE.TXT", "docs",
          "big.bin", "?onedir", "?one.txt"},
         nullptr,
         {},
         {{"SHORT.TXT", "SHORT.TXT", "SHORT.TXT"}}},
    };
    for (const Case& c : cases) ListAndRecover(c);
}

// A deleted folder whose first cluster the table now gives to another
// folder's chain lists nothing, and says whose cluster it is no longer; the
// folder that holds the cluster now lists its files, which recover whole.
// The Sleuth Kit lists the deleted folder empty as well.
TEST(FatFolderDamage, ADeletedFolderWhoseClusterIsTakenListsNothing) {
    REQUIRE_TOOL("fls", "sleuthkit");
    const FatImage image("fatroot32.img");
    const uint64_t gone = image.Entry("\xE5ONE       ");
    const uint32_t cluster = uint32_t(layout::Le16(&image.bytes[gone + 26]) |
                                      layout::Le16(&image.bytes[gone + 20]) << 16);
    const auto untouched = [](FatImage&) {};
    const Case cases[] = {
        {"the folder that held it",
         "fatroot32",
         untouched,
         "REUSE",
         {"KEEPDIR", "?ONE"},
         nullptr,
         {},
         {},
         true},
        {"the deleted folder",
         "fatroot32",
         untouched,
         "REUSE/?ONE",
         {},
         [cluster](const std::string& place) {
             return std::vector<std::string>{
                 "The folder " + place + " lists nothing: its first cluster " +
                 std::to_string(cluster) +
                 " belongs to another folder or file now, so the entries it held were "
                 "overwritten."};
         },
         {},
         {},
         false},
        {"the folder that took its cluster",
         "fatroot32",
         untouched,
         "REUSE/KEEPDIR/NEWSUB2",
         {"LIVE1.TXT", "LIVE2.TXT"},
         nullptr,
         {},
         {{"LIVE1.TXT", "LIVE1.TXT", "REUSE/KEEPDIR/NEWSUB2/LIVE1.TXT"},
          {"LIVE2.TXT", "LIVE2.TXT", "REUSE/KEEPDIR/NEWSUB2/LIVE2.TXT"}},
         true},
    };
    for (const Case& c : cases) ListAndRecover(c);
    std::set<std::string> inGone;
    for (const auto& line : fixtures::Fls("fatroot32"))
        if (line.path.rfind("REUSE/_ONE/", 0) == 0) inGone.insert(line.path);
    EXPECT_TRUE(inGone.empty());
}

// The line of a volume one of whose fields was taken from where the volume
// shows it: `field` in the line's words, the value given and the one taken,
// and where the volume shows it.
std::string TakenText(const std::string& place, const std::string& field, uint64_t given,
                      const std::string& found, uint64_t taken) {
    return "The boot sector of the volume " + place + " gives its " + field + " as " +
           std::to_string(given) + ", but " + found + ": " + std::to_string(taken) +
           " was taken instead.";
}

// Where a folder of the sound image begins: its entry's cluster, and its
// first sector.
struct FolderAt {
    uint64_t cluster = 0, sector = 0;
};
FolderAt FolderPlace(const FatImage& sound, const std::string& entry) {
    const uint64_t at = sound.Entry(entry);
    const uint64_t cluster =
        layout::Le16(&sound.bytes[at + 26]) |
        (sound.fat32 ? uint64_t(layout::Le16(&sound.bytes[at + 20])) << 16 : 0);
    return {cluster, sound.Data() + (cluster - 2) * sound.spc};
}

std::string FolderFound(const std::string& name, const FolderAt& folder) {
    return "the folder " + name + " begins at sector " + std::to_string(folder.sector) +
           ", where its own entry names its cluster, " + std::to_string(folder.cluster);
}

// A field of the boot sector set to `value` (its width in bytes).
std::function<void(FatImage&)> SetField(size_t at, size_t width, uint32_t value) {
    return [at, width, value](FatImage& image) {
        for (size_t i = 0; i < width; ++i) image.bytes[at + i] = uint8_t(value >> (8 * i));
    };
}

struct FieldCase {
    const char* what;
    const char* volume;
    std::function<void(FatImage&)> damage;
    // The line, from the place of the root.
    std::function<std::string(const std::string&)> line;
    std::string folder;  // a folder of the root, listed and recovered too
};

// What a folder lists and what each of its file rows recovers: the bytes
// written, and whether they were called whole.
struct FolderRecovered {
    std::set<std::string> rows;
    std::vector<std::string> warnings, errors;
    std::map<std::string, std::pair<Bytes, bool>> files;
};

FolderRecovered ListAndRecoverFolder(const Bytes& bytes, const std::string& folder,
                                     std::string& place) {
    FolderRecovered got;
    Listing l("fat_fields");
    if (!l.List(bytes, folder)) {
        ADD_FAILURE() << "cannot list " << folder;
        return got;
    }
    place = l.Place("");
    got.rows = l.Rows();
    got.warnings = l.w.warnings;
    got.errors = l.w.errors;
    for (const std::string& caption : got.rows) {
        TListItem* row = l.Row(caption);
        if (!row || IsFolderRow(row)) continue;
        got.files[caption] = {l.Recover(caption).first, l.extractor.LastOutcome.Whole()};
    }
    return got;
}

// Lists the root and `folder` of the sound image and of a damaged copy, and
// recovers every file row of both folders: the copy lists what the sound
// image lists, and writes each live file whole with the bytes The Sleuth
// Kit read from the sound image, and each deleted one as the sound image
// gives it.
void ListAndRecoverEverything(const FieldCase& c) {
    SCOPED_TRACE(c.what);
    FatImage image(std::string(c.volume) + ".img");
    ASSERT_GT(image.bytes.size(), 512u);
    const Bytes sound = image.bytes;
    c.damage(image);
    const auto manifest = fixtures::Manifest(c.volume);
    for (const std::string& folder : {std::string(), c.folder}) {
        SCOPED_TRACE(folder);
        std::string place;
        const FolderRecovered was = ListAndRecoverFolder(sound, folder, place);
        const FolderRecovered got = ListAndRecoverFolder(image.bytes, folder, place);
        EXPECT_EQ(got.rows, was.rows);
        EXPECT_GT(got.rows.size(), 1u);
        if (folder.empty()) {
            EXPECT_EQ(got.warnings, std::vector<std::string>{c.line(place)});
            EXPECT_EQ(got.errors, std::vector<std::string>{});
        }
        for (const auto& [caption, file] : got.files) {
            SCOPED_TRACE(caption);
            const auto& [bytes, whole] = file;
            if (caption[0] == '?') {
                const auto it = was.files.find(caption);
                ASSERT_NE(it, was.files.end());
                EXPECT_EQ(whole, it->second.second);
                if (whole) EXPECT_EQ(bytes, it->second.first);
                continue;
            }
            const auto want =
                fixtures::Find(manifest, folder.empty() ? caption : folder + "/" + caption);
            ASSERT_TRUE(want);
            EXPECT_TRUE(whole);
            EXPECT_EQ(bytes, *want->Content());
        }
    }
}

// One field of a sound volume's boot sector moved, where the root or the
// data area then lies elsewhere than the fields place it: on volumes of one
// table (where only the root's folders tell where the table ends) and of
// two, the sectors per table and the reserved sectors one off either way,
// the sectors per cluster and the root's entries changed, and a full table
// whose last sectors, where the root lands, hold chains. Each field is taken
// from where the volume shows it (a copy of the table, the table's start, a
// folder's "." entry), one line says which and what was taken, and the root
// and a folder in it list and recover as on the sound volume.
TEST(FatFolderDamage, AFieldThatPlacesAreasWronglyIsTakenFromWhereTheyLie) {
    const FatImage fat12("fat12.img"), fat16("fat16.img"), fat32("fat32.img");
    const FatImage one16("fat16one.img"), one12("fat12one.img");
    const std::string perFat = "sectors per copy of the file allocation table";
    const std::string perCluster = "sectors per cluster";
    const std::string reserved = "reserved sectors";
    const auto copyAt = [](uint64_t sector) {
        return "copy 2 of the file allocation table begins at sector " + std::to_string(sector);
    };
    const auto tableAt = [](uint64_t sector) {
        return "the file allocation table begins at sector " + std::to_string(sector);
    };
    const FolderAt sub16 = FolderPlace(one16, "SUBFOL~1   ");
    const FolderAt sub12 = FolderPlace(one12, "SUBFOL~1   ");
    const FolderAt docs12 = FolderPlace(fat12, "DOCS       ");
    const FolderAt docs16 = FolderPlace(fat16, "DOCS       ");
    const FolderAt docs32 = FolderPlace(fat32, "DOCS       ");
    const std::string sub = "Sub folder";
    // Chains in the last two sectors of both copies of the table, for the
    // clusters they hold entries of, up to the last cluster.
    const auto fillTableEnd = [](FatImage& image) {
        const uint64_t total = layout::Le16(&image.bytes[19]);
        const uint64_t last = (total - image.Data()) / image.spc + 1;
        const uint64_t first = (image.perFat - 2) * image.bps / 2;
        for (uint64_t copy = 0; copy < image.fats; ++copy) {
            const uint64_t table = (image.reserved + copy * image.perFat) * image.bps;
            for (uint64_t c = first; c <= last; ++c)
                layout::PutLe16(&image.bytes[table + 2 * c], uint16_t(c == last ? 0xFFFF : c + 1));
        }
    };
    const FieldCase cases[] = {
        {"one table: sectors per table one too few", "fat16one",
         SetField(0x16, 2, uint32_t(one16.perFat - 1)),
         [&](const std::string& place) {
             return TakenText(place, perFat, one16.perFat - 1, FolderFound(sub, sub16),
                              one16.perFat);
         },
         sub},
        {"one table: sectors per table one too many", "fat16one",
         SetField(0x16, 2, uint32_t(one16.perFat + 1)),
         [&](const std::string& place) {
             return TakenText(place, perFat, one16.perFat + 1, FolderFound(sub, sub16),
                              one16.perFat);
         },
         sub},
        {"one FAT12 table: sectors per table one too few", "fat12one",
         SetField(0x16, 2, uint32_t(one12.perFat - 1)),
         [&](const std::string& place) {
             return TakenText(place, perFat, one12.perFat - 1, FolderFound(sub, sub12),
                              one12.perFat);
         },
         sub},
        {"one table: reserved sectors one too many", "fat16one",
         SetField(0x0E, 2, uint32_t(one16.reserved + 1)),
         [&](const std::string& place) {
             return TakenText(place, reserved, one16.reserved + 1, tableAt(one16.reserved),
                              one16.reserved);
         },
         sub},
        {"one table: reserved sectors one too few", "fat16one",
         SetField(0x0E, 2, uint32_t(one16.reserved - 1)),
         [&](const std::string& place) {
             return TakenText(place, reserved, one16.reserved - 1, tableAt(one16.reserved),
                              one16.reserved);
         },
         sub},
        {"two tables: sectors per table one too few", "fat16",
         SetField(0x16, 2, uint32_t(fat16.perFat - 1)),
         [&](const std::string& place) {
             return TakenText(place, perFat, fat16.perFat - 1,
                              copyAt(fat16.reserved + fat16.perFat), fat16.perFat);
         },
         "docs"},
        {"two tables: sectors per table one too many", "fat16",
         SetField(0x16, 2, uint32_t(fat16.perFat + 1)),
         [&](const std::string& place) {
             return TakenText(place, perFat, fat16.perFat + 1,
                              copyAt(fat16.reserved + fat16.perFat), fat16.perFat);
         },
         "docs"},
        // The root lands on the second copy's last two sectors, whose links
        // read as entries.
        {"two full tables: sectors per table one too few", "fat16",
         [&fillTableEnd](FatImage& image) {
             fillTableEnd(image);
             SetField(0x16, 2, uint32_t(image.perFat - 1))(image);
         },
         [&](const std::string& place) {
             return TakenText(place, perFat, fat16.perFat - 1,
                              copyAt(fat16.reserved + fat16.perFat), fat16.perFat);
         },
         "docs"},
        {"FAT32: reserved sectors one too few", "fat32",
         SetField(0x0E, 2, uint32_t(fat32.reserved - 1)),
         [&](const std::string& place) {
             return TakenText(place, reserved, fat32.reserved - 1, tableAt(fat32.reserved),
                              fat32.reserved);
         },
         "docs"},
        {"FAT32: reserved sectors one too many", "fat32",
         SetField(0x0E, 2, uint32_t(fat32.reserved + 1)),
         [&](const std::string& place) {
             return TakenText(place, reserved, fat32.reserved + 1, tableAt(fat32.reserved),
                              fat32.reserved);
         },
         "docs"},
        {"FAT12: 128 sectors per cluster", "fat12", SetField(0x0D, 1, 128),
         [&](const std::string& place) {
             return TakenText(place, perCluster, 128, FolderFound("docs", docs12), fat12.spc);
         },
         "docs"},
        {"FAT16: 128 sectors per cluster", "fat16", SetField(0x0D, 1, 128),
         [&](const std::string& place) {
             return TakenText(place, perCluster, 128, FolderFound("docs", docs16), fat16.spc);
         },
         "docs"},
        {"FAT32: 128 sectors per cluster", "fat32", SetField(0x0D, 1, 128),
         [&](const std::string& place) {
             return TakenText(place, perCluster, 128, FolderFound("docs", docs32), fat32.spc);
         },
         "docs"},
        {"FAT16: 65,520 root entries", "fat16", SetField(0x11, 2, 0xFFF0),
         [&](const std::string& place) {
             return TakenText(place, "number of root folder entries", 0xFFF0,
                              FolderFound("docs", docs16), fat16.rootEntries);
         },
         "docs"},
    };
    for (const FieldCase& c : cases) ListAndRecoverEverything(c);
}

// A volume of one table whose sectors per table are one too few, and whose
// root's folder no longer begins with its own entry: nothing tells whether
// the blank sector where its root would begin ends the table or begins the
// root. It lists nothing, and one line names the field and what lies where
// it places the root, and the search for lost folders. A folder that search
// finds, whose own entry names a cluster the fields place elsewhere, lists
// nothing either: its files' clusters lie elsewhere as well.
TEST(FatFolderDamage, AVolumeWhoseAreasCannotBePlacedListsNothing) {
    const FatImage sound("fat16one.img");
    const uint64_t subAt = FolderPlace(sound, "SUBFOL~1   ").sector;
    uint64_t deeper = 0;
    for (uint64_t at = subAt * sound.bps; at < (subAt + sound.spc) * sound.bps; at += 32)
        if (std::memcmp(&sound.bytes[at], "DEEPER     ", 11) == 0)
            deeper = layout::Le16(&sound.bytes[at + 26]);
    ASSERT_GE(deeper, 2u);
    const uint64_t deeperAt = sound.Data() + (deeper - 2) * sound.spc;
    FatImage image = sound;
    SetField(0x16, 2, uint32_t(sound.perFat - 1))(image);
    for (uint64_t i = 0; i < sound.spc * sound.bps; i += 32) {
        const Bytes junk = Junk(uint8_t(i / 32));
        std::copy(junk.begin(), junk.end(), image.bytes.begin() + long(subAt * sound.bps + i));
    }
    Listing l("fat_fields_unknown");
    ASSERT_TRUE(l.List(image.bytes, ""));
    EXPECT_EQ(l.Rows(), std::set<std::string>{});
    EXPECT_EQ(l.w.warnings, std::vector<std::string>{});
    EXPECT_EQ(l.w.errors,
              std::vector<std::string>{
                  "The volume " + l.Place("") + " cannot be listed: sector " +
                  std::to_string(sound.reserved + sound.perFat - 1) +
                  ", where its boot sector places the root folder after its one copy of the file "
                  "allocation table (sectors per copy: " +
                  std::to_string(sound.perFat - 1) +
                  "), is blank with entries after it, and no folder's own entry tells whether "
                  "the table ends a sector later. < Advanced FAT Scan > searches it for its "
                  "folders."});

    // DEEPER, as the search for lost folders finds it by its "." entry.
    TTreeNode* found = l.w.items.AddChildItem(l.node, 33, "folder " + std::to_string(deeperAt),
                                              deeperAt * sound.bps, 0, SCAN_FAT_FOLDERS);
    ASSERT_NE(found, nullptr);
    l.w.warnings.clear();
    l.w.errors.clear();
    ASSERT_TRUE(l.w.Click(found));
    EXPECT_EQ(l.Rows(), std::set<std::string>{});
    EXPECT_EQ(l.w.errors,
              std::vector<std::string>{
                  "The folder folder " + std::to_string(deeperAt) +
                  " cannot be listed: its own entry names cluster " + std::to_string(deeper) +
                  ", which the boot sector of its volume places at sector " +
                  std::to_string(deeperAt - 1) + ", not at sector " + std::to_string(deeperAt) +
                  " where the folder lies, and where the volume's clusters lie is "
                  "unknown."});
}

}  // namespace
