// The record search of the single-threaded scan on a volume whose file keeps
// its name in an extension record: the name is found through the volume's
// $MFT, with the size The Sleuth Kit lists.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/fixtures.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"

using namespace singlescantest;

namespace {

TEST(RecordSearch, FindsANameKeptInAnExtensionRecord) {
    const auto v = fixtures::FindVolume("ntfsholes", "special.tsv");
    ASSERT_TRUE(v);
    Window w(testsupport::FreshFolder("extension_names"));
    TTreeNode* command = w.AddCommand(w.AddImageSource(fixtures::PathOf(v->image)), CMD_NTFS_SCAN);
    VZPluginSlot* slot = w.SlotOf(command);
    ASSERT_NE(slot, nullptr);
    slot->Analysed = 0;  // the whole volume is read, the records in use too
    ASSERT_TRUE(w.Scan(command, SCAN_NTFS_RECORDS));
    TGenericScanResult& store = *slot->Store(SCAN_NTFS_RECORDS);
    std::map<std::string, uint64_t> sizes;
    for (uint32_t hive = store.Tree.Root.FirstChild; hive;
         hive = store.Tree.Node(hive)->NextSibling)
        for (uint32_t f = store.Tree.Node(hive)->FirstChild; f; f = store.Tree.Node(f)->NextSibling)
            sizes[store.NameOf(*store.Tree.Node(f))] = store.Tree.Node(f)->Size;
    const auto pieces = fixtures::Find(fixtures::Manifest(v->name), "holes/pieces.bin");
    ASSERT_TRUE(pieces);
    ASSERT_TRUE(sizes.count("pieces.bin"));
    EXPECT_EQ(sizes["pieces.bin"], pieces->size);
}

}  // namespace
