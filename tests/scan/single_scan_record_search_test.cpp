// The record search over a crafted disk read sector by sector: records are
// found wherever their signature starts (also in the last bytes of a buffer),
// read again from the device, and reading a record never moves the reader
// off its own buffers. Folders and broken records are passed over.
#include <gtest/gtest.h>

#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace singlescantest;

namespace {

using testsupport::Bytes;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::Put64;

Bytes Resident(uint32_t type, const Bytes& value) {
    Bytes a((0x18 + value.size() + 7) & ~size_t(7), 0);
    Put32(a, 0, type);
    Put32(a, 4, static_cast<uint32_t>(a.size()));
    Put32(a, 0x10, static_cast<uint32_t>(value.size()));
    Put16(a, 0x14, 0x18);
    if (!value.empty()) std::memcpy(a.data() + 0x18, value.data(), value.size());
    return a;
}

// A 1024-byte FILE record with a $FILE_NAME (times 1, 2, 3, 4 in its four
// slots) and, unless it is a folder, a resident $DATA of `dataSize` bytes.
Bytes Record(const std::u16string& name, size_t dataSize, bool folder = false) {
    Bytes fn(0x42 + name.size() * 2, 0);
    for (int i = 0; i < 4; ++i)
        Put64(fn, 0x08 + 8 * i, 0x01D0000000000000ull + static_cast<uint64_t>(i + 1));
    fn[0x40] = static_cast<uint8_t>(name.size());
    fn[0x41] = 1;
    for (size_t i = 0; i < name.size(); ++i) Put16(fn, 0x42 + 2 * i, name[i]);
    Bytes r(1024, 0);
    std::memcpy(r.data(), "FILE", 4);
    Put16(r, 4, 0x30);
    Put16(r, 6, 3);
    Put16(r, 0x14, 0x38);
    Put16(r, 0x16, folder ? 3 : 1);
    size_t pos = 0x38;
    for (const Bytes& a :
         {Resident(0x30, fn), folder ? Bytes{} : Resident(0x80, Bytes(dataSize, 'd'))}) {
        if (!a.empty()) std::memcpy(r.data() + pos, a.data(), a.size());
        pos += a.size();
    }
    Put32(r, pos, 0xFFFFFFFF);
    Put32(r, 0x18, static_cast<uint32_t>(pos + 8));
    Put32(r, 0x1C, 1024);
    return r;
}

TEST(RecordSearch, FindsRecordsAnywhereAndKeepsItsOwnPlace) {
    const std::string folder = testsupport::FreshFolder("record_search");
    const std::string image = folder + "/disk.img";
    Bytes disk(200 * 512, 0);
    struct Placed {
        uint64_t at;
        std::string name;
        size_t size;
        bool folder;
    };
    const uint64_t bufferBytes = 16 * 512;
    const Placed placed[] = {
        {3 * 512, "one.txt", 10, false},
        {bufferBytes * 3 - 5, "edge.bin", 300, false},  // the signature ends its buffer
        {41 * 512 + 100, "two.DAT", 0, false},
        {60 * 512, "adir", 0, true},
    };
    for (const Placed& p : placed) {
        const Bytes r = Record(std::u16string(p.name.begin(), p.name.end()), p.size, p.folder);
        std::memcpy(&disk[p.at], r.data(), r.size());
    }
    // A signature with no record behind it.
    std::memcpy(&disk[90 * 512], "FILE0", 5);
    testsupport::WriteBytes(image, disk);
    testsupport::MapDevices(folder, {"PHYSICALDRIVE0=" + image});

    Window w(folder);
    TTreeNode* command = w.AddCommand(w.AddPhysicalSource(0), CMD_NTFS_SCAN);
    ASSERT_TRUE(w.Scan(command, SCAN_NTFS_RECORDS));
    TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_NTFS_RECORDS);
    std::vector<std::tuple<std::string, uint64_t, uint64_t>> found;
    for (uint32_t h = store.Tree.Root.FirstChild; h; h = store.Tree.Node(h)->NextSibling)
        for (uint32_t f = store.Tree.Node(h)->FirstChild; f; f = store.Tree.Node(f)->NextSibling) {
            const TFoundFile* find = store.Tree.Node(f);
            found.emplace_back(store.NameOf(*find), find->Start, find->Size);
            // Change time, modification time, access time of the file name.
            EXPECT_EQ(find->Times[0].dwLowDateTime, 3u);
            EXPECT_EQ(find->Times[1].dwLowDateTime, 2u);
            EXPECT_EQ(find->Times[2].dwLowDateTime, 4u);
        }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
    EXPECT_EQ(found, (std::vector<std::tuple<std::string, uint64_t, uint64_t>>{
                         {"one.txt", 3 * 512, 10},
                         {"two.DAT", 41 * 512 + 100, 0},
                         {"edge.bin", bufferBytes * 3 - 5, 300}}));
    EXPECT_EQ(w.ChildTexts(command),
              (std::vector<std::string>{"< Rescan >", ".txt (1)", ".dat (1)", ".bin (1)"}));
}

// A name of 255 two-byte characters is more than the find's name holds: it
// is cut on a character boundary.
TEST(RecordSearch, ALongNameIsCutOnACharacterBoundary) {
    const std::string folder = testsupport::FreshFolder("record_search_long");
    const std::string image = folder + "/disk.img";
    Bytes disk(64 * 512, 0);
    Bytes r = Record(std::u16string(255, u'\u00E9'), 10);
    // The name runs over the first stride's end: the stride ends hold the
    // update sequence number, the array the bytes they stand for.
    Put16(r, 0x30, 1);
    for (size_t stride = 0; stride < 2; ++stride) {
        std::memcpy(&r[0x32 + 2 * stride], &r[510 + 512 * stride], 2);
        Put16(r, 510 + 512 * stride, 1);
    }
    std::memcpy(&disk[4 * 512], r.data(), r.size());
    testsupport::WriteBytes(image, disk);
    testsupport::MapDevices(folder, {"PHYSICALDRIVE0=" + image});

    Window w(folder);
    TTreeNode* command = w.AddCommand(w.AddPhysicalSource(0), CMD_NTFS_SCAN);
    ASSERT_TRUE(w.Scan(command, SCAN_NTFS_RECORDS));
    TGenericScanResult& store = *w.SlotOf(command)->Store(SCAN_NTFS_RECORDS);
    std::vector<std::string> names;
    for (uint32_t h = store.Tree.Root.FirstChild; h; h = store.Tree.Node(h)->NextSibling)
        for (uint32_t f = store.Tree.Node(h)->FirstChild; f; f = store.Tree.Node(f)->NextSibling)
            names.push_back(store.NameOf(*store.Tree.Node(f)));
    std::string kept;
    for (int i = 0; i < 249; ++i) kept += "\xC3\xA9";
    EXPECT_EQ(names, std::vector<std::string>{kept});
}

}  // namespace
