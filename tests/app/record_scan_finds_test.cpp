// Advanced NTFS Scan where $MFT cannot be read, so that the scan is the only
// way to a volume's files, with either engine: it passes over no record
// that holds a file's data. ntfsstreams holds files of many streams, whose
// names ntfs-3g moved into extension records: the live many.bin is listed
// by the name its extension record gives, found beside it, and the deleted
// gone.bin, whose record names it nowhere now, as "[record N]", as the
// listing names such a file. Both are written as The Sleuth Kit reads them,
// each "OK.". What the scan read on its way names no record in the message
// list: the attribute list of gone.bin lies in a cluster another file's
// bytes took, and no line tells of it, as the scan did not need it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "layout/le.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::FindChild;
using apptest::LogLines;

// The clusters of the first attribute of a record whose istat line begins
// with `type` ("$ATTRIBUTE_LIST"), as istat lists them.
std::vector<uint64_t> ClustersOf(const std::string& image, const std::string& record,
                                 const std::string& type) {
    std::vector<uint64_t> clusters;
    bool in = false, done = false;
    for (const std::string& line :
         testsupport::CommandLines("istat -f ntfs '" + image + "' " + record)) {
        if (line.rfind("Type: ", 0) == 0) {
            if (in) done = true;
            in = !done && line.rfind("Type: " + type, 0) == 0;
            continue;
        }
        if (!in) continue;
        std::istringstream numbers(line);
        for (uint64_t n = 0; numbers >> n;) clusters.push_back(n);
    }
    return clusters;
}

class RecordScanFinds : public AppTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string ExtraSettings() const override {
        return std::string("Core.GenericScan.UseNewMultithreadedEngine=") +
               (GetParam() ? "true" : "false") + "\n";
    }
    void TearDown() override {
        if (Form1) {
            Form1->StopScanThread();
            Form1->StopMultithreadedScan();
        }
        AppTest::TearDown();
    }
    // Lists the result folder, selects the row of that name alone and
    // recovers it into `target`.
    void Recover(TTreeNode* folder, const std::string& name, const fs::path& target) {
        Click(folder);
        for (TListItem* row : Form1->Files->Items->Rows())
            row->Selected = row->Caption.str() == name;
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);
    }
};

TEST_P(RecordScanFinds, PassOverNoRecordWithDataWhereMftCannotBeRead) {
    REQUIRE_TOOL("istat", "sleuthkit");
    const auto volume = fixtures::FindVolume("ntfsstreams", "streams.tsv");
    ASSERT_TRUE(volume) << "TROVEX_FIXTURES is not set: the disk images are missing";
    const std::string intact = fixtures::PathOf(volume->image);
    const auto manifest = fixtures::Manifest(volume->name);
    const auto many = fixtures::Find(manifest, "many.bin");
    ASSERT_TRUE(many && many->Content());
    const testsupport::Bytes manyBytes = *many->Content();
    // gone.bin: the orphan of no name past the records NTFS keeps in reserve.
    std::string orphan;
    for (const auto& line : fixtures::Fls(volume->name, true))
        if (line.path.rfind("$OrphanFiles/OrphanFile-", 0) == 0 &&
            line.path.find(':') == std::string::npos && std::stoul(line.inode) >= 24)
            orphan = line.inode;
    ASSERT_FALSE(orphan.empty());
    const std::string record = orphan.substr(0, orphan.find('-'));
    const auto gone = testsupport::TryReadBytes(
        fixtures::PathOf("expected/" + volume->name + "/data/" + orphan + ".bin"));
    ASSERT_TRUE(gone);
    ASSERT_EQ(gone->size(), 5000u);

    testsupport::Bytes bytes = testsupport::ReadBytes(intact);
    const uint64_t bpc = uint64_t(testsupport::Get16(bytes, 11)) * bytes[13];
    ASSERT_EQ(bpc, 4096u);
    // A write of record 0 that stopped before its first sector: $MFT cannot
    // be read, and the listing refuses the volume.
    std::memset(bytes.data() + layout::Le64(bytes.data() + 0x30) * bpc, 0, 512);
    // gone.bin's attribute list lies in a cluster another file's bytes took.
    const std::vector<uint64_t> list = ClustersOf(intact, record, "$ATTRIBUTE_LIST");
    ASSERT_EQ(list.size(), 1u);
    std::copy(manyBytes.begin(), manyBytes.end(), bytes.begin() + long(list[0] * bpc));
    const fs::path work =
        testsupport::FreshFolder(GetParam() ? "record-scan-mt" : "record-scan-st");
    const std::string image = (work / "streams.img").string();
    ASSERT_TRUE(testsupport::WriteBytes(image, bytes));

    TTreeNode* source = ListImage(image);
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Advanced NTFS Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    WaitForEngine(GetParam());

    // The rows: the result folder of each, the name, the size.
    const struct {
        const char* folder;
        std::string name;
        uint64_t size;
        const testsupport::Bytes* content;
        std::string end;  // of its line
    } rows[] = {
        {".bin (1)", "many.bin", 3000, &manyBytes, "OK."},
        // Without $MFT the claims of the volume's records cannot be
        // gathered: the deleted file is judged by the bitmap alone.
        {"(no extension)", "[record " + record + "]", 5000, &*gone,
         "Kept, but the clusters that its volume's records claim cannot be gathered, so it was "
         "checked only against the volume's bitmap: it may hold the data of a file written and "
         "deleted after it."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TTreeNode* folder = nullptr;
        for (int i = 0; i < scan->Count && !folder; ++i)
            if (scan->Item[i]->Text.str().rfind(r.folder, 0) == 0) folder = scan->Item[i];
        ASSERT_NE(folder, nullptr) << r.folder;
        Click(folder);
        TListItem* row = apptest::FindRow(Form1->Files, r.name);
        ASSERT_NE(row, nullptr) << "the scan passed it over";
        EXPECT_EQ(row->SubItems->Strings[5].str(), std::to_string(r.size));
        const fs::path target = work / ("out-" + r.name);
        Recover(folder, r.name, target);
        WaitForEngine(GetParam());
        const auto lines = LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Extracting " + r.name + " ... " + r.end),
                  lines.end())
            << ::testing::PrintToString(lines);
        EXPECT_EQ(testsupport::TryReadBytes((target / r.name).string()), *r.content);
        // No line tells of a record the scan read on its way.
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("MFT record"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordScanFinds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& engine) {
                             return engine.param ? "Multithreaded" : "SingleThreaded";
                         });

}  // namespace
