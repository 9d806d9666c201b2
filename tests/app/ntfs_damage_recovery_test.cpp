// An NTFS file whose record is damaged, recovered as the user recovers it:
// the line of every failure names the record and what is wrong in it, a file
// whose sizes contradict each other is written as far as they can be had and
// says which were taken, and the summary counts each. One file of a fixture
// volume, system/kernel.dll (record 67, five clusters), is damaged one way
// at a time; where The Sleuth Kit's icat writes the damaged file, the file
// written is what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine_types.h"
#include "app/node_records.h"
#include "app/preview/player.h"
#include "app/tree_images.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "disk/cache/source_cache.h"
#include "layout/le.h"
#include "layout/mft_record.h"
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

constexpr uint32_t kRecord = 67;
constexpr size_t kRecordSize = 1024;
constexpr uint64_t kClusterSize = 4096;

Bytes Le(uint64_t value, int bytes) {
    Bytes out;
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

// Where record 67 and its unnamed $DATA lie in the image, and its data.
struct Layout {
    size_t record = 0;  // byte of the image
    size_t data = 0;    // byte of the record where the $DATA attribute begins
    uint64_t firstCluster = 0;
};

// The byte of the image where the record that gives itself number n lies.
size_t RecordAt(const Bytes& image, uint32_t n) {
    size_t found = 0;
    for (size_t at = 0; at + kRecordSize <= image.size(); at += kRecordSize)
        if (std::memcmp(image.data() + at, "FILE", 4) == 0 &&
            layout::Le32(image.data() + at + 0x2C) == n)
            found = at;
    return found;
}

// Tears stride k (from 1) of the record at byte `record`: its end no longer
// holds the update sequence number, as when a write stopped between sectors.
void Tear(Bytes& image, size_t record, uint32_t k) {
    const uint8_t* usn = image.data() + record + (layout::Le16(image.data() + record + 4) & ~1u);
    uint8_t* end = image.data() + record + 512 * k - 2;
    end[0] = uint8_t(usn[0] ^ 0x5A);
    end[1] = usn[1];
}

// The volume's clusters as its boot sector counts them.
uint64_t VolumeClusters(const Bytes& image) {
    return layout::Le64(image.data() + 0x28) / image[13];
}

Layout Find(const Bytes& image, uint32_t number = kRecord, size_t recordSize = kRecordSize) {
    Layout out;
    out.record = RecordAt(image, number);
    if (!out.record) return out;
    Bytes record(image.begin() + long(out.record), image.begin() + long(out.record + recordSize));
    if (!layout::MftApplyFixups(record.data(), record.size())) return out;
    layout::MftAttrWalker walker(record.data(), record.size());
    layout::MftAttr a;
    while (walker.Next(a))
        if (a.Type() == layout::kAttrData && a.NameLength() == 0)
            out.data = size_t(a.p - record.data());
    // The first mapping pair: 0x21, a length of one byte, an offset of two.
    const uint8_t* pairs = record.data() + out.data + layout::Le16(record.data() + out.data + 0x20);
    if (pairs[0] == 0x21) out.firstCluster = layout::Le16(pairs + 2);
    return out;
}

enum class Reach {
    Listed,   // the damaged volume is listed, and its row recovered
    Damaged,  // the record is damaged once the volume is listed, where the
              // listing would not show this row (one cut before its second
              // name shows its first)
    Found,    // the record is found as the record scan finds it, and recovered
    // A copy of the record lies in a free cluster away from $MFT, which
    // keeps record 67 whole: the copy is damaged, and found and recovered.
    FoundCopy,
};

// Where that copy lies: the second record's place of cluster 200, which
// the volume leaves free.
constexpr uint64_t kCopyCluster = 200, kCopyAt = kCopyCluster * 4096 + 1024;

struct Patch {
    bool inData;  // at a byte of the $DATA attribute, else of the record
    size_t at;
    Bytes bytes;
};

enum class Written { None, AsIcat, Clusters };

struct Case {
    const char* what;
    std::vector<Patch> patches;
    Reach reach;
    std::string end;  // the line's words after "Extracting kernel.dll ... "
    std::string summary;
    Written written;
    uint64_t clusters = 0;      // Written::Clusters: clusters from the first on, whole
    int64_t firstCluster = -1;  // and from which cluster, when not the file's first
    // The line the listing gives the damaged record, before the recovery:
    // none, or one that says what is wrong in the words of the recovery's.
    const std::string* listed = nullptr;
    uint32_t tear = 0;       // the stride of the record torn on the disk; 0 none
    size_t bytes = 0;        // Written::Clusters: the bytes written of them, when not all
    bool previewed = false;  // its preview's caption is checked: the line's words beside its name
};

const std::string kFailed = "Failed: record 67, which holds it, is damaged: ";
const std::string kOneFailed = "- recovered 0 file(s), 1 failed";
const std::string kOneSuspect =
    "- recovered 1 file(s), 1 of them read from a torn or damaged record";
// The listing's line of a record whose file is listed but cannot be
// recovered, %1 standing for what the recovery's line says is wrong. It
// names the file by the first name its record gives, else by the first its
// folder's index gives (of kernel32.dll and kernel.dll, its two).
const std::string kNoDataOwn =
    "MFT record 67 (kernel32.dll) is damaged: %1 It is listed, but its "
    "data cannot be found, so it cannot be recovered.";
const std::string kNoDataIndex =
    "MFT record 67 (kernel.dll) is damaged: %1 It is listed by the name its folder gives it, and "
    "its data cannot be found, so it cannot be recovered.";

std::string Listed(const std::string& line, const std::string& cause) {
    std::string out = line;
    return out.replace(out.find("%1"), 2, cause);
}

class NtfsDamageRecovery : public AppTest {
protected:
    // Previews the row alone: the pane shows the file, and its caption names
    // it, beside the words of its recovery's line where the file is not
    // whole ("OK.": the name alone).
    static void ExpectPreviewSays(TListItem* row, const std::string& line) {
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        Form1->FilesClick(Form1->Files);
        const bool whole = line == "OK.";
        EXPECT_EQ(Form1->sLabel2->Caption.str(), row->Caption.str() + (whole ? "" : ": " + line));
        EXPECT_EQ(Form1->sLabel2->Font->Color, whole ? kPreviewNormalColor : kPreviewWarningColor);
        EXPECT_TRUE(Form1->sRichEdit1->Visible);
    }
    // Previews the row of a file the recovery fails: nothing is shown, and
    // the caption gives the failed line's words beside the file's name.
    static void ExpectPreviewRefuses(TListItem* row, const std::string& line) {
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        Form1->FilesClick(Form1->Files);
        EXPECT_EQ(Form1->sLabel2->Caption.str(), row->Caption.str() + ": " + line);
        EXPECT_EQ(Form1->sLabel2->Font->Color, kPreviewWarningColor);
        EXPECT_FALSE(Form1->sRichEdit1->Visible);
    }

    // Lists the image and the folder "system" in it.
    void ListSystem(const std::string& image) {
        ShowMainWindow();
        TTreeNode* node = AddImage(image);
        ASSERT_NE(node, nullptr);
        Click(node);
        TTreeNode* system = apptest::FindChild(node, "system");
        ASSERT_NE(system, nullptr);
        Click(system);
    }

    // Registers the record at byte `at` as the record scan registers a find,
    // and lists its result folder.
    void ListFound(const std::string& image, uint64_t at, uint64_t size) {
        ShowMainWindow();
        TTreeNode* node = AddImage(image);
        ASSERT_NE(node, nullptr);
        Click(node);
        VZPluginSlot* slot = Form1->SourceCache->FindSlot(NodeRecord(node));
        ASSERT_NE(slot, nullptr);
        TGenericScanResult* store = slot->Store(SCAN_NTFS_RECORDS);
        const TFoundFile hive{};
        const uint32_t group = store->Tree.AddChild(TAbstractTree<TFoundFile>::kRoot, &hive);
        TFoundFile find{};
        find.Name = store->Pool.Append("kernel.dll", 11);
        find.Start = at;
        find.Size = size;
        store->Tree.AddChild(group, &find);
        store->Done = 1;
        TTreeNode* results =
            Form1->ItemManager->AddChildItemEx(node, "dll", -1, SCAN_NTFS_RECORDS, group);
        ASSERT_NE(results, nullptr);
        Click(results);
    }
};

TEST_F(NtfsDamageRecovery, EachDamageIsNamedOnTheFilesLineAndCounted) {
    REQUIRE_TOOL("icat", "sleuthkit");
    const std::string fixture = fixtures::PathOf("ntfslinks.img");
    const Bytes intact = testsupport::ReadBytes(fixture);
    const Layout at = Find(intact);
    ASSERT_NE(at.record, 0u);
    ASSERT_NE(at.data, 0u);
    ASSERT_NE(at.firstCluster, 0u);
    const auto entry = fixtures::Find(fixtures::Manifest("ntfslinks"), "system/kernel.dll");
    ASSERT_TRUE(entry && entry->Content());
    const Bytes content = *entry->Content();
    ASSERT_EQ(content.size(), 20000u);

    const std::string coverage = "the file's data runs cover clusters ";
    ASSERT_EQ(VolumeClusters(intact), 2047u);
    const std::string kTorn =
        "which holds it, is torn: its sector at bytes 512 to 1023 was not written with the rest of "
        "it, so what that sector holds may not be the file's own.";
    // A found record is named by where it was found; `first` in a sentence.
    const auto record67 = [&](Reach reach, bool first = false) {
        if (reach == Reach::Listed) return std::string(first ? "Record 67, " : "record 67, ");
        const uint64_t byte = reach == Reach::FoundCopy ? kCopyAt : at.record;
        return std::string(first ? "The" : "the") + " record at byte " + std::to_string(byte) +
               " of the volume, ";
    };
    const auto failed = [&](Reach reach) {
        return "Failed: " + record67(reach) + "which holds it, is damaged: ";
    };
    ASSERT_EQ(testsupport::CommandLines("blkstat -f ntfs '" + fixture + "' " +
                                        std::to_string(kCopyCluster))
                  .back(),
              "Not Allocated");
    ASSERT_GE(at.data + 0x42, 512u);
    ASSERT_LE(at.data + 0x42 + 2, 1022u) << "the runs lie in the second sector";
    ASSERT_EQ(layout::Le32(intact.data() + at.record + at.data + 4), 0x48u);
    ASSERT_EQ(layout::Le32(intact.data() + at.record + at.data + 0x48), layout::kAttrEnd)
        << "the data is the last attribute";
    // Its second sector, which holds the data runs, torn: an older write of
    // it led elsewhere, into clusters the live $UpCase holds (as ifind
    // tells). Listed or found, the file is written as the runs lead, but not
    // called whole: its line, and its preview beside its name, say whose
    // clusters it runs into and that its record is torn.
    const int64_t older = int64_t(at.firstCluster - 8);
    ASSERT_EQ(testsupport::CommandLines("ifind -f ntfs -d " + std::to_string(older) + " '" +
                                        fixture + "'")
                  .back(),
              "10-128-1");
    const std::string intoUpCase =
        "Kept, but its data runs lead into clusters that $UpCase holds from byte 0 on, so from "
        "there it may hold data that is not its own. ";
    const std::string kOneInOthersSuspect =
        "- recovered 1 file(s), 1 of them with unreadable parts, cut short or in clusters other "
        "files hold now, 1 of them read from a torn or damaged record";
    const auto tornRuns = [&](const char* what, Reach reach) {
        return Case{what,
                    {{true, 0x42, Le(uint64_t(older), 2)}},
                    reach,
                    intoUpCase + "Kept, but " + record67(reach) + kTorn,
                    kOneInOthersSuspect,
                    Written::Clusters,
                    5,
                    older,
                    nullptr,
                    2,
                    20000,
                    true};
    };
    // The same sector torn, where the older write gives a run of no
    // clusters: the file fails for its runs, and its line tells the tear.
    const auto tornEmptyRun = [&](const char* what, Reach reach) {
        const std::string end = failed(reach) + "a data run of the file is 0 clusters long. " +
                                record67(reach, true) + kTorn;
        return Case{
            what, {{true, 0x41, {0}}}, reach, end, kOneFailed, Written::None, 0, -1, nullptr, 2};
    };
    const Case cases[] = {
        // Its data runs.
        {"a run of no clusters",
         {{true, 0x41, {0}}},
         Reach::Listed,
         kFailed + "a data run of the file is 0 clusters long.",
         kOneFailed,
         Written::None},
        {"a huge run",
         {{true, 0x40, {0x24, 0xFF, 0xFF, 0xFF, 0x7F, 0x69, 0x01, 0x00}}},
         Reach::Listed,
         kFailed + coverage +
             "0 to 2147483646 of the file, where the record says they end at 4 and allocates it "
             "20480 bytes (clusters 0 to 4).",
         kOneFailed,
         Written::None},
        {"a length field of 0 bytes",
         {{true, 0x40, {0x20}}},
         Reach::Listed,
         kFailed + "a data run of the file has a field of 0 bytes, where a field has 1 to 8 bytes.",
         kOneFailed,
         Written::None},
        {"a length field of 9 bytes",
         {{true, 0x40, {0x29}}},
         Reach::Listed,
         kFailed + "a data run of the file has a field of 9 bytes, where a field has 1 to 8 bytes.",
         kOneFailed,
         Written::None},
        {"an offset field of 15 bytes",
         {{true, 0x40, {0xF1}}},
         Reach::Listed,
         kFailed +
             "a data run of the file has a field of 15 bytes, where a field has 1 to 8 bytes.",
         kOneFailed,
         Written::None},
        {"no end byte",
         {{true, 0x44, {0x11, 0x01, 0x01, 0x11}}},
         Reach::Listed,
         kFailed +
             "the file's data runs reach past the end of their attribute without an end byte.",
         kOneFailed,
         Written::None},
        {"runs that begin past the attribute",
         {{true, 0x20, Le(0x50, 2)}},
         Reach::Listed,
         kFailed + "the file's data runs would begin at byte 80 of their attribute, past its 72 "
                   "bytes.",
         kOneFailed,
         Written::None},
        {"a run past the volume's end",
         {{true, 0x42, Le(0x7FFF, 2)}},
         Reach::Listed,
         kFailed + "a data run of the file would begin at cluster 32767, outside the volume.",
         kOneFailed,
         Written::None},
        // Its last two clusters, 2045 and 2046, are written: the volume's
        // last sectors, the copy of its boot sector among them, fill no
        // cluster of it.
        {"a run that reaches past the volume's end",
         {{true, 0x42, Le(2045, 2)}},
         Reach::Listed,
         "Kept, but cut short at 8192 bytes of its 20000 bytes: the rest of it would lie past the "
         "end of the volume.",
         "- recovered 1 file(s), 1 of them with unreadable parts or cut short",
         Written::Clusters,
         2,
         2045},
        {"a starting VCN of 1000",
         {{true, 0x10, Le(1000, 8)}},
         Reach::Listed,
         kFailed + coverage +
             "1000 to 1004 of the file, where the record says they end at 4 and allocates it "
             "20480 bytes (clusters 0 to 4).",
         kOneFailed,
         Written::None},
        {"a starting VCN with its top bits set",
         {{true, 0x10, Le(0xF000000000000000, 8)}},
         Reach::Listed,
         kFailed + "the file's data runs are said to begin at cluster 17293822569102704640 of the "
                   "file, past any file's size.",
         kOneFailed,
         Written::None},
        // The runs, the allocated size and the data size agree: only the
        // highest VCN is wrong, and the file is kept.
        {"a highest VCN of 0x7FFFFFFFFFFF",
         {{true, 0x18, Le(0x7FFFFFFFFFFF, 8)}},
         Reach::Listed,
         "Kept, but record 67, which holds it, is damaged: the file's data runs are said to end at "
         "cluster 140737488355327 of the file, where they end at cluster 4. The runs cover what "
         "the record allocates the file, and its data lies within them, so they are read as they "
         "are.",
         kOneSuspect,
         Written::AsIcat},
        {"an allocated size of 512",
         {{true, 0x28, Le(512, 8)}},
         Reach::Listed,
         kFailed + coverage +
             "0 to 4 of the file, where the record says they end at 4 and allocates it 512 bytes "
             "(clusters 0 to 0).",
         kOneFailed,
         Written::None},
        {"a run's cluster with its sign bit set",
         {{true, 0x43, {0x81}}},
         Reach::Listed,
         kFailed + "a data run of the file would begin at cluster -32407, outside the volume.",
         kOneFailed,
         Written::None},
        {"a data size with its sign bit set",
         {{true, 0x37, {0x80}}},
         Reach::Listed,
         kFailed + "the sizes of the file's data are damaged: 20480 bytes allocated, "
                   "-9223372036854755808 bytes of data, 20000 bytes initialised.",
         kOneFailed,
         Written::None,
         0,
         -1,
         &kNoDataOwn},
        {"a compression unit of 2 to the power 20 clusters",
         {{true, 0x22, {20}}, {true, 0x0C, {0x01}}},
         Reach::Listed,
         kFailed + "the file's data is said to be compressed in units of 2 to the power 20 "
                   "clusters, larger than any volume uses.",
         kOneFailed,
         Written::None},
        // Its sizes against each other.
        {"an initialised size above the data size",
         {{true, 0x38, Le(0x10000, 8)}},
         Reach::Listed,
         "OK. Its record gives it 65536 initialised bytes beside 20000 bytes of data, which "
         "cannot both be so: all 20000 bytes of data are taken.",
         "- recovered 1 file(s)",
         Written::AsIcat},
        {"a data size above the allocated size",
         {{true, 0x30, Le(uint64_t(1) << 40, 8)}},
         Reach::Listed,
         "Kept, but its record gives it 1099511627776 bytes, more than the 20480 bytes allocated "
         "to it: the 20480 bytes of the allocation are written, and their end may hold bytes "
         "that are not its own.",
         "- recovered 1 file(s), 1 of them larger on record than their allocation",
         Written::Clusters,
         5},
        // The record itself.
        {"an update sequence of 65535 entries",
         {{false, 0x06, Le(0xFFFF, 2)}},
         Reach::Listed,
         kFailed + "its update sequence, 65535 entries at byte 48, does not fit in its 1024 bytes.",
         kOneFailed,
         Written::None,
         0,
         -1,
         &kNoDataIndex},
        // The attributes reach their end marker inside the record: only the
        // field is wrong, and the file is kept.
        {"bytes in use past the record",
         {{false, 0x18, Le(0xFFFFFF, 4)}},
         Reach::Listed,
         "Kept, but record 67, which holds it, is damaged: its header gives 16777215 bytes in use, "
         "which is not possible for a record of 1024 bytes. Its attributes end at byte " +
             std::to_string(at.data + 0x48 + 8) + ", inside the record, and are read to there.",
         kOneSuspect,
         Written::AsIcat},
        // Byte 56 is where its first attribute begins: the bytes in use are wrong.
        {"bytes in use of 48",
         {{false, 0x18, Le(48, 4)}},
         Reach::Listed,
         kFailed + "its header gives 48 bytes in use, which end before its first attribute at "
                   "byte 56.",
         kOneFailed,
         Written::None,
         0,
         -1,
         &kNoDataIndex},
        // Its second name, kernel.dll, lies past the bytes in use: listed,
        // the file shows only its first.
        {"bytes in use that end before the data",
         {{false, 0x18, Le(0x100, 4)}},
         Reach::Damaged,
         kFailed + "its attribute at byte 248 reaches past the 256 bytes in use.",
         kOneFailed,
         Written::None},
        // The last attribute before the end marker, three bytes too long.
        {"a data attribute of length 75",
         {{true, 0x04, Le(0x4B, 4)}},
         Reach::Listed,
         "Kept, but record 67, which holds it, is damaged: its attribute at byte " +
             std::to_string(at.data) +
             " gives a length of 75 bytes, which no attribute has. The end marker follows it at "
             "byte " +
             std::to_string(at.data + 0x48) + ", so it is read as 72 bytes long.",
         kOneSuspect,
         Written::AsIcat},
        {"a data attribute of length 0",
         {{true, 0x04, Le(0, 4)}},
         Reach::Listed,
         kFailed + "its attribute at byte 696 gives a length of 0 bytes, which no attribute has.",
         kOneFailed,
         Written::None,
         0,
         -1,
         &kNoDataOwn},
        // Its folder's index names it, and $MFT's bitmap marks its record
        // in use: it is listed by the index's name.
        {"a signature that is not FILE",
         {{false, 0x00, {0, 0, 0, 0}}},
         Reach::Listed,
         kFailed + "it begins with 00 00 00 00, not with \"FILE\".",
         kOneFailed,
         Written::None,
         0,
         -1,
         &kNoDataIndex},
        // A find of the record scan is read at its place, and named by it,
        // as its row is: its own number names the record of $MFT it was
        // once, which may lie whole elsewhere.
        {"a run of no clusters in a found record",
         {{true, 0x41, {0}}},
         Reach::Found,
         failed(Reach::Found) + "a data run of the file is 0 clusters long.",
         kOneFailed,
         Written::None},
        // A run that begins one past the volume's last cluster.
        {"a run at the volume's cluster count",
         {{true, 0x42, Le(VolumeClusters(intact), 2)}},
         Reach::Listed,
         kFailed + "a data run of the file would begin at cluster " +
             std::to_string(VolumeClusters(intact)) + ", outside the volume.",
         kOneFailed,
         Written::None},
        // Its second sector, which holds the data runs, torn: an older write
        // of it led elsewhere. Listed or found, the file is written as the
        // runs lead, but not called whole.
        tornRuns("a torn sector holding the data runs", Reach::Listed),
        tornRuns("a torn sector holding the data runs of a found record", Reach::Found),
        tornRuns("a torn sector holding the data runs of a copy found away from $MFT",
                 Reach::FoundCopy),
        tornEmptyRun("a torn sector whose runs give no clusters", Reach::Listed),
        tornEmptyRun("a torn sector whose runs give no clusters in a copy found away from $MFT",
                     Reach::FoundCopy),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = testsupport::FreshFolder(std::string("damage-") + c.what);
        const std::string image = (work / "damaged.img").string();
        Bytes damaged = intact;
        for (const Patch& p : c.patches) {
            const size_t in = (p.inData ? at.data : 0) + p.at;
            // The last two bytes of each 512-byte stride hold the update
            // sequence on the disk: a patch there would be undone.
            for (size_t i = in; i < in + p.bytes.size(); ++i)
                ASSERT_LT(i % 512, 510u) << "byte " << i << " of the record";
            std::copy(p.bytes.begin(), p.bytes.end(), damaged.begin() + long(at.record + in));
        }
        if (c.tear) Tear(damaged, at.record, c.tear);
        if (c.reach == Reach::FoundCopy) {
            const Bytes copy(damaged.begin() + long(at.record),
                             damaged.begin() + long(at.record + kRecordSize));
            damaged = intact;
            std::copy(copy.begin(), copy.end(), damaged.begin() + long(kCopyAt));
        }
        ASSERT_TRUE(testsupport::WriteBytes(image, c.reach == Reach::Damaged ? intact : damaged));
        if (c.reach == Reach::Found || c.reach == Reach::FoundCopy)
            ListFound(image, c.reach == Reach::Found ? at.record : kCopyAt, content.size());
        else
            ListSystem(image);
        if (c.reach == Reach::Damaged) ASSERT_TRUE(testsupport::WriteBytes(image, damaged));
        // The listing's last line, where it tells the record's damage.
        const auto listing = LogLines();
        if (c.listed) {
            ASSERT_FALSE(listing.empty());
            ASSERT_EQ(c.end.rfind(kFailed, 0), 0u);
            EXPECT_EQ(listing.back(), Listed(*c.listed, c.end.substr(kFailed.size())));
        }
        TListItem* row = apptest::FindRow(Form1->Files, "kernel.dll");
        ASSERT_NE(row, nullptr);
        if (c.previewed) ExpectPreviewSays(row, c.end);
        if (c.end.rfind(kFailed, 0) == 0) ExpectPreviewRefuses(row, c.end);
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        const fs::path target = work / "out";
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);

        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "Extracting kernel.dll ... " + c.end);
        EXPECT_EQ(lines[2], c.summary);
        const auto got = testsupport::TryReadBytes((target / "kernel.dll").string());
        switch (c.written) {
            case Written::None:
                EXPECT_FALSE(got) << "a failed file leaves nothing";
                EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, LOG_ERROR);
                break;
            case Written::AsIcat: {
                const std::string icat = (work / "icat.bin").string();
                ASSERT_EQ(testsupport::RunShell("icat '" + image + "' 67 > '" + icat + "'"), 0);
                ASSERT_TRUE(got);
                EXPECT_EQ(*got, testsupport::ReadBytes(icat));
                EXPECT_EQ(*got, content);
                break;
            }
            case Written::Clusters: {
                const uint64_t from =
                    (c.firstCluster >= 0 ? uint64_t(c.firstCluster) : at.firstCluster) *
                    kClusterSize;
                const uint64_t bytes = c.bytes ? c.bytes : c.clusters * kClusterSize;
                ASSERT_TRUE(got);
                EXPECT_EQ(*got,
                          Bytes(intact.begin() + long(from), intact.begin() + long(from + bytes)));
                EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, LOG_WARNING);
                break;
            }
        }
    }
}

// A record torn in the writing: a sector of it that holds bytes in use no
// longer ends with the update sequence number, and what it holds may be an
// older write's. The file keeps its row and is written as its record leads,
// but its line names the record and the sector, and it is never "OK."; a
// tear past the bytes in use changes nothing. The preview shows the file as
// it is written, its caption the line's words beside its name. tiny.txt
// (record 72 of ntfs512) keeps its 50 bytes in its record, whose bytes in
// use end in its first sector.
TEST_F(NtfsDamageRecovery, ATornRecordsFileIsKeptButNeverOk) {
    const std::string fixture = fixtures::PathOf("ntfs512.img");
    const Bytes intact = testsupport::ReadBytes(fixture);
    const auto entry = fixtures::Find(fixtures::Manifest("ntfs512"), "tiny.txt");
    ASSERT_TRUE(entry && entry->Content());
    const Bytes content = *entry->Content();
    ASSERT_EQ(content.size(), 50u);
    const uint32_t number = uint32_t(std::stoul(entry->inode));
    const size_t record = RecordAt(intact, number);
    ASSERT_NE(record, 0u);
    const auto value =
        std::search(intact.begin() + long(record), intact.begin() + long(record + kRecordSize),
                    content.begin(), content.end());
    ASSERT_NE(value, intact.begin() + long(record + kRecordSize));
    const size_t valueAt = size_t(value - intact.begin());
    ASSERT_LT(valueAt + content.size(), record + 510) << "the value lies in the first sector";
    ASSERT_LT(layout::Le32(intact.data() + record + 0x18), 512u);
    const Bytes older(content.size(), 'o');
    const std::string record72 = "record " + std::to_string(number);
    const struct {
        const char* what;
        uint32_t tear;
        bool olderValue;  // the torn sector holds an older write of the value
        std::string end;
        std::string summary;
    } cases[] = {
        {"its first sector torn", 1, true,
         "Kept, but " + record72 +
             ", which holds it, is torn: its sector at bytes 0 to 511 was not written with the "
             "rest of it, so what that sector holds may not be the file's own.",
         kOneSuspect},
        {"its second sector torn, past the bytes in use", 2, false, "OK.", "- recovered 1 file(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = testsupport::FreshFolder(std::string("torn-") + c.what);
        const std::string image = (work / "torn.img").string();
        Bytes damaged = intact;
        if (c.olderValue) std::copy(older.begin(), older.end(), damaged.begin() + long(valueAt));
        Tear(damaged, record, c.tear);
        ASSERT_TRUE(testsupport::WriteBytes(image, damaged));
        ShowMainWindow();
        TTreeNode* node = AddImage(image);
        ASSERT_NE(node, nullptr);
        Click(node);
        TListItem* row = apptest::FindRow(Form1->Files, "tiny.txt");
        ASSERT_NE(row, nullptr) << "the file keeps its row";
        EXPECT_EQ(row->SubItems->Strings[5].str(), "50");
        ExpectPreviewSays(row, c.end);
        std::string shown = Form1->sRichEdit1->Lines->GetText().str();
        std::erase(shown, '\r');
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        const Bytes& kept = c.olderValue ? older : content;
        EXPECT_EQ(shown, std::string(kept.begin(), kept.end()))
            << "the pane shows what Recover writes";
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        const fs::path target = work / "out";
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);

        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "Extracting tiny.txt ... " + c.end);
        EXPECT_EQ(lines[2], c.summary);
        EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex,
                  c.olderValue ? LOG_WARNING : LOG_INFO);
        const auto got = testsupport::TryReadBytes((target / "tiny.txt").string());
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.olderValue ? older : content);
    }
}

// A file whose runs go on in extension records its attribute list names,
// the first of which (after its own record) was torn in the writing: its
// first sector no longer ends with the update sequence number. pieces.bin
// of ntfsextents is written as its runs lead, as The Sleuth Kit reads the
// intact volume, but its line names that record and sector, and it is
// counted apart, never "OK.".
TEST_F(NtfsDamageRecovery, ATornExtensionRecordThatHoldsRunsIsNamed) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const std::string fixture = fixtures::PathOf("ntfsextents.img");
    const auto entry = fixtures::Find(fixtures::Manifest("ntfsextents"), "pieces.bin");
    ASSERT_TRUE(entry && entry->Content());
    const std::string inode = entry->inode.substr(0, entry->inode.find('-'));
    // The attribute list as istat gives it: the first entry of its data
    // from a later cluster on, in another record.
    unsigned extent = 0;
    for (const std::string& line :
         testsupport::CommandLines("istat -f ntfs '" + fixture + "' " + inode)) {
        unsigned type = 0, record = 0, vcn = 0;
        if (std::sscanf(line.c_str(), "Type: %u-%*u MFT Entry: %u VCN: %u", &type, &record, &vcn) ==
                3 &&
            type == layout::kAttrData && vcn != 0) {
            extent = record;
            break;
        }
    }
    ASSERT_NE(extent, 0u);
    ASSERT_NE(std::to_string(extent), inode);
    Bytes image = testsupport::ReadBytes(fixture);
    const size_t record = RecordAt(image, extent);
    ASSERT_NE(record, 0u);
    Tear(image, record, 1);
    const fs::path work = testsupport::FreshFolder("torn-extent");
    const std::string path = (work / "torn.img").string();
    ASSERT_TRUE(testsupport::WriteBytes(path, image));
    ShowMainWindow();
    TTreeNode* node = AddImage(path);
    ASSERT_NE(node, nullptr);
    Click(node);
    TListItem* row = apptest::FindRow(Form1->Files, "pieces.bin");
    ASSERT_NE(row, nullptr);
    for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
    const fs::path target = work / "out";
    vcl::DialogScript::PushFile(true, target.string().c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Extracting pieces.bin ... Kept, but record " + std::to_string(extent) +
                            ", which holds it, is torn: its sector at bytes 0 to 511 was not "
                            "written with the rest of it, so what that sector holds may not be "
                            "the file's own.");
    EXPECT_EQ(lines[2], kOneSuspect);
    EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, LOG_WARNING);
    EXPECT_EQ(testsupport::TryReadBytes((target / "pieces.bin").string()), *entry->Content());
}

// One field that the read does not need is wrong, where all it needs
// agrees, on a volume of 4 KiB records: the file is kept as The Sleuth Kit's
// icat reads it, and its line names the field, as its preview's caption does. medium.bin (record 73
// of ntfs4k) has its 20000 bytes in five clusters.
TEST_F(NtfsDamageRecovery, AHarmlessBadFieldOf4KiBRecordsKeepsTheFile) {
    REQUIRE_TOOL("icat", "sleuthkit");
    const std::string fixture = fixtures::PathOf("ntfs4k.img");
    const Bytes intact = testsupport::ReadBytes(fixture);
    constexpr uint32_t kMedium = 73;
    const Layout at = Find(intact, kMedium, 4096);
    ASSERT_NE(at.record, 0u);
    ASSERT_NE(at.data, 0u);
    ASSERT_EQ(layout::Le32(intact.data() + at.record + at.data + 0x48), layout::kAttrEnd);
    const auto entry = fixtures::Find(fixtures::Manifest("ntfs4k"), "medium.bin");
    ASSERT_TRUE(entry && entry->Content());
    ASSERT_EQ(std::stoul(entry->inode), kMedium);
    const std::string kept = "Kept, but record 73, which holds it, is damaged: ";
    const struct {
        const char* what;
        Patch patch;
        std::string end;
    } cases[] = {
        {"bytes in use past the record",
         {false, 0x18, Le(0xFFFFFF, 4)},
         kept +
             "its header gives 16777215 bytes in use, which is not possible for a record of "
             "4096 bytes. Its attributes end at byte " +
             std::to_string(at.data + 0x48 + 8) + ", inside the record, and are read to there."},
        {"a highest VCN of 0x7FFFFFFFFFFF",
         {true, 0x18, Le(0x7FFFFFFFFFFF, 8)},
         kept + "the file's data runs are said to end at cluster 140737488355327 of the file, "
                "where they end at cluster 4. The runs cover what the record allocates the file, "
                "and its data lies within them, so they are read as they are."},
        {"a data attribute of length 75",
         {true, 0x04, Le(0x4B, 4)},
         kept + "its attribute at byte " + std::to_string(at.data) +
             " gives a length of 75 bytes, which no attribute has. The end marker follows it at "
             "byte " +
             std::to_string(at.data + 0x48) + ", so it is read as 72 bytes long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = testsupport::FreshFolder(std::string("4k-") + c.what);
        const std::string image = (work / "damaged.img").string();
        Bytes damaged = intact;
        const size_t in = (c.patch.inData ? at.data : 0) + c.patch.at;
        ASSERT_LT(in % 512 + c.patch.bytes.size(), 510u);
        std::copy(c.patch.bytes.begin(), c.patch.bytes.end(),
                  damaged.begin() + long(at.record + in));
        ASSERT_TRUE(testsupport::WriteBytes(image, damaged));
        ShowMainWindow();
        TTreeNode* node = AddImage(image);
        ASSERT_NE(node, nullptr);
        Click(node);
        TListItem* row = apptest::FindRow(Form1->Files, "medium.bin");
        ASSERT_NE(row, nullptr);
        ExpectPreviewSays(row, c.end);
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        const fs::path target = work / "out";
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);

        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "Extracting medium.bin ... " + c.end);
        EXPECT_EQ(lines[2], kOneSuspect);
        EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, LOG_WARNING);
        const std::string icat = (work / "icat.bin").string();
        ASSERT_EQ(testsupport::RunShell("icat '" + image + "' 73 > '" + icat + "'"), 0);
        const auto got = testsupport::TryReadBytes((target / "medium.bin").string());
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, testsupport::ReadBytes(icat));
        EXPECT_EQ(*got, *entry->Content());
    }
}

// The data of packed/numbers.txt (record 82 of ntfs512) is compressed in
// units of 16 clusters; with its unit byte zeroed, its record contradicts
// itself: the data is marked compressed, but in units of one cluster, in
// which nothing is compressed. The file keeps its row, nothing of it is
// written (its clusters hold the compressed units, not its bytes), and its
// line names the field, as a unit too large is named: listed in its folder,
// and as a copy of the record in a free cluster that each engine's Advanced
// NTFS Scan finds, named by where it lies.
TEST_F(NtfsDamageRecovery, ACompressionUnitOfZeroIsDamage) {
    REQUIRE_TOOL("icat", "sleuthkit");
    const std::string fixture = fixtures::PathOf("ntfs512.img");
    const auto entry = fixtures::Find(fixtures::Manifest("ntfs512"), "packed/numbers.txt");
    ASSERT_TRUE(entry && entry->Content());
    const uint32_t number = uint32_t(std::stoul(entry->inode));
    const Bytes intact = testsupport::ReadBytes(fixture);
    const Layout at = Find(intact, number);
    ASSERT_NE(at.record, 0u);
    ASSERT_NE(at.data, 0u);
    // Compressed, in units of 2^4 clusters.
    ASSERT_EQ(layout::Le16(intact.data() + at.record + at.data + 0x0C) & 1, 1);
    const size_t unit = at.record + at.data + 0x22;
    ASSERT_EQ(intact[unit], 4);
    ASSERT_LT((unit - at.record) % 512, 510u);
    Bytes damaged = intact;
    damaged[unit] = 0;
    // A free cluster, as the volume's bitmap marks it, halfway along its
    // free ones.
    const fs::path work = testsupport::FreshFolder("unit-zero");
    const std::string bitmapFile = (work / "bitmap.bin").string();
    ASSERT_EQ(testsupport::RunShell("icat -f ntfs '" + fixture + "' 6 > '" + bitmapFile + "'"), 0);
    const Bytes bitmap = testsupport::ReadBytes(bitmapFile);
    std::vector<uint64_t> free;
    for (uint64_t c = 0; c < VolumeClusters(intact) && c / 8 < bitmap.size(); ++c)
        if (!((bitmap[c / 8] >> (c % 8)) & 1)) free.push_back(c);
    ASSERT_GT(free.size(), 100u);
    const uint64_t copyAt = free[free.size() / 2] * kClusterSize;
    Bytes copied = intact;
    std::copy_n(damaged.begin() + long(at.record), kRecordSize, copied.begin() + long(copyAt));

    const std::string cause =
        "the file's data is marked compressed, but in units of 2 to the power 0 clusters: a unit "
        "of one cluster, in which nothing is compressed.";
    enum class Reach { Listed, SingleThreadedScan, MultithreadedScan };
    const struct {
        const char* what;
        Reach reach;
        std::string end;
    } cases[] = {
        {"listed", Reach::Listed,
         "Failed: record " + std::to_string(number) + ", which holds it, is damaged: " + cause},
        {"found by the single-threaded scan", Reach::SingleThreadedScan,
         "Failed: the record at byte " + std::to_string(copyAt) +
             " of the volume, which holds it, is damaged: " + cause},
        {"found by the multithreaded scan", Reach::MultithreadedScan,
         "Failed: the record at byte " + std::to_string(copyAt) +
             " of the volume, which holds it, is damaged: " + cause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = testsupport::FreshFolder(std::string("unit-zero-") + c.what);
        const std::string image = (folder / "unit.img").string();
        ASSERT_TRUE(testsupport::WriteBytes(image, c.reach == Reach::Listed ? damaged : copied));
        ShowMainWindow();
        TTreeNode* node = AddImage(image);
        ASSERT_NE(node, nullptr);
        Click(node);
        TTreeNode* folderNode = nullptr;
        if (c.reach == Reach::Listed) {
            folderNode = apptest::FindChild(node, "packed");
        } else {
            const bool multithreaded = c.reach == Reach::MultithreadedScan;
            Settings::WriteBool(Settings::Keys::CoreGenericScanUseNewMultithreadedEngine,
                                multithreaded);
            TTreeNode* scan = apptest::FindChild(node, "< Advanced NTFS Scan >");
            ASSERT_NE(scan, nullptr);
            Click(scan);
            WaitForEngine(multithreaded);
            folderNode = apptest::FindChild(scan, ".txt (1)");
        }
        ASSERT_NE(folderNode, nullptr);
        Click(folderNode);
        TListItem* row = apptest::FindRow(Form1->Files, "numbers.txt");
        ASSERT_NE(row, nullptr) << "the file keeps its row";
        EXPECT_EQ(row->SubItems->Strings[5].str(), std::to_string(entry->size));
        ExpectPreviewRefuses(row, c.end);
        for (TListItem* r : Form1->Files->Items->Rows()) r->Selected = r == row;
        const fs::path target = folder / "out";
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);

        const auto lines = LogLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2], "Extracting numbers.txt ... " + c.end);
        EXPECT_EQ(lines.back(), kOneFailed);
        EXPECT_FALSE(testsupport::TryReadBytes((target / "numbers.txt").string()))
            << "a failed file leaves nothing";
    }
    Form1->StopScanThread();
    Form1->StopMultithreadedScan();
}

}  // namespace
