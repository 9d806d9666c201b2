// Damaged copies of fixture NTFS volumes: a folder record that cannot be
// read, fails its signature or has lost its name, a bad spot in $MFT, an
// attribute list whose size is damaged, a file whose name cannot be read,
// a damaged extension record of a file's data runs, and a table of file
// records damaged one way each.
// What lists and what recovers is compared with what The Sleuth Kit reads
// from the intact volume. Last, the volumes whose records carry the mark
// "BAAD", compared with what The Sleuth Kit reads from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>

#include "disk/ntfs/nt_fault_text.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/runlist.h"
#include "disk/source/recover_outcome.h"
#include "layout/ntfs_index.h"
#include "platform/win32/devices.h"
#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace ntfstest;

namespace {

const fixtures::Volume& Ntfs512() {
    static const fixtures::Volume v = *fixtures::FindVolume("ntfs512");
    return v;
}

uint32_t InodeOf(const std::string& path, const fixtures::Volume& v = Ntfs512()) {
    auto e = fixtures::Find(fixtures::Manifest(v.name), path);
    return e ? RecordOf(e->inode) : 0;
}

// Byte position of MFT record n in the image, through the $MFT runlist.
uint64_t RecordPosition(const std::string& image, uint32_t n) {
    NtOpened o;
    if (!NtOpenImage(o.drive, image)) return 0;
    const uint64_t bpc = uint64_t(o.drive.BytesPerCluster),
                   at = uint64_t(n) * uint64_t(o.drive.MftRecordSize);
    for (const NtRunlistElement* r = o.drive.NtMftRunlist; r->length; ++r)
        if (r->LCN >= 0 && at / bpc >= uint64_t(r->VCN) && at / bpc < uint64_t(r->VCN + r->length))
            return (uint64_t(r->LCN) + at / bpc - uint64_t(r->VCN)) * bpc + at % bpc;
    return 0;
}

// A signature that is neither "FILE" nor "BAAD": no record at all.
const char kNoSignature[4] = {};

void Patch(const std::string& image, uint64_t at, const void* bytes, size_t size) {
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(at));
    f.write(static_cast<const char*>(bytes), std::streamsize(size));
}

// Turns every $FILE_NAME of the record at `at` into another attribute type.
void DropNames(const std::string& image, uint64_t at, size_t R) {
    std::vector<uint8_t> record(R);
    std::ifstream(image, std::ios::binary)
        .seekg(std::streamoff(at))
        .read(reinterpret_cast<char*>(record.data()), R);
    ASSERT_TRUE(layout::MftApplyFixups(record.data(), R));
    layout::MftAttrWalker walker(record.data(), R);
    layout::MftAttr a;
    int dropped = 0;
    while (walker.Next(a)) {
        const size_t offset = size_t(a.p - record.data());
        if (a.Type() != layout::kAttrFileName) continue;
        ASSERT_LT(offset % layout::kMftUsaStride, layout::kMftUsaStride - 6)
            << "the type would cross a fixup";
        const uint8_t objectId[4] = {0x40, 0, 0, 0};
        Patch(image, at + offset, objectId, 4);
        ++dropped;
    }
    ASSERT_GT(dropped, 0);
}

// Opens an image as drive Q: of a device map whose bad sectors are given.
bool OpenMapped(VZ_Drive& drive, const std::string& image, const std::string& badSectors) {
    const std::string map = image + ".ini";
    std::ofstream(map) << "[devices]\nQ:=" << image << "\nQ:.BadSectors=" << badSectors << "\n";
    setenv("TROVEX_DEVICE_MAP", map.c_str(), 1);
    win32::ReloadDeviceMap();
    VZ_Source source{};
    source.DriveLetter = 'Q';
    return drive.LoadDisk(&source) && NtLoadMftState(drive, 16, 512);
}

std::string SectorsOf(uint64_t at, uint64_t bytes) {
    return std::to_string(at / 512) + "-" + std::to_string((at + bytes - 1) / 512);
}

size_t ReportsOfUnreadable() {
    const auto& r = NtRec().reported;
    return size_t(std::count_if(r.begin(), r.end(), [](const std::string& t) {
        return t.find("cannot be read") != std::string::npos;
    }));
}

// fls of the intact volume with one folder renamed and records left out.
Reference Expected(const std::string& from, const std::string& to,
                   const std::set<uint32_t>& gone = {}, const fixtures::Volume& v = Ntfs512()) {
    std::vector<fixtures::FlsLine> fls = fixtures::Fls(v.name);
    for (auto& l : fls)
        if (l.path == from || l.path.rfind(from + "/", 0) == 0)
            l.path = to + l.path.substr(from.size());
    Reference ref = ReferenceOf(fls);
    for (uint32_t n : gone) ref.files.erase(n);
    return ref;
}

enum class Damage { Signature, NoName, Unreadable };

class DamagedFolder : public testing::TestWithParam<Damage> {};

// A folder record that tells nothing hides nothing: the folder is listed as
// "[record N]" in the root folder, with every file below it, and each file
// recovers as icat reads it from the intact volume.
TEST_P(DamagedFolder, ListsAndRecoversEverythingBelowIt) {
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/damaged.img";
    std::filesystem::copy_file(fixtures::PathOf(Ntfs512().image), image);
    const uint32_t docs = InodeOf("docs");
    ASSERT_GT(docs, 16u);
    const uint64_t at = RecordPosition(image, docs);
    ASSERT_NE(at, 0u);
    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtOpened o;
    switch (GetParam()) {
        case Damage::Signature:
            Patch(image, at, kNoSignature, 4);
            ASSERT_TRUE(NtOpenImage(o.drive, image));
            break;
        case Damage::NoName:
            DropNames(image, at, 1024);
            ASSERT_TRUE(NtOpenImage(o.drive, image));
            break;
        case Damage::Unreadable:
            ASSERT_TRUE(OpenMapped(o.drive, image, SectorsOf(at, 1024)));
            break;
    }
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    const std::string shown = "[record " + std::to_string(docs) + "]";
    ExpectListingMatches(rows, Expected("docs", shown), "damaged docs");
    EXPECT_EQ(ReportsOfUnreadable(), GetParam() == Damage::Unreadable ? 1u : 0u);

    size_t recovered = 0;
    for (const auto& e : fixtures::Manifest(Ntfs512().name)) {
        if (e.path.rfind("docs/", 0) != 0 || !e.Content()) continue;
        NtRecoverRequest request{"out.bin", folder.c_str(), RecordOf(e.inode), 0, 0, 16, 0, 0};
        ASSERT_EQ(o.drive.NtRecoverFile(&request), 1u) << e.path;
        EXPECT_EQ(testsupport::TryReadBytes(folder + "/out.bin"), e.Content()) << e.path;
        ++recovered;
    }
    EXPECT_EQ(recovered, 3u);
}

std::string DamageName(const testing::TestParamInfo<Damage>& info) {
    const char* names[] = {"Signature", "NoName", "Unreadable"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFolder,
                         testing::Values(Damage::Signature, Damage::NoName, Damage::Unreadable),
                         DamageName);

// Unreadable sectors in the middle of $MFT cost the records they hold and
// nothing else, and are read and reported once however often the listing
// comes back to them.
TEST(BadSpotInMft, HidesOnlyItsOwnRecordsAndIsReportedOnce) {
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/badspot.img";
    std::filesystem::copy_file(fixtures::PathOf(Ntfs512().image), image);
    const uint32_t first = InodeOf("many/f0100.txt");
    ASSERT_GT(first, 16u);
    const std::set<uint32_t> gone{first, first + 1, first + 2, first + 3, first + 4, first + 5};
    const uint64_t at = RecordPosition(image, first);
    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtOpened o;
    ASSERT_TRUE(OpenMapped(o.drive, image, SectorsOf(at, 6 * 1024)));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<NtRow> rows;
        NtListAll(o.drive, rows);
        ExpectListingMatches(rows, Expected("", "", gone), "bad spot");
    }
    ASSERT_EQ(ReportsOfUnreadable(), 1u);
    const std::string& report = *std::find_if(
        NtRec().reported.begin(), NtRec().reported.end(),
        [](const std::string& t) { return t.find("cannot be read") != std::string::npos; });
    EXPECT_NE(report.find(std::to_string(first) + " to " + std::to_string(first + 5)),
              std::string::npos)
        << report;
    // A neighbour of the bad spot recovers; a record in it does not.
    NtRecoverRequest near{"near.bin", folder.c_str(), first + 6, 0, 0, 16, 0, 0};
    EXPECT_EQ(o.drive.NtRecoverFile(&near), 1u);
    NtRecoverRequest bad{"bad.bin", folder.c_str(), first + 2, 0, 0, 16, 0, 0};
    EXPECT_EQ(o.drive.NtRecoverFile(&bad), 0u);
    EXPECT_EQ(ReportsOfUnreadable(), 1u);
}

// A folder whose name lies in an extension record, and whose attribute list
// claims a terabyte: the list is not read (nor allocated), so the folder has
// no name and is listed as "[record N]"; everything below it lists and
// recovers as from the intact volume.
TEST(DamagedAttributeList, CostsOnlyTheNameItLeadsTo) {
    const auto holes = fixtures::FindVolume("ntfsholes", "special.tsv");
    ASSERT_TRUE(holes);
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/biglist.img";
    std::filesystem::copy_file(fixtures::PathOf(holes->image), image);
    const uint32_t dir = InodeOf("holes", *holes);
    const uint64_t at = RecordPosition(image, dir);
    ASSERT_NE(at, 0u);
    std::vector<uint8_t> record(1024);
    std::ifstream(image, std::ios::binary)
        .seekg(std::streamoff(at))
        .read(reinterpret_cast<char*>(record.data()), 1024);
    ASSERT_TRUE(layout::MftApplyFixups(record.data(), record.size()));
    layout::MftAttrWalker walker(record.data(), record.size());
    layout::MftAttr a;
    size_t list = 0;
    while (walker.Next(a) && !list)
        if (a.Type() == layout::kAttrAttributeList && a.p[ntfs::kAttrNonResident])
            list = size_t(a.p - record.data());
    ASSERT_NE(list, 0u) << "holes has no non-resident attribute list";
    // The allocated, data and initialized sizes, none across a fixup.
    ASSERT_LE((list + ntfs::kAttrAllocatedSize) % layout::kMftUsaStride + 24,
              layout::kMftUsaStride - 2);
    const uint64_t terabyte = uint64_t(1) << 40, sizes[3] = {terabyte, terabyte, terabyte};
    Patch(image, at + list + ntfs::kAttrAllocatedSize, sizes, sizeof sizes);

    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, image));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    ExpectListingMatches(rows,
                         Expected("holes", "[record " + std::to_string(dir) + "]", {}, *holes),
                         "damaged list");
    for (const char* path : {"holes/pieces.bin", "holes/h00002.bin"}) {
        const auto e = fixtures::Find(fixtures::Manifest(holes->name), path);
        ASSERT_TRUE(e && e->Content()) << path;
        NtRecoverRequest request{"out.bin", folder.c_str(), RecordOf(e->inode), 0, 0, 16, 0, 0};
        ASSERT_EQ(o.drive.NtRecoverFile(&request), 1u) << path;
        EXPECT_EQ(testsupport::TryReadBytes(folder + "/out.bin"), e->Content()) << path;
    }
}

// A fixture volume, common or special.
fixtures::Volume VolumeNamed(const std::string& name) {
    auto v = fixtures::FindVolume(name);
    if (!v) v = fixtures::FindVolume(name, "special.tsv");
    return v ? *v : fixtures::Volume{};
}

size_t RecordSizeOf(const std::string& image) {
    NtOpened o;
    return NtOpenImage(o.drive, image) ? size_t(o.drive.MftRecordSize) : 0;
}

std::vector<uint8_t> RecordAt(const std::string& image, uint64_t at, size_t R) {
    std::vector<uint8_t> record(R);
    std::ifstream(image, std::ios::binary)
        .seekg(std::streamoff(at))
        .read(reinterpret_cast<char*>(record.data()), std::streamsize(R));
    return record;
}

// The $ATTRIBUTE_LIST entries of `type` of record n, read from an image.
std::vector<NtAttrListEntry> ListEntries(const std::string& image, uint32_t n, uint32_t type) {
    NtOpened o;
    if (!NtOpenImage(o.drive, image)) return {};
    const uint8_t* r = o.drive.NtGetMftRecord(n);
    if (!r) return {};
    std::vector<uint8_t> record(r, r + o.drive.MftRecordSize);
    auto list = std::make_unique<NtAttrListEntries>();
    if (!o.drive.NtCollectAttributeList(record.data(), type, list.get())) return {};
    std::vector<NtAttrListEntry> out;
    for (uint32_t i = 0; i < list->count; ++i) {
        NtAttrListWalker walker(list->entries[i], sizeof list->entries[i]);
        NtAttrListEntry e;
        if (walker.Next(e)) out.push_back(e);
    }
    return out;
}

// Byte position in the image of the value of record n's $ATTRIBUTE_LIST,
// which must be non-resident (its first run holds it whole).
uint64_t ListValuePosition(const std::string& image, uint32_t n) {
    const uint64_t at = RecordPosition(image, n);
    std::vector<uint8_t> record = RecordAt(image, at, 1024);
    if (!layout::MftApplyFixups(record.data(), record.size())) return 0;
    layout::MftAttrWalker walker(record.data(), record.size());
    layout::MftAttr a;
    while (walker.Next(a)) {
        if (a.Type() != layout::kAttrAttributeList || !a.NonResident()) continue;
        NtRunlistPtr runs(NtDecompressMappingPairs(4096, a.p, a.size, nullptr));
        if (runs && runs.get()->LCN > 0) return uint64_t(runs.get()->LCN) * 4096;
    }
    return 0;
}

enum class NameDamage { Length, Extension, ListEntry };

struct NamelessCase {
    const char* label;
    NameDamage damage;
    const char* volume;
    const char* path;
    // The folder the file is listed in as "[record N]"; NULL: its folder's
    // index names it, and it is listed as The Sleuth Kit lists it.
    const char* shownIn;
};

class NamelessFile : public testing::TestWithParam<NamelessCase> {};

// A file whose name cannot be read (its length broken, the extension record
// that holds it damaged, or the attribute-list entry that leads to it) is
// listed by the name its folder's index gives it; a deleted file, which no
// index names, as "[record N]": under the parent its damaged name still
// gives, else in the root folder. It recovers as icat reads it from the
// intact volume.
TEST_P(NamelessFile, IsListedByItsFoldersNameOrItsNumberAndRecovers) {
    const NamelessCase& c = GetParam();
    const fixtures::Volume v = VolumeNamed(c.volume);
    ASSERT_FALSE(v.name.empty()) << c.volume;
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/nameless.img";
    std::filesystem::copy_file(fixtures::PathOf(v.image), image);
    const uint32_t n = InodeOf(c.path, v);
    ASSERT_GT(n, 16u);
    switch (c.damage) {
        case NameDamage::Length: {
            const uint64_t at = RecordPosition(image, n);
            std::vector<uint8_t> record = RecordAt(image, at, 1024);
            ASSERT_TRUE(layout::MftApplyFixups(record.data(), record.size()));
            layout::MftAttrWalker walker(record.data(), record.size());
            layout::MftAttr a;
            size_t length = 0;
            while (walker.Next(a) && !length)
                if (a.Type() == layout::kAttrFileName)
                    length =
                        size_t(a.p - record.data()) + ntfs::Le16(a.p + 0x14) + ntfs::kFnNameLength;
            ASSERT_NE(length, 0u);
            ASSERT_LT(length % layout::kMftUsaStride, layout::kMftUsaStride - 2) << "on a fixup";
            const uint8_t tooLong = 0xFF;
            Patch(image, at + length, &tooLong, 1);
            break;
        }
        case NameDamage::Extension: {
            const auto names = ListEntries(image, n, layout::kAttrFileName);
            ASSERT_EQ(names.size(), 1u);
            ASSERT_NE(names[0].record, n) << "the name is in the record itself";
            Patch(image, RecordPosition(image, uint32_t(names[0].record)), kNoSignature, 4);
            break;
        }
        case NameDamage::ListEntry: {
            const uint64_t at = ListValuePosition(image, n);
            ASSERT_NE(at, 0u);
            std::vector<uint8_t> value = RecordAt(image, at, 4096);
            NtAttrListWalker walker(value.data(), value.size());
            NtAttrListEntry e;
            size_t pos = 0;
            bool patched = false;
            while (!patched && walker.Next(e)) {
                if (e.type == layout::kAttrFileName) {
                    // Its record reference now points past the end of $MFT.
                    const uint8_t past[6] = {0xFF, 0xFF, 0xFF, 0, 0, 0};
                    Patch(image, at + pos + 0x10, past, sizeof past);
                    patched = true;
                }
                pos += ntfs::Le16(value.data() + pos + 4);
            }
            ASSERT_TRUE(patched);
            break;
        }
    }
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, image));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    const std::string shown =
        c.shownIn ? std::string(c.shownIn) + "[record " + std::to_string(n) + "]" : c.path;
    ExpectListingMatches(rows, Expected(c.path, shown, {}, v), c.label);
    const auto e = fixtures::Find(fixtures::Manifest(v.name), c.path);
    ASSERT_TRUE(e && e->Content());
    NtRecoverRequest request{"out.bin", folder.c_str(), n, 0, 0, 16, 0, 0};
    ASSERT_EQ(o.drive.NtRecoverFile(&request), 1u);
    EXPECT_EQ(testsupport::TryReadBytes(folder + "/out.bin"), e->Content());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NamelessFile,
    testing::Values(
        NamelessCase{"NameLength", NameDamage::Length, "ntfs512", "docs/level2/notes.txt", nullptr},
        NamelessCase{"DeletedNameLength", NameDamage::Length, "ntfs512", "gonedir/inner1.txt",
                     "gonedir/"},
        NamelessCase{"Extension", NameDamage::Extension, "ntfsextents", "pieces.bin", nullptr},
        NamelessCase{"ListEntry", NameDamage::ListEntry, "ntfsextents", "pieces.bin", nullptr}),
    [](const testing::TestParamInfo<NamelessCase>& c) { return c.param.label; });

// A damaged extension record that holds some of a file's data runs, or one
// that another file has taken since (its base reference names that file),
// costs the clusters of its own extents: every other extent, before it and
// after it, still reads as icat reads it from the intact volume.
TEST(DamagedExtent, CostsOnlyItsOwnClusters) {
    const fixtures::Volume v = VolumeNamed("ntfsextents");
    ASSERT_FALSE(v.name.empty());
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      intact = fixtures::PathOf(v.image);
    const uint32_t n = InodeOf("pieces.bin", v);
    auto extents = ListEntries(intact, n, layout::kAttrData);
    ASSERT_GE(extents.size(), 4u);
    std::sort(extents.begin(), extents.end(),
              [](const auto& a, const auto& b) { return a.startVcn < b.startVcn; });
    // A middle extent, and every extent its record holds, go.
    const uint64_t damaged = extents[extents.size() / 2].record;
    ASSERT_NE(damaged, n);
    const auto e = fixtures::Find(fixtures::Manifest(v.name), "pieces.bin");
    ASSERT_TRUE(e && e->Content());
    std::vector<uint8_t> expected = *e->Content();
    uint64_t zeroed = 0;
    for (size_t i = 0; i < extents.size(); ++i) {
        if (extents[i].record != damaged) continue;
        const uint64_t from = uint64_t(extents[i].startVcn) * 4096,
                       to = i + 1 < extents.size() ? uint64_t(extents[i + 1].startVcn) * 4096
                                                   : expected.size();
        ASSERT_LT(from, expected.size());
        std::fill(expected.begin() + ptrdiff_t(from),
                  expected.begin() + ptrdiff_t(std::min<uint64_t>(to, expected.size())), 0);
        zeroed += std::min<uint64_t>(to, expected.size()) - from;
    }
    ASSERT_LT(zeroed, expected.size() / 2);
    ASSERT_NE(expected, *e->Content()) << "the damaged extent holds no data";

    // The root folder's reference, sequence number 5.
    const uint8_t otherBase[8] = {5, 0, 0, 0, 0, 0, 5, 0};
    const struct {
        const char* what;
        uint64_t at;
        const void* bytes;
        size_t size;
    } damages[] = {{"damaged", 0, kNoSignature, 4},
                   {"another file's", ntfs::kRecBaseRecord, otherBase, sizeof otherBase}};
    for (size_t k = 0; k < std::size(damages); ++k) {
        const auto& d = damages[k];
        SCOPED_TRACE(d.what);
        const std::string image = folder + "/extent" + std::to_string(k) + ".img";
        std::filesystem::copy_file(intact, image);
        Patch(image, RecordPosition(image, uint32_t(damaged)) + d.at, d.bytes, d.size);
        NtOpened o;
        ASSERT_TRUE(NtOpenImage(o.drive, image));
        NtRecoverRequest request{"out.bin", folder.c_str(), n, 0, 0, 16, 0, 0};
        o.drive.NtRecoverFile(&request);  // damaged data is no success; what it is, is not asked
        EXPECT_EQ(testsupport::TryReadBytes(folder + "/out.bin"), expected);
    }
}

enum class NoData { Unreadable, ValueOutside, NoDataAttribute, PastMftEnd };

class RecordWithoutData : public testing::TestWithParam<NoData> {};

// A file whose record gives none of its data fails, and its outcome names the
// record and what keeps the data from it: the record's sectors cannot be
// read, its resident value lies outside its $DATA attribute, it holds no
// $DATA at all, or its number lies past the end of $MFT. Nothing is left in
// the target.
TEST_P(RecordWithoutData, FailsNamingTheRecordAndWhy) {
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/nodata.img";
    std::filesystem::copy_file(fixtures::PathOf(Ntfs512().image), image);
    uint32_t n = InodeOf("old.txt");
    ASSERT_GT(n, 16u);
    const uint64_t at = RecordPosition(image, n);
    ASSERT_NE(at, 0u);
    std::vector<uint8_t> record = RecordAt(image, at, 1024);
    ASSERT_TRUE(layout::MftApplyFixups(record.data(), record.size()));
    layout::MftAttrWalker walker(record.data(), record.size());
    layout::MftAttr a;
    size_t data = 0;
    while (walker.Next(a))
        if (a.Type() == layout::kAttrData && !a.NonResident()) data = size_t(a.p - record.data());
    ASSERT_NE(data, 0u) << "old.txt's data is not resident";
    ASSERT_LT((data + 0x10) % layout::kMftUsaStride, layout::kMftUsaStride - 6) << "on a fixup";
    NtStatus();  // installs the report hooks
    NtOpened o;
    NtFaultKind expected = NtFaultKind::None;
    switch (GetParam()) {
        case NoData::Unreadable:
            ASSERT_TRUE(OpenMapped(o.drive, image, SectorsOf(at, 1024)));
            expected = NtFaultKind::Unreadable;
            break;
        case NoData::ValueOutside: {
            const uint8_t huge[4] = {0xFF, 0xFF, 0, 0};
            Patch(image, at + data + 0x10, huge, sizeof huge);
            ASSERT_TRUE(NtOpenImage(o.drive, image));
            expected = NtFaultKind::Record;
            break;
        }
        case NoData::NoDataAttribute: {
            const uint8_t other[4] = {0x00, 0x01, 0, 0};
            Patch(image, at + data, other, sizeof other);
            ASSERT_TRUE(NtOpenImage(o.drive, image));
            expected = NtFaultKind::NoData;
            break;
        }
        case NoData::PastMftEnd:
            ASSERT_TRUE(NtOpenImage(o.drive, image));
            n = o.drive.NtRecordCount;
            expected = NtFaultKind::PastMftEnd;
            break;
    }
    RecoverOutcome outcome;
    NtRecoverRequest request{"out.bin", folder.c_str(), n, 0, 0, 16, 0, 0};
    request.outcome = &outcome;
    EXPECT_EQ(o.drive.NtRecoverFile(&request), 0u);
    EXPECT_EQ(outcome.Ntfs.record, n);
    EXPECT_EQ(outcome.Ntfs.fault.kind, expected);
    if (GetParam() == NoData::ValueOutside) {
        // The record's diagnosis: the value of the attribute at `data`.
        EXPECT_EQ(outcome.Ntfs.fault.record.fault, layout::MftRecordFault::AttributeValue);
        EXPECT_EQ(outcome.Ntfs.fault.record.at, int64_t(data));
    }
    if (GetParam() == NoData::PastMftEnd)
        EXPECT_EQ(NtRecordFailedText(outcome.Ntfs),
                  "Failed: record " + std::to_string(n) +
                      ", which would hold it, lies past the end of $MFT, which holds " +
                      std::to_string(n) + " records.");
    EXPECT_TRUE(testsupport::ReadBytes(folder + "/out.bin").empty())
        << "an empty file at most, which the recovery removes";
}

std::string NoDataName(const testing::TestParamInfo<NoData>& info) {
    const char* names[] = {"Unreadable", "ValueOutside", "NoData", "PastMftEnd"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordWithoutData,
                         testing::Values(NoData::Unreadable, NoData::ValueOutside,
                                         NoData::NoDataAttribute, NoData::PastMftEnd),
                         NoDataName);

// --- Records marked BAAD ---------------------------------------------------------------

fixtures::Volume MarkedVolume(const std::string& name) {
    auto v = fixtures::FindVolume(name, "marked.tsv");
    return v ? *v : fixtures::Volume{};
}

// The records that carry the mark "BAAD" on the disk.
std::set<uint32_t> MarkedRecords(VZ_Drive& drive) {
    std::set<uint32_t> out;
    const size_t R = size_t(drive.MftRecordSize);
    std::vector<uint8_t> record(R);
    for (uint32_t n = 0; n < drive.NtRecordCount; ++n)
        if (NtReadMftStream(drive, uint64_t(n) * R, record.data(), R, true) &&
            std::memcmp(record.data(), "BAAD", 4) == 0)
            out.insert(n);
    return out;
}

// The lines that name record n: its error lines, or with `infos` its
// information lines.
std::vector<std::string> LinesOf(uint32_t n, bool infos = false) {
    const std::string head = "MFT record " + std::to_string(n) + " ";
    std::vector<std::string> out;
    for (const std::string& t : infos ? NtRec().infos : NtRec().reported)
        if (t.rfind(head, 0) == 0) out.push_back(t);
    return out;
}

// How many lines name a record, of either kind.
size_t LinesOf() {
    size_t n = 0;
    for (const auto* lines : {&NtRec().reported, &NtRec().infos})
        n += size_t(std::count_if(lines->begin(), lines->end(), [](const std::string& t) {
            return t.rfind("MFT record ", 0) == 0;
        }));
    return n;
}

// Builds the tree of all files and lists it twice, through a record window
// of one record, so that every record is read again and again: the listing
// is fls's (less the records left out), with the manifest's sizes. Then every
// file whose bytes icat saved recovers as those bytes.
void ExpectListsAndRecoversLikeTsk(VZ_Drive& drive, const fixtures::Volume& v,
                                   const std::set<uint32_t>& leftOut) {
    ASSERT_TRUE(drive.NtBuildFilesTree(nullptr));
    Reference ref = ReferenceOf(fixtures::Fls(v.name));
    for (uint32_t n : leftOut) ASSERT_EQ(ref.files.erase(n), 1u) << n;
    const auto manifest = fixtures::Manifest(v.name);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<NtRow> rows;
        NtListAll(drive, rows);
        ExpectListingMatches(rows, ref, v.name);
        for (const auto& r : rows) {
            if (r.folder) continue;
            const auto e = fixtures::Find(manifest, r.path);
            ASSERT_TRUE(e) << r.path;
            EXPECT_EQ(r.size, e->size) << r.path;
        }
    }
    const std::string folder = testsupport::FreshFolderForThisTest();
    size_t recovered = 0;
    for (const auto& e : manifest) {
        const auto content = e.Content();
        if ((!e.IsFile() && e.type != "-/r") || !content) continue;
        NtRecoverRequest request{"out.bin", folder.c_str(), RecordOf(e.inode), 0, 0, 16, 0, 0};
        drive.NtRecoverFile(&request);  // a left-out extent is no success; the bytes tell
        EXPECT_EQ(testsupport::TryReadBytes(folder + "/out.bin"), content) << e.path;
        ++recovered;
    }
    EXPECT_GE(recovered, 13u);
}

// pieces.bin's own record, each extension record its $ATTRIBUTE_LIST names
// (its name and its runs) and the record of the folder small carry the mark
// and are intact otherwise: the volume lists and recovers as The Sleuth Kit
// reads it, and each marked record is named in one information line (it
// loses nothing, so it is no error), however often it is read; pieces.bin's
// line gives its name from its marked extension.
TEST(MarkedRecords, ThatCheckOutAreReadAsAnyOtherAndNamedOnce) {
    const fixtures::Volume v = MarkedVolume("ntfsbaad");
    ASSERT_FALSE(v.name.empty());
    const uint32_t pieces = InodeOf("pieces.bin", v), small = InodeOf("small", v);
    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtRec().infos.clear();
    NtOpened o;
    ASSERT_TRUE(NtOpen(o.drive, v, 1));
    const std::set<uint32_t> marked = MarkedRecords(o.drive);
    ASSERT_GE(marked.size(), 7u);
    ASSERT_TRUE(marked.count(pieces) && marked.count(small));
    ExpectListsAndRecoversLikeTsk(o.drive, v, {});
    for (uint32_t n : marked) {
        const auto lines = LinesOf(n, true);
        ASSERT_EQ(lines.size(), 1u) << n;
        EXPECT_NE(lines[0].find("check out: it is read like any other record."), std::string::npos)
            << lines[0];
        EXPECT_TRUE(LinesOf(n).empty()) << n;
    }
    EXPECT_EQ(LinesOf(), marked.size()) << testing::PrintToString(NtRec().infos);
    EXPECT_EQ(LinesOf(pieces, true)[0].rfind(
                  "MFT record " + std::to_string(pieces) + " (pieces.bin) ", 0),
              0u);
}

// Two of the marked records are torn as well: that of small/s05.txt, past its
// bytes in use, and the extension record of pieces.bin that holds its runs
// from VCN 609 on. Each is left out, with one line that names it and the file
// it belongs to; the rest lists and recovers as The Sleuth Kit reads it
// (pieces.bin with that extent's clusters as zeros).
TEST(MarkedRecords, ThatAreTornAreLeftOutAndNamedOnce) {
    const fixtures::Volume v = MarkedVolume("ntfsbaadtorn");
    ASSERT_FALSE(v.name.empty());
    const uint32_t pieces = InodeOf("pieces.bin", v), s05 = InodeOf("small/s05.txt", v);
    uint64_t extent = 0;
    for (const auto& e : ListEntries(fixtures::PathOf(v.image), pieces, layout::kAttrData))
        if (e.startVcn == 609) extent = e.record;
    ASSERT_NE(extent, 0u);
    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtRec().infos.clear();
    NtOpened o;
    ASSERT_TRUE(NtOpen(o.drive, v, 1));
    const std::set<uint32_t> marked = MarkedRecords(o.drive);
    ASSERT_TRUE(marked.count(s05) && marked.count(uint32_t(extent)));
    ExpectListsAndRecoversLikeTsk(o.drive, v, {s05});
    for (uint32_t n : marked) {
        // The torn ones are errors; the rest lose nothing.
        const bool torn = n == s05 || n == extent;
        const auto lines = LinesOf(n, !torn);
        ASSERT_EQ(lines.size(), 1u) << n;
        EXPECT_TRUE(LinesOf(n, torn).empty()) << n;
        const std::string expected =
            n == s05 ? "(s05.txt) is marked BAAD and its update sequence does not check out: the "
                       "record is left out"
            : n == extent ? "update sequence does not check out: the attributes it holds of the "
                            "file in record " +
                                std::to_string(pieces) + " (pieces.bin) are left out."
                          : "check out: it is read like any other record.";
        EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    }
    EXPECT_EQ(LinesOf(), marked.size()) << testing::PrintToString(NtRec().reported);
}

// --- File records whose headers are gone -----------------------------------------------

// The lines that begin with `head`.
std::vector<std::string> ReportedBeginning(const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& t : NtRec().reported)
        if (t.rfind(head, 0) == 0) out.push_back(t);
    return out;
}

const char kHeaderless[] = " MFT record(s) marked in use no longer begin with \"FILE\"";

// Two records in use whose headers are gone, that no folder names (they held
// extents of pieces.bin's data): nothing is listed for them, and one line
// counts them and gives the first. Every file lists as The Sleuth Kit lists
// the intact volume.
TEST(HeaderlessRecords, ThatNoFolderNamesAreCountedInOneLine) {
    const fixtures::Volume v = VolumeNamed("ntfsextents");
    ASSERT_FALSE(v.name.empty());
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/headerless.img";
    std::filesystem::copy_file(fixtures::PathOf(v.image), image);
    std::set<uint32_t> torn;
    for (const auto& e : ListEntries(image, InodeOf("pieces.bin", v), layout::kAttrData))
        if (e.startVcn == 609 || e.startVcn == 963) torn.insert(uint32_t(e.record));
    ASSERT_EQ(torn.size(), 2u);
    const std::vector<uint8_t> zeros(512);
    for (uint32_t n : torn) Patch(image, RecordPosition(image, n), zeros.data(), zeros.size());

    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, image));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    ExpectListingMatches(rows, ReferenceOf(fixtures::Fls(v.name)), "headerless extents");
    const auto lines = ReportedBeginning("2" + std::string(kHeaderless));
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(NtRec().reported);
    EXPECT_EQ(lines[0], "2" + std::string(kHeaderless) +
                            ", and no folder names a file in them, so they are not listed; the "
                            "first is record " +
                            std::to_string(*torn.begin()) + ".");
    for (uint32_t n : torn) EXPECT_TRUE(LinesOf(n).empty()) << n;
}

// Where $MFT's own bitmap cannot be read, nothing tells that a record whose
// header is gone was in use: the listing is what it was without the bitmap,
// and the file's recovery still names its record and what is wrong with it.
TEST(HeaderlessRecords, WithoutTheMftBitmapAreNotTaken) {
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/nobitmap.img";
    std::filesystem::copy_file(fixtures::PathOf(Ntfs512().image), image);
    const uint32_t n = InodeOf("docs/level2/notes.txt");
    ASSERT_GT(n, 16u);
    const std::vector<uint8_t> zeros(512);
    Patch(image, RecordPosition(image, n), zeros.data(), zeros.size());
    // The clusters of $MFT's $BITMAP, from record 0.
    std::vector<uint8_t> mft = RecordAt(image, RecordPosition(image, 0), 1024);
    ASSERT_TRUE(layout::MftApplyFixups(mft.data(), mft.size()));
    uint64_t bitmap = 0;
    layout::MftAttrWalker walker(mft.data(), mft.size());
    layout::MftAttr a;
    while (walker.Next(a))
        if (a.Type() == layout::kAttrBitmap && a.NonResident()) {
            NtRunlistPtr runs(NtDecompressMappingPairs(4096, a.p, a.size, nullptr));
            if (runs && runs.get()->LCN > 0) bitmap = uint64_t(runs.get()->LCN) * 4096;
        }
    ASSERT_NE(bitmap, 0u) << "$MFT's bitmap is not in clusters of its own";

    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtOpened o;
    ASSERT_TRUE(OpenMapped(o.drive, image, SectorsOf(bitmap, 4096)));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    ExpectListingMatches(rows, Expected("", "", {n}), "no bitmap");
    EXPECT_TRUE(LinesOf(n).empty());
    EXPECT_TRUE(ReportedBeginning("1" + std::string(kHeaderless)).empty());
    RecoverOutcome outcome;
    NtRecoverRequest request{"out.bin", folder.c_str(), n, 0, 0, 16, 0, 0, &outcome};
    EXPECT_EQ(o.drive.NtRecoverFile(&request), 0u);
    EXPECT_EQ(NtRecordFailedText(outcome.Ntfs),
              "Failed: record " + std::to_string(n) +
                  ", which holds it, is damaged: it begins with 00 00 00 00, not with \"FILE\".");
}

// --- One damaged file record -----------------------------------------------------------

// Record n of an image with its fixups applied, and its update sequence as
// the disk keeps it, to protect it again.
struct FixedRecord {
    std::vector<uint8_t> bytes;
    size_t usa = 0, count = 0;
};

FixedRecord ReadFixed(const std::string& image, uint64_t at, size_t R) {
    FixedRecord r{RecordAt(image, at, R)};
    r.usa = ntfs::Le16(r.bytes.data() + 4);
    r.count = ntfs::Le16(r.bytes.data() + 6);
    layout::MftApplyFixups(r.bytes.data(), r.bytes.size());
    return r;
}

// Writes the record back as NTFS keeps it: each stride ends with the
// sequence number, and its true bytes go into the array.
void WriteProtected(const std::string& image, uint64_t at, FixedRecord r) {
    for (size_t k = 1; k < r.count; ++k) {
        std::memcpy(r.bytes.data() + r.usa + 2 * k, r.bytes.data() + 512 * k - 2, 2);
        std::memcpy(r.bytes.data() + 512 * k - 2, r.bytes.data() + r.usa, 2);
    }
    Patch(image, at, r.bytes.data(), r.bytes.size());
}

// Offset of the first attribute of `type` in a record.
size_t AttrOf(const std::vector<uint8_t>& record, uint32_t type) {
    layout::MftAttrWalker walker(record.data(), record.size());
    layout::MftAttr a;
    while (walker.Next(a))
        if (a.Type() == type) return size_t(a.p - record.data());
    ADD_FAILURE() << "no attribute " << type;
    return 0;
}

using RecordBytes = std::vector<uint8_t>;

void Put32At(RecordBytes& r, size_t at, uint32_t v) { ntfs::PutLe32(r.data() + at, v); }
void Put16At(RecordBytes& r, size_t at, uint16_t v) { ntfs::PutLe16(r.data() + at, v); }

// Fifty named streams of no bytes at byte `at` of a record, before what
// was there: with its unnamed one, 51 $DATA attributes, one more than the
// search takes.
void InsertFiftyStreams(RecordBytes& r, size_t at) {
    size_t end = ntfs::Le16(r.data() + 0x14);
    layout::MftAttrWalker walker(r.data(), r.size());
    layout::MftAttr a;
    while (walker.Next(a)) end = size_t(a.p - r.data()) + a.size;
    ASSERT_EQ(ntfs::Le32(r.data() + end), layout::kAttrEnd);
    if (at == 0) at = end;
    const size_t bytes = 50 * 32;
    ASSERT_LE(end + 8 + bytes, r.size());
    std::copy_backward(r.begin() + ptrdiff_t(at), r.begin() + ptrdiff_t(end + 8),
                       r.begin() + ptrdiff_t(end + 8 + bytes));
    for (uint16_t k = 0; k < 50; ++k, at += 32) {
        std::fill(r.begin() + ptrdiff_t(at), r.begin() + ptrdiff_t(at + 32), 0);
        Put32At(r, at, layout::kAttrData);
        Put32At(r, at + 4, 32);
        r[at + 9] = 1;                               // a name of one character
        Put16At(r, at + 0x0A, 0x18);                 // at byte 24
        Put16At(r, at + 0x0E, uint16_t(0x100 + k));  // its id
        Put16At(r, at + 0x14, 0x20);                 // no value, after the name
        Put16At(r, at + 0x18, uint16_t('A' + k));
    }
    Put32At(r, 0x18, uint32_t(end + 8 + bytes));
}

// After the record's own attributes, the unnamed $DATA among them.
void AddFiftyStreams(RecordBytes& r) { InsertFiftyStreams(r, 0); }

// Before its unnamed $DATA, which is then the 51st.
void FiftyStreamsBeforeTheData(RecordBytes& r) { InsertFiftyStreams(r, AttrOf(r, 0x80)); }

// What a torn write leaves: the record's first sector is zeros.
void ZeroFirstSector(RecordBytes& r) { std::fill(r.begin(), r.begin() + 512, 0); }

// Another write's bytes over the whole record (the same each run).
void Overwrite(RecordBytes& r) {
    std::mt19937 random(37);
    for (uint8_t& b : r) b = uint8_t(random());
}

// Byte of the entry, in an attribute list's value, of the first name that
// lies in an extension record (the list names the attributes of the record
// itself first, and orders its entries by type).
size_t FirstExtensionName(const RecordBytes& value) {
    NtAttrListWalker walker(value.data(), value.size());
    NtAttrListEntry e;
    uint64_t base = UINT64_MAX;
    for (size_t at = 0; walker.Next(e); at = walker.Position()) {
        if (base == UINT64_MAX) base = e.record;
        if (e.type == layout::kAttrFileName && e.record != base) return at;
    }
    ADD_FAILURE() << "no name in an extension record";
    return 0;
}

// That entry now places its name in record `n` (its sequence number kept).
template <uint32_t n>
void NameEntryPointsAt(RecordBytes& value) {
    const size_t at = FirstExtensionName(value) + 0x10;
    ntfs::PutLe32(value.data() + at, n);
    ntfs::PutLe16(value.data() + at + 4, 0);
}

template <uint16_t length>
void NameEntryLength(RecordBytes& value) {
    ntfs::PutLe16(value.data() + FirstExtensionName(value) + 4, length);
}

// What a recovery of the file writes.
enum class Writes {
    Whole,    // as icat reads it from the intact volume
    Part,     // the start of that, as far as the runs the record holds go; zeros after
    Nothing,  // it fails
};

struct DamagedRecordCase {
    const char* label;
    const char* path;  // the file whose record is damaged
    void (*damage)(RecordBytes& record);
    // The row: by its own name (""), its folder's name for it ("index"),
    // or its number ("number", in the root folder).
    const char* shown;
    Writes writes;
    // Writes::Nothing: what the recovery's line says is wrong with the
    // record, in the words the listing's line says it too.
    const char* fails;
    const char* says;  // the words of the last line that names the record
    const char* volume = "ntfs512";
    size_t lines = 1;  // lines that name the record
    // Damage to the record as the disk holds it, its update sequence applied.
    void (*onDisk)(RecordBytes& record) = nullptr;
    // Whether the lines call the record damaged ("is damaged: " before
    // `fails`); one whole but beyond the search is not.
    bool damaged = true;
    // Damage to the value of its non-resident attribute list.
    void (*onList)(RecordBytes& value) = nullptr;
};

void PrintTo(const DamagedRecordCase& c, std::ostream* os) { *os << c.label; }

const DamagedRecordCase kDamagedRecords[] = {
    {"ListStartsPastItsStart", "links/target.bin",
     [](RecordBytes& r) { ntfs::PutLe64(r.data() + AttrOf(r, 0x20) + ntfs::kAttrLowestVcn, 1); },
     "", Writes::Whole, "",
     "is damaged: the runs of its attribute list begin at cluster 1 of the list, not at its start. "
     "The list is left out: what the record itself holds is read, and what the list would lead to "
     "in other records is not. Its folders' indexes give it 7 more name(s), and it is listed by "
     "those too."},
    // Its runs go on as a hole, and its allocation a cluster further than
    // they: the rest would come through a list.
    {"ListRunsEndEarly", "links/target.bin",
     [](RecordBytes& r) {
         const size_t a = AttrOf(r, 0x20), end = a + ntfs::Le32(r.data() + a + 4);
         size_t p = a + ntfs::Le16(r.data() + a + ntfs::kAttrPairsOffset);
         while (p < end && r[p]) p += 1 + (r[p] & 15) + (r[p] >> 4);
         ASSERT_LE(p + 3, end);
         r[p] = 0x01;
         r[p + 1] = 1;
         r[p + 2] = 0;
         ntfs::PutLe64(r.data() + a + ntfs::kAttrHighestVcn, 1);
         ntfs::PutLe64(r.data() + a + ntfs::kAttrAllocatedSize, 3 * 4096);
     },
     "", Writes::Whole, "",
     "is damaged: the runs of its attribute list end after 2 of the list's 3 clusters. The list "
     "is left out: what the record itself holds is read, and what the list would lead to in other "
     "records is not. Its folders' indexes give it 7 more name(s), and it is listed by those "
     "too."},
    // A list that cannot be read: its runs place it outside the volume, or
    // its resident flag is flipped (read as resident, it holds nothing).
    {"ListRunsOutsideTheVolume", "links/target.bin",
     [](RecordBytes& r) {
         const size_t a = AttrOf(r, 0x20);
         const size_t p = a + ntfs::Le16(r.data() + a + ntfs::kAttrPairsOffset);
         ASSERT_EQ(r[p], 0x21) << "one run, of a length of 1 byte and a cluster of 2";
         r[p + 2] = 0xFF;
         r[p + 3] = 0x7F;
     },
     "", Writes::Whole, "",
     "is damaged: its attribute list cannot be read. What the record itself holds is read, and "
     "what the list would lead to in other records is not. Its folders' indexes give it 7 more "
     "name(s), and it is listed by those too."},
    {"ListResidentFlagCleared", "links/target.bin",
     [](RecordBytes& r) { r[AttrOf(r, 0x20) + ntfs::kAttrNonResident] = 0; }, "", Writes::Whole, "",
     "is damaged: its attribute list cannot be read. What the record itself holds is read, and "
     "what the list would lead to in other records is not. Its folders' indexes give it 7 more "
     "name(s), and it is listed by those too."},
    // An entry of the list whose length hides the entries from there on:
    // the seven names in extension records.
    {"ListEntryLengthZero", "links/target.bin", [](RecordBytes&) {}, "", Writes::Whole, "",
     "is damaged: the entry at byte 96 of its attribute list gives a length of 0 bytes, which no "
     "entry has. The entries from there on are left out: what the record itself holds and what the "
     "entries before lead to is read, and what the rest would lead to is not. Its folders' indexes "
     "give it 7 more name(s), and it is listed by those too.",
     "ntfs512", 1, nullptr, true, NameEntryLength<0>},
    {"ListEntryPastTheList", "links/target.bin", [](RecordBytes&) {}, "", Writes::Whole, "",
     "is damaged: the entry at byte 96 of its attribute list gives a length of 4096 bytes, which "
     "reaches past the end of the list. The entries from there on are left out",
     "ntfs512", 1, nullptr, true, NameEntryLength<4096>},
    // An entry that places a name in a record that does not hold it: a free
    // one, the file's own, the folder's, and record 0 ($MFT's, a zeroed
    // reference). The one name it led to comes from the folder's index.
    {"ListEntryNamesAFreeRecord", "links/target.bin", [](RecordBytes&) {}, "", Writes::Whole, "",
     "is damaged: its attribute list places one of its names in record 20, where it cannot be "
     "read. Its folders' indexes give it 1 more name(s), and it is listed by those too.",
     "ntfs512", 1, nullptr, true, NameEntryPointsAt<20>},
    {"ListEntryNamesItsOwnRecord", "links/target.bin", [](RecordBytes&) {}, "", Writes::Whole, "",
     "is damaged: its attribute list places one of its names in record 89, where it cannot be "
     "read. Its folders' indexes give it 1 more name(s)",
     "ntfs512", 1, nullptr, true, NameEntryPointsAt<89>},
    {"ListEntryNamesAnotherFilesRecord", "links/target.bin", [](RecordBytes&) {}, "", Writes::Whole,
     "",
     "is damaged: its attribute list places one of its names in record 88, where it cannot be "
     "read. Its folders' indexes give it 1 more name(s)",
     "ntfs512", 1, nullptr, true, NameEntryPointsAt<88>},
    {"ListEntryNamesNoRecord", "links/target.bin", [](RecordBytes&) {}, "", Writes::Whole, "",
     "is damaged: its attribute list places one of its names in record 0, where it cannot be "
     "read. Its folders' indexes give it 1 more name(s)",
     "ntfs512", 1, nullptr, true, NameEntryPointsAt<0>},
    // A file in hundreds of pieces, its name and all but its first runs in
    // the records its list names.
    {"ListStartsPastItsStartInAFileOfManyPieces", "pieces.bin",
     [](RecordBytes& r) { ntfs::PutLe64(r.data() + AttrOf(r, 0x20) + ntfs::kAttrLowestVcn, 1); },
     "index", Writes::Part, "",
     "(pieces.bin) is damaged: its attribute list is damaged. It is listed by the name its folder "
     "gives it, and its data is read as the record holds it.",
     "ntfsextents", 2},
    {"DataHeaderLengthZero", "docs/level2/notes.txt",
     [](RecordBytes& r) { Put32At(r, AttrOf(r, 0x80) + 4, 0); }, "", Writes::Nothing,
     "its attribute at byte 344 gives a length of 0 bytes, which no attribute has.",
     "(notes.txt) is damaged: its attribute at byte 344 gives a length of 0 bytes, which no "
     "attribute has. It is listed, but its data cannot be found, so it cannot be recovered."},
    {"FileNameHeaderLengthZero", "docs/level2/notes.txt",
     [](RecordBytes& r) { Put32At(r, AttrOf(r, 0x30) + 4, 0); }, "index", Writes::Nothing,
     "its attribute at byte 128 gives a length of 0 bytes, which no attribute has.",
     "(notes.txt) is damaged: its attribute at byte 128 gives a length of 0 bytes, which no "
     "attribute has. It is listed by the name its folder gives it, and its data cannot be found, "
     "so it cannot be recovered."},
    // Not a multiple of 8: the next attribute would be read from the middle of this one.
    {"FileNameHeaderLengthOdd", "docs/level2/notes.txt",
     [](RecordBytes& r) { Put32At(r, AttrOf(r, 0x30) + 4, 0x71); }, "index", Writes::Nothing,
     "its attribute at byte 128 gives a length of 113 bytes, which no attribute has.",
     "(notes.txt) is damaged: its attribute at byte 128 gives a length of 113 bytes, which no "
     "attribute has. It is listed by the name its folder gives it"},
    {"FileNameValuePastItsEnd", "docs/level2/notes.txt",
     [](RecordBytes& r) { Put16At(r, AttrOf(r, 0x30) + 0x14, 0x200); }, "index", Writes::Whole, "",
     "(notes.txt) is damaged: the value of its attribute at byte 128 lies outside the "
     "attribute. It is listed by the name its folder gives it, and its data is read as the record "
     "holds it."},
    // Its name and security whole, its data past the bytes in use.
    {"BytesInUseShort", "docs/level2/notes.txt", [](RecordBytes& r) { Put32At(r, 0x18, 0x100); },
     "", Writes::Nothing, "its attribute at byte 240 reaches past the 256 bytes in use.",
     "(notes.txt) is damaged: its attribute at byte 240 reaches past the 256 bytes in use. It is "
     "listed, but its data cannot be found, so it cannot be recovered."},
    // The unnamed stream has no name to misplace: it loses nothing.
    {"DataNameOffsetPastTheRecord", "docs/level2/notes.txt",
     [](RecordBytes& r) { Put16At(r, AttrOf(r, 0x80) + 0x0A, 0xFFFF); }, "", Writes::Whole, "", "",
     "ntfs512", 0},
    {"FirstAttributeOdd", "docs/level2/notes.txt", [](RecordBytes& r) { Put16At(r, 0x14, 0x39); },
     "index", Writes::Nothing,
     "its header puts its first attribute at byte 57, where no attribute can begin.",
     "(notes.txt) is damaged: its header puts its first attribute at byte 57, where no "
     "attribute can begin. It is listed by the name its folder gives it, and its data cannot be "
     "found"},
    {"FileNameNotResident", "docs/level2/notes.txt",
     [](RecordBytes& r) { r[AttrOf(r, 0x30) + 8] = 1; }, "index", Writes::Whole, "",
     "(notes.txt) is damaged: its file name at byte 128 is marked as kept outside the record, "
     "which a name never is. It is listed by the name its folder gives it, and its data is read "
     "as the record holds it."},
    {"EndMarkerOverItsName", "docs/level2/notes.txt",
     [](RecordBytes& r) { Put32At(r, AttrOf(r, 0x30), 0xFFFFFFFF); }, "index", Writes::Nothing,
     "its attributes end at byte 128, short of the 880 bytes in use.",
     "(notes.txt) is damaged: its attributes end at byte 128, short of the 880 bytes in use."},
    // Past the record, bytes in use are passed over where the attributes end
    // inside it (tests/app/ntfs_damage_recovery_test.cpp); here they do not.
    {"BytesInUsePastTheRecordAndNoEndMarker", "docs/level2/notes.txt",
     [](RecordBytes& r) {
         Put32At(r, ntfs::Le32(r.data() + 0x18) - 8, 0x40);
         Put32At(r, 0x18, 0x10000);
     },
     "index", Writes::Nothing,
     "its header gives 65536 bytes in use, which is not possible for a record of 1024 bytes.",
     "(notes.txt) is damaged: its header gives 65536 bytes in use, which is not possible for a "
     "record of 1024 bytes."},
    {"UpdateSequenceCountHuge", "docs/level2/notes.txt",
     [](RecordBytes& r) { Put16At(r, 6, 0xFFFF); }, "index", Writes::Nothing,
     "its update sequence, 65535 entries at byte 48, does not fit in its 1024 bytes.",
     "(notes.txt) is damaged: its update sequence, 65535 entries at byte 48, does not fit in its "
     "1024 bytes."},
    // A deleted file is in no folder's index: it goes by its number.
    {"DeletedFileNameHeaderLengthZero", "gone_small.txt",
     [](RecordBytes& r) { Put32At(r, AttrOf(r, 0x30) + 4, 0); }, "number", Writes::Nothing,
     "its attribute at byte 128 gives a length of 0 bytes, which no attribute has.",
     "is damaged: its attribute at byte 128 gives a length of 0 bytes, which no attribute has. "
     "It is listed as \"[record "},
    // A record whole but for its data's size, whose sign bit is set: no
    // file has a size below 0, and its size is its folder's copy's.
    {"DataSizeBelowZero", "docs/Long file name with spaces.txt",
     [](RecordBytes& r) { r[AttrOf(r, 0x80) + ntfs::kAttrDataSize + 7] = 0x80; }, "",
     Writes::Nothing,
     "the sizes of the file's data are damaged: 4096 bytes allocated, -9223372036854771808 bytes "
     "of data, 4000 bytes initialised.",
     "(Long file name with spaces.txt) is damaged: the sizes of the file's data are damaged: 4096 "
     "bytes allocated, -9223372036854771808 bytes of data, 4000 bytes initialised. It is listed, "
     "but its data cannot be found, so it cannot be recovered."},
    // A flag byte other than 0 or 1 still says the data lies in runs, as
    // every reader of the record takes it.
    {"DataNonResidentFlagThree", "docs/Long file name with spaces.txt",
     [](RecordBytes& r) { r[AttrOf(r, 0x80) + ntfs::kAttrNonResident] = 3; }, "", Writes::Whole, "",
     "", "ntfs512", 0},
    // Its header gone, only $MFT's bitmap tells that the record is in use,
    // and its folder's index what file it held.
    {"FirstSectorZeroed", "docs/level2/notes.txt", [](RecordBytes&) {}, "index", Writes::Nothing,
     "it begins with 00 00 00 00, not with \"FILE\".",
     "(notes.txt) is damaged: it begins with 00 00 00 00, not with \"FILE\". It is listed by the "
     "name its folder gives it, and its data cannot be found, so it cannot be recovered.",
     "ntfs512", 1, ZeroFirstSector},
    {"OverwrittenWithOtherBytes", "docs/level2/notes.txt", [](RecordBytes&) {}, "index",
     Writes::Nothing, "it begins with 8F 6B 4C FB, not with \"FILE\".",
     "(notes.txt) is damaged: it begins with 8F 6B 4C FB, not with \"FILE\". It is listed by the "
     "name its folder gives it, and its data cannot be found, so it cannot be recovered.",
     "ntfs512", 1, Overwrite},
    // More $DATA attributes than the search takes, which only a record of
    // 4 KiB has room for: its unnamed one among the first 50 is its data...
    {"MoreDataAttributesThanTheSearchTakes", "docs/level2/notes.txt", AddFiftyStreams, "",
     Writes::Whole, "", "", "ntfs4k", 0},
    // ... and one after 50 named ones is not found: the record is whole, and
    // not called damaged.
    {"DataAfterFiftyNamedStreams", "docs/level2/notes.txt", FiftyStreamsBeforeTheData, "",
     Writes::Nothing,
     "has 51 data attributes, more than the 50 that are searched for a file's data.",
     "(notes.txt) has 51 data attributes, more than the 50 that are searched for a file's data. "
     "It is listed, but its data cannot be found, so it cannot be recovered.",
     "ntfs4k", 1, nullptr, false},
};

class DamagedRecord : public testing::TestWithParam<DamagedRecordCase> {};

// A file whose own record is damaged keeps its row: by its own name while
// the record gives it, else by the name its folder's index gives it (as The
// Sleuth Kit lists it from the intact volume), else by its number. Its size
// is its data's, or what its folder's copy of its name says. One line names
// the record, what is wrong with it and what came of the file. Its recovery
// writes its bytes where the record still leads to them whole, and
// otherwise fails and writes nothing.
TEST_P(DamagedRecord, KeepsItsRowAndRecoversOnlyWhatItHolds) {
    const DamagedRecordCase& c = GetParam();
    const fixtures::Volume v = VolumeNamed(c.volume);
    ASSERT_FALSE(v.name.empty()) << c.volume;
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/damaged.img";
    std::filesystem::copy_file(fixtures::PathOf(v.image), image);
    const auto e = fixtures::Find(fixtures::Manifest(v.name), c.path);
    ASSERT_TRUE(e && e->Content()) << c.path;
    const uint32_t n = RecordOf(e->inode);
    const uint64_t at = RecordPosition(image, n);
    ASSERT_NE(at, 0u);
    const size_t R = RecordSizeOf(image);
    FixedRecord record = ReadFixed(image, at, R);
    c.damage(record.bytes);
    WriteProtected(image, at, record);
    if (c.onDisk) {
        RecordBytes raw = RecordAt(image, at, R);
        c.onDisk(raw);
        Patch(image, at, raw.data(), raw.size());
    }
    if (c.onList) {
        const uint64_t list = ListValuePosition(image, n);
        ASSERT_NE(list, 0u);
        RecordBytes value = RecordAt(image, list, 4096);
        c.onList(value);
        Patch(image, list, value.data(), value.size());
    }

    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, image));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);

    // The reference: fls of the intact volume, with this file's names as shown.
    const std::string number = "[record " + std::to_string(n) + "]";
    const bool byNumber = c.shown == std::string("number");
    Reference ref = ReferenceOf(fixtures::Fls(v.name));
    std::set<std::string>& names = ref.files[n];
    if (byNumber) {
        ref.deleted[number] = ref.deleted[*names.begin()];
        names = {number};
    }
    ASSERT_FALSE(names.empty());
    ExpectListingMatches(rows, ref, c.label);
    // Its size is its data's, or what its folder's copy of its name says.
    for (const auto& r : rows)
        if (!r.folder && r.data == n) EXPECT_EQ(r.size, byNumber ? 0u : e->size) << r.path;

    const auto lines = LinesOf(n);
    ASSERT_EQ(lines.size(), c.lines) << testing::PrintToString(NtRec().reported);
    if (c.lines) EXPECT_NE(lines.back().find(c.says), std::string::npos) << lines.back();

    RecoverOutcome outcome;
    NtRecoverRequest request{"out.bin", folder.c_str(), n, 0, 0, 16, 0, 0, &outcome};
    const uintptr_t result = o.drive.NtRecoverFile(&request);
    const auto written = testsupport::TryReadBytes(folder + "/out.bin");
    ASSERT_TRUE(written);
    switch (c.writes) {
        case Writes::Whole:
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(written, e->Content());
            EXPECT_TRUE(outcome.Whole());
            break;
        case Writes::Part: {
            // What the record's own runs lead to, then zeros, counted as
            // not read, where the runs its list named would lie.
            EXPECT_EQ(result, 1u);
            ASSERT_EQ(written->size(), e->Content()->size());
            const uint64_t read = outcome.FirstUnreadable;
            EXPECT_GT(read, 0u);
            EXPECT_EQ(outcome.Unreadable, written->size() - read);
            std::vector<uint8_t> expected = *e->Content();
            std::fill(expected.begin() + ptrdiff_t(read), expected.end(), 0);
            EXPECT_EQ(*written, expected);
            break;
        }
        case Writes::Nothing: {
            EXPECT_EQ(result, 0u);
            EXPECT_TRUE(written->empty());
            // The recovery's line names the record and what is wrong with
            // it, as the listing's line does.
            const std::string cause = std::string(c.damaged ? "is damaged: " : "") + c.fails;
            EXPECT_EQ(NtRecordFailedText(outcome.Ntfs),
                      "Failed: record " + std::to_string(n) + ", which holds it, " + cause);
            if (c.lines) EXPECT_NE(lines.back().find(cause), std::string::npos) << lines.back();
            break;
        }
    }
    if (c.writes != Writes::Nothing) EXPECT_FALSE(outcome.Ntfs.fault);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedRecord, testing::ValuesIn(kDamagedRecords),
                         [](const testing::TestParamInfo<DamagedRecordCase>& c) {
                             return c.param.label;
                         });

}  // namespace
