// Damaged sources as recovery meets them: an image cut short, a FAT chain one
// cluster short, a damaged size, an unreadable sector, a damaged compression
// unit. What is there lists and recovers; a file that cannot be read whole is
// kept, with zeros where it could not be read, and ends where the volume or
// the source holds no more of it; the extractor's outcome says so with true
// numbers.
// The intact bytes are compared with what The Sleuth Kit's icat read from
// the intact image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk/xdrive/x_drive.h"
#include "layout/le.h"
#include "platform/win32/devices.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace drivetreetest;
using layout::Le16;
using layout::Le64;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Where the first `probe` bytes of a file's content lie in an image.
uint64_t OffsetOf(const Bytes& image, const Bytes& content, size_t probe = 512) {
    probe = std::min(probe, content.size());
    auto it =
        std::search(image.begin(), image.end(), content.begin(), content.begin() + long(probe));
    return it == image.end() ? UINT64_MAX : uint64_t(it - image.begin());
}

// The clusters istat lists for the first non-resident $DATA of an NTFS inode.
std::vector<uint64_t> DataClusters(const std::string& image, const std::string& inode) {
    std::vector<uint64_t> clusters;
    FILE* pipe = ::popen(("istat -f ntfs '" + image + "' " + inode + " 2>/dev/null").c_str(), "r");
    if (!pipe) return clusters;
    bool inData = false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        if (text.rfind("Type: ", 0) == 0) {
            inData = clusters.empty() && text.find("$DATA") != std::string::npos &&
                     text.find("Non-Resident") != std::string::npos;
            continue;
        }
        if (!inData) continue;
        std::istringstream numbers(text);
        for (uint64_t c; numbers >> c;) clusters.push_back(c);
    }
    ::pclose(pipe);
    return clusters;
}

// A source window over a damaged copy, and the recovery of one listed row.
struct Damaged {
    Window w;
    TFileExtractor extractor;
    std::string dir;

    explicit Damaged(const std::string& name) : dir(testsupport::FreshFolder(name)) {
        extractor.Cache = &w.cache;
        extractor.DestinationFolder = (dir + "/out").c_str();
    }
    TTreeNode* Letter(char letter) {
        TTreeNode* node = w.tree->Items->AddChild(nullptr, std::string(1, letter) + ":");
        TreeNodeData* record = NewTreeNodeData();
        record->ItemType = ITEM_TYPE_SOURCE;
        record->Source.DriveLetter = uint8_t(letter);
        node->Data = record;
        return node;
    }
    void Map(const std::vector<std::string>& lines) {
        const std::string path = dir + "/devices.ini";
        std::ofstream out(path);
        out << "[devices]\n";
        for (const auto& l : lines) out << l << "\n";
        out.close();
        setenv("TROVEX_DEVICE_MAP", path.c_str(), 1);
        win32::ReloadDeviceMap();
    }
    ~Damaged() {
        unsetenv("TROVEX_DEVICE_MAP");
        win32::ReloadDeviceMap();
    }
    TListItem* Row(const std::string& caption) {
        for (TListItem* row : w.files->Items->Rows())
            if (caption == row->Caption.c_str()) return row;
        return nullptr;
    }
    const RecoverOutcome& Outcome() const { return extractor.LastOutcome; }
    // Recovers the row to a file; its result and what was written.
    std::pair<uintptr_t, Bytes> Recover(TTreeNode* node, const std::string& caption) {
        TListItem* row = Row(caption);
        EXPECT_NE(row, nullptr) << caption;
        if (!row) return {0, {}};
        VZ_RecoverRequest request;
        request.SourceNode = node;
        request.FileRow = row;
        const uintptr_t result = w.cache.RecoverFile(&extractor, &request);
        return {result, testsupport::ReadBytes(extractor.LastTargetPath.c_str())};
    }
};

// An outcome of a file kept whole but for `unreadable` bytes from `first` on.
void ExpectUnreadable(const RecoverOutcome& o, uint64_t size, uint64_t unreadable, uint64_t first) {
    EXPECT_EQ(o.Size, size);
    EXPECT_EQ(o.Written, size);
    EXPECT_EQ(o.Cut, RecoverCut::None);
    EXPECT_EQ(o.Unreadable, unreadable);
    EXPECT_EQ(o.FirstUnreadable, first);
    EXPECT_FALSE(o.Overwritten);
}

// A file recovered whole but for the byte ranges that could not be read,
// which must be zeros.
void ExpectKeptAround(const Bytes& got, const Bytes& want, uint64_t from, uint64_t to,
                      const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what << ": a damaged file is written whole";
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(from), want.begin()))
        << what << ": before the damage";
    EXPECT_TRUE(std::all_of(got.begin() + long(from), got.begin() + long(to),
                            [](uint8_t b) { return b == 0; }))
        << what << ": the damage is zeros";
    EXPECT_TRUE(std::equal(got.begin() + long(to), got.end(), want.begin() + long(to)))
        << what << ": after the damage";
}

// A file kept as far as the source holds it: the first `kept` bytes, whole.
void ExpectCutWhereTheSourceEnds(const RecoverOutcome& o, const Bytes& got, const Bytes& content,
                                 uint64_t kept) {
    EXPECT_EQ(got, Bytes(content.begin(), content.begin() + long(kept)));
    EXPECT_EQ(o.Size, content.size());
    EXPECT_EQ(o.Written, kept);
    EXPECT_EQ(o.Cut, RecoverCut::SourceEnds);
    EXPECT_EQ(o.Unreadable, 0u);
}

TEST(Damage, AFatImageCutShortListsAndRecoversWhatItHolds) {
    const auto manifest = fixtures::Manifest("fat16");
    const auto big = fixtures::Find(manifest, "big.bin");
    ASSERT_TRUE(big);
    const Bytes content = *big->Content();
    const Bytes intact = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    Bytes image = intact;
    const uint64_t at = OffsetOf(image, content);
    ASSERT_NE(at, UINT64_MAX);
    // The image ends a third of the way into big.bin, mid-sector.
    const uint64_t keep = content.size() / 3 + 100;
    image.resize(at + keep);
    Damaged d("cut_fat16");
    const std::string path = d.dir + "/cut.img";
    testsupport::WriteBytes(path, image);

    TTreeNode* source = d.w.AddImageSource(path);
    ASSERT_TRUE(d.w.Click(source));
    const uint64_t sectors = image.size() / 512;
    // One line says the source ends early, one names the file it cuts.
    ASSERT_EQ(d.w.warnings.size(), 2u);
    EXPECT_NE(d.w.warnings[0].find("The volume reaches 8388608 bytes (16384 sectors of 512 "
                                   "bytes), but the source ends after " +
                                   std::to_string(image.size()) + " bytes"),
              std::string::npos)
        << d.w.warnings[0];
    // The deleted folder _onedir and the deleted _one.txt lie after big.bin.
    EXPECT_EQ(d.w.warnings[1],
              "Past the end of the source (cannot be recovered whole): big.bin, ?onedir, "
              "?one.txt");
    EXPECT_EQ(d.w.cache.Slot(0)->Drive.TotalSectors, sectors);
    EXPECT_TRUE(d.w.cache.Slot(0)->Analysed);

    // Every root file is listed; those wholly inside the image recover as icat read them.
    int whole = 0;
    for (const auto& e : manifest) {
        if (!e.IsFile() || e.deleted || e.path.find('/') != std::string::npos ||
            e.content.empty() || e.size == 0)
            continue;
        ASSERT_NE(d.Row(e.path), nullptr) << e.path;
        const uint64_t where = OffsetOf(intact, *e.Content());
        if (e.path == "big.bin" || where + e.size > image.size()) continue;
        const auto [result, got] = d.Recover(source, e.path);
        EXPECT_EQ(result, 1u) << e.path;
        EXPECT_EQ(got, *e.Content()) << e.path;
        ++whole;
    }
    EXPECT_GT(whole, 2);
    // The volume maps the rest of big.bin, but the image cannot give it: the
    // file ends where the image does, to the byte, with no zeros after.
    const auto [result, got] = d.Recover(source, "big.bin");
    EXPECT_EQ(result, 1u) << "a file the source holds in part is kept";
    ExpectCutWhereTheSourceEnds(d.Outcome(), got, content, keep);
}

TEST(Damage, TheEngineReaderOpensASourceCutShortWithOneReport) {
    Bytes image = testsupport::ReadBytes(fixtures::PathOf("ntfs512.img"));
    ASSERT_GT(image.size(), 1u << 20);
    const uint64_t volume = image.size() / 512;
    image.resize(image.size() / 2);
    Damaged d("cut_engine");
    const std::string path = d.dir + "/cut.img";
    testsupport::WriteBytes(path, image);
    std::vector<std::string> reports;
    static std::vector<std::string>* sink = nullptr;
    sink = &reports;
    ZEMTAErrorHook = [](ZEMTA::UnicodeString text, int kind) {
        if (kind == ZEMTA::kReportError) sink->push_back(text.ToNarrow());
        return 0;
    };
    ZEMTA::X_SOURCE s;
    std::strcpy(s.ImageFileName, path.c_str());
    s.Flags = VZ_FILE;
    s.StartSector = 0;
    EXPECT_NE(ZEMTA::X_Drive::QuerySourceSize(&s).BytesPerSector, 0u);
    EXPECT_TRUE(reports.empty()) << "the size query says nothing";
    ZEMTA::X_Drive x;
    ASSERT_TRUE(x.LoadDisk(&s, 0));
    EXPECT_EQ(x.TotalSectors, image.size() / 512);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("(" + std::to_string(volume - 1) +
                              " sectors of 512 bytes), but the source ends after " +
                              std::to_string(image.size()) + " bytes"),
              std::string::npos)
        << reports[0];
    // Past the end the engine reads zeros.
    std::vector<uint8_t> sector(512, 0xEE);
    ASSERT_TRUE(x.ReadAt(image.size() + 4096, sector.data(), 1));
    EXPECT_TRUE(std::all_of(sector.begin(), sector.end(), [](uint8_t b) { return b == 0; }));
    x.Close();
    ZEMTAErrorHook = nullptr;
}

TEST(Damage, AnNtfsImageCutShortListsAndRecoversWhatItHolds) {
    const auto manifest = fixtures::Manifest("ntfs512");
    const auto medium = fixtures::Find(manifest, "medium.bin");
    const auto tiny = fixtures::Find(manifest, "tiny.txt");
    ASSERT_TRUE(medium && tiny);
    const Bytes content = *medium->Content();
    Bytes image = testsupport::ReadBytes(fixtures::PathOf("ntfs512.img"));
    const uint64_t at = OffsetOf(image, content);
    ASSERT_NE(at, UINT64_MAX);
    // The $MFT's records must stay inside what is kept.
    const uint64_t mft = Le64(image.data() + 0x30) * Le16(image.data() + 0x0B) * image[0x0D];
    const uint64_t keep = 6000;
    ASSERT_LT(mft + 64 * 1024, at + keep) << "the fixture's $MFT lies after medium.bin";
    image.resize(at + keep);
    Damaged d("cut_ntfs");
    const std::string path = d.dir + "/cut.img";
    testsupport::WriteBytes(path, image);

    TTreeNode* source = d.w.AddImageSource(path);
    ASSERT_TRUE(d.w.Click(source));
    ASSERT_FALSE(d.w.warnings.empty());
    EXPECT_EQ(d.w.warnings[0].rfind("The volume reaches ", 0), 0u)
        << "one line says the source ends early";
    // The others name the files it cuts, medium.bin among them.
    ASSERT_GE(d.w.warnings.size(), 2u);
    bool named = false;
    for (size_t i = 1; i < d.w.warnings.size(); ++i) {
        EXPECT_EQ(d.w.warnings[i].rfind("Past the end of the source", 0), 0u) << d.w.warnings[i];
        named |= d.w.warnings[i].find("medium.bin") != std::string::npos;
    }
    EXPECT_TRUE(named);
    ASSERT_NE(d.Row("medium.bin"), nullptr);
    const auto [tinyResult, tinyGot] = d.Recover(source, "tiny.txt");
    EXPECT_NE(tinyResult, 0u);
    EXPECT_EQ(tinyGot, *tiny->Content());
    const auto [result, got] = d.Recover(source, "medium.bin");
    EXPECT_EQ(result, 1u);
    ExpectCutWhereTheSourceEnds(d.Outcome(), got, content, keep);
}

TEST(Damage, AFatChainOneClusterShortIsCutWhereItEnds) {
    Damaged d("short_chain");
    const auto big = fixtures::Find(fixtures::Manifest("fat16"), "big.bin");
    ASSERT_TRUE(big);
    const Bytes content = *big->Content();
    Bytes image = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    const uint64_t bps = Le16(image.data() + 0x0B), spc = image[0x0D], bpc = bps * spc;
    const uint64_t fat = Le16(image.data() + 0x0E) * bps;
    const uint64_t rootSectors = (Le16(image.data() + 0x11) * 32 + bps - 1) / bps;
    const uint64_t data = fat + image[0x10] * Le16(image.data() + 0x16) * bps + rootSectors * bps;
    const uint64_t first = (OffsetOf(image, content) - data) / bpc + 2;
    const uint64_t clusters = (content.size() + bpc - 1) / bpc;
    // big.bin lies in one run: its next-to-last cluster ends the chain.
    const uint64_t last = first + clusters - 2;
    ASSERT_EQ(Le16(image.data() + fat + 2 * last), last + 1);
    image[fat + 2 * last] = 0xFF;
    image[fat + 2 * last + 1] = 0xFF;
    const std::string path = d.dir + "/short.img";
    testsupport::WriteBytes(path, image);

    TTreeNode* source = d.w.AddImageSource(path);
    ASSERT_TRUE(d.w.Click(source));
    const auto [result, got] = d.Recover(source, "big.bin");
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(got.size(), (clusters - 1) * bpc) << "no zeros stand for clusters the chain lacks";
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
    EXPECT_EQ(d.Outcome().Cut, RecoverCut::ChainEnds);
    EXPECT_EQ(d.Outcome().Written, got.size());
    EXPECT_EQ(d.Outcome().Size, content.size());
    EXPECT_EQ(d.Outcome().Unreadable, 0u);
    // icat reads the chain as far as it goes: those bytes are ours too.
    FILE* pipe =
        ::popen(("icat -f fat '" + path + "' " + big->inode + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    Bytes icat;
    for (int c; (c = std::fgetc(pipe)) != EOF;) icat.push_back(uint8_t(c));
    ::pclose(pipe);
    ASSERT_GE(icat.size(), (clusters - 1) * bpc);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + long((clusters - 1) * bpc), icat.begin()));
}

// A chain whose next cluster lies past the volume's last one (a number
// beyond its clusters, or one of the reserved values) ends where the volume
// does: the outcome names the volume's end, not the chain's.
TEST(Damage, AFatChainThatLeavesTheVolumeIsCutWhereTheVolumeEnds) {
    const auto big = fixtures::Find(fixtures::Manifest("fat16"), "big.bin");
    ASSERT_TRUE(big);
    const Bytes content = *big->Content();
    const Bytes intact = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    const uint64_t bps = Le16(intact.data() + 0x0B), spc = intact[0x0D], bpc = bps * spc;
    const uint64_t fat = Le16(intact.data() + 0x0E) * bps;
    const uint64_t rootSectors = (Le16(intact.data() + 0x11) * 32 + bps - 1) / bps;
    const uint64_t data = fat + intact[0x10] * Le16(intact.data() + 0x16) * bps + rootSectors * bps;
    const uint64_t volumeClusters = (Le16(intact.data() + 0x13) * bps - data) / bpc;
    const uint64_t first = (OffsetOf(intact, content) - data) / bpc + 2;
    const uint64_t clusters = (content.size() + bpc - 1) / bpc;
    const uint64_t middle = first + clusters / 2;
    for (const uint64_t next : {volumeClusters + 2, uint64_t(0xFFF0)}) {
        SCOPED_TRACE(next);
        Damaged d("chain_past_volume_" + std::to_string(next));
        Bytes image = intact;
        ASSERT_EQ(Le16(image.data() + fat + 2 * middle), middle + 1);
        image[fat + 2 * middle] = uint8_t(next);
        image[fat + 2 * middle + 1] = uint8_t(next >> 8);
        const std::string path = d.dir + "/past.img";
        testsupport::WriteBytes(path, image);
        TTreeNode* source = d.w.AddImageSource(path);
        ASSERT_TRUE(d.w.Click(source));
        const auto [result, got] = d.Recover(source, "big.bin");
        EXPECT_EQ(result, 1u);
        const uint64_t kept = (middle - first + 1) * bpc;
        EXPECT_EQ(got, Bytes(content.begin(), content.begin() + long(kept)));
        EXPECT_EQ(d.Outcome().Cut, RecoverCut::PastVolumeEnd);
        EXPECT_EQ(d.Outcome().Written, kept);
    }
}

TEST(Damage, AnUnreadableSectorBecomesZerosInAFatAndAnNtfsFile) {
    struct Case {
        const char* volume;
        const char* file;
        char letter;
    } cases[] = {{"fat16", "big.bin", 'C'}, {"ntfs512", "medium.bin", 'D'}};
    Damaged d("bad_sector");
    std::vector<std::string> lines;
    std::vector<uint64_t> bad;
    for (const Case& c : cases) {
        const auto e = fixtures::Find(fixtures::Manifest(c.volume), c.file);
        ASSERT_TRUE(e);
        const uint64_t at =
            OffsetOf(testsupport::ReadBytes(fixtures::PathOf(std::string(c.volume) + ".img")),
                     *e->Content());
        ASSERT_NE(at, UINT64_MAX);
        // The file's third sector cannot be read.
        bad.push_back(at / 512 + 2);
        lines.push_back(std::string(1, c.letter) +
                        ":=" + fixtures::PathOf(std::string(c.volume) + ".img"));
        lines.push_back(std::string(1, c.letter) + ":.BadSectors=" + std::to_string(bad.back()));
    }
    d.Map(lines);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Bytes want = *fixtures::Find(fixtures::Manifest(c.volume), c.file)->Content();
        TTreeNode* source = d.Letter(c.letter);
        ASSERT_TRUE(d.w.Click(source)) << c.volume;
        const auto [result, got] = d.Recover(source, c.file);
        EXPECT_EQ(result, 1u) << c.volume;
        ExpectKeptAround(got, want, 1024, 1536, c.volume);
        ExpectUnreadable(d.Outcome(), want.size(), 512, 1024);
        // Into memory (the preview) a damaged file is no file.
        VZ_RecoverRequest request;
        request.SourceNode = source;
        request.FileRow = d.Row(c.file);
        request.Flags = VZ_RECOVER_TO_MEMORY;
        EXPECT_EQ(d.w.cache.RecoverFile(&d.extractor, &request), 0u) << c.volume;
    }
}

TEST(Damage, ADamagedCompressionUnitIsZerosAndTheOthersAreKept) {
    const auto numbers = fixtures::Find(fixtures::Manifest("ntfs512"), "packed/numbers.txt");
    ASSERT_TRUE(numbers);
    const Bytes want = *numbers->Content();
    Bytes image = testsupport::ReadBytes(fixtures::PathOf("ntfs512.img"));
    const std::vector<uint64_t> clusters =
        DataClusters(fixtures::PathOf("ntfs512.img"), numbers->inode);
    ASSERT_FALSE(clusters.empty()) << "istat lists the compressed file's clusters";
    const uint64_t bpc = uint64_t(Le16(image.data() + 0x0B)) * image[0x0D];
    const uint64_t unitBytes = 16 * bpc;
    ASSERT_GT(want.size(), unitBytes);
    // The first unit's first chunk says it is stored plainly, in 6 bytes: no
    // stored chunk is shorter than 4096 bytes, so nothing of it decodes.
    image[clusters[0] * bpc] = 0x05;
    image[clusters[0] * bpc + 1] = 0x30;
    Damaged d("bad_unit");
    const std::string path = d.dir + "/unit.img";
    testsupport::WriteBytes(path, image);
    TTreeNode* source = d.w.AddImageSource(path);
    ASSERT_TRUE(d.w.Click(source));
    ASSERT_TRUE(d.w.Click(source));
    TTreeNode* packed = nullptr;
    for (int i = 0; i < d.w.tree->Items->Count; ++i)
        if (std::string(d.w.tree->Items->Item[i]->Text.c_str()) == "packed")
            packed = d.w.tree->Items->Item[i];
    ASSERT_NE(packed, nullptr);
    ASSERT_TRUE(d.w.Click(packed));
    const auto [result, got] = d.Recover(packed, "numbers.txt");
    EXPECT_EQ(result, 1u);
    ExpectKeptAround(got, want, 0, unitBytes, "numbers.txt");
    ExpectUnreadable(d.Outcome(), want.size(), unitBytes, 0);
}

// Offset of the 32-byte folder entry whose 11-byte short name is `name`.
uint64_t EntryOf(const Bytes& image, const std::string& name) {
    for (uint64_t at = 0; at + 32 <= image.size(); at += 32)
        if (std::equal(name.begin(), name.end(), image.begin() + long(at),
                       [](char a, uint8_t b) { return uint8_t(a) == b; }) &&
            image[at + 11] != 0x0F)
            return at;
    return UINT64_MAX;
}

// A size field of 4 bytes of 0xFF: no file larger than what the volume holds
// of it is written, and the outcome says where and why it ends.
TEST(Damage, AFatSizeOfFourGigabytesIsCutWhereTheVolumeHoldsNoMore) {
    struct Case {
        const char* entry;  // the short name as the folder holds it
        const char* row;
        const char* path;  // in the manifest
        RecoverCut cut;
    } cases[] = {
        {"README  TXT", "readme.txt", "readme.txt", RecoverCut::ChainEnds},
        {"\xE5ONE    TXT", "?one.txt", "_one.txt", RecoverCut::NoFreeClusters},
    };
    const auto manifest = fixtures::Manifest("fat16");
    Bytes image = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    for (const Case& c : cases) {
        const uint64_t at = EntryOf(image, c.entry);
        ASSERT_NE(at, UINT64_MAX) << c.row;
        std::fill(image.begin() + long(at + 28), image.begin() + long(at + 32), 0xFF);
    }
    Damaged d("size_ffffffff");
    const std::string path = d.dir + "/size.img";
    testsupport::WriteBytes(path, image);
    TTreeNode* source = d.w.AddImageSource(path);
    ASSERT_TRUE(d.w.Click(source));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const auto e = fixtures::Find(manifest, c.path);
        ASSERT_TRUE(e);
        const Bytes want = *e->Content();
        const auto [result, got] = d.Recover(source, c.row);
        EXPECT_EQ(result, 1u);
        EXPECT_LE(got.size(), image.size());
        ASSERT_GE(got.size(), want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
        const RecoverOutcome& o = d.Outcome();
        EXPECT_EQ(o.Size, 0xFFFFFFFFu);
        EXPECT_EQ(o.Written, got.size());
        EXPECT_EQ(o.Cut, c.cut);
        EXPECT_EQ(o.Unreadable, 0u);
    }
}

}  // namespace
