// Change File Size on finds of the generic scan, and Select by Mask on the
// file list.
#include <memory>

#include "app/dialogs/file_size_form.h"
#include "app/dialogs/handlers.h"
#include "app/dialogs/select_mask_form.h"
#include "core/tavro/memory/valloc.h"
#include "disk/cache/source_cache.h"
#include "disk/status/tree_node_data.h"
#include "tests/support/app/dialogs_fixture.h"
#include "tests/support/fixtures.h"

namespace {

// A generic-scan result folder of a disk image loaded into the cache, a
// find in its store and the find's list row.
class FileSize : public dlgtest::ProgramFolderTest {
protected:
    // Builds one generic-scan result folder on fat16.img, loads its source into a fresh cache and
    // marks that source's SCAN_FORMATS store as finished; each test then adds finds with AddFind
    // and opens the dialog with Show.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        TAVRO::System::Memory::vinit();
        image = fixtures::PathOf("fat16.img");
        ASSERT_TRUE(dlgtest::fs::exists(image)) << image;
        record.ItemType = ITEM_TYPE_RESULT_FOLDER;
        record.ResultKind = SCAN_FORMATS;
        // ImageFileName points into the `image` member's buffer, so `image` must not be reassigned
        // while `record` is in use.
        record.Source.ImageFileName = image.data();
        record.Source.Flags = VZ_FILE;
        record.FileSystem = -1;
        cache = std::make_unique<VZ_SourceCache>();
        // This is the cache's one load; OfferedOnlyOnFinishedGenericScanFolders expects Count to
        // still be 1 after every check.
        slot = cache->GetSourceFromCache(&record.Source, false, false);
        ASSERT_NE(slot, nullptr);
        store = slot->Store(SCAN_FORMATS);
        // Done = 1 is what makes the folder eligible; the "scan not run" case clears it to show
        // the dialog is then not offered.
        store->Done = 1;
        tree = std::make_unique<TsTreeView>(nullptr);
        node = tree->Items->AddChildObject(nullptr, ".jpg", &record);
        list = std::make_unique<TsListView>(nullptr);
        row = list->Items->Add();
        row->Caption = "00000001.jpg";
        // The dialog reaches the store through this cache, while Node and Row are handed over in
        // Show.
        dialog = std::make_unique<TForm6>(nullptr);
        dialog->SourceCache = cache.get();
    }
    // A find of that size in the store; its row carries its number.
    void AddFind(uint64_t size) {
        // Each call adds another find under the root and points the row, and `found`, at the
        // newest one, so loops that call it repeatedly always check the latest find.
        TFoundFile file{};
        file.Size = size;
        const uint32_t index = store->Tree.AddChild(TAbstractTree<TFoundFile>::kRoot, &file);
        // Index 0 counts as a failed add; RefusedOrUnknownChangesLeaveEverythingAlone later uses 0
        // as a number that names no find.
        ASSERT_NE(index, 0u);
        // The row stores the find's tree index as an integer cast into its data pointer, not as a
        // pointer to the find.
        row->Data = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
        found = store->Find(index);
    }
    void Show() {
        dialog->Node = node;
        dialog->Row = row;
        // FormShow is called directly, so the dialog reads Node and Row and fills its number
        // without a window being shown.
        dialog->FormShow(dialog.get());
    }

    std::string image;
    TreeNodeData record{};
    std::unique_ptr<VZ_SourceCache> cache;
    VZPluginSlot* slot = nullptr;
    TGenericScanResult* store = nullptr;
    std::unique_ptr<TsTreeView> tree;
    TTreeNode* node = nullptr;
    std::unique_ptr<TsListView> list;
    TListItem* row = nullptr;
    TFoundFile* found = nullptr;
    std::unique_ptr<TForm6> dialog;
};

// Each case copies the good record and changes one thing; only the finished generic-scan folder on
// the loaded image expects true. The "source not loaded" case points at other.img, which is never
// loaded.
TEST_F(FileSize, OfferedOnlyOnFinishedGenericScanFolders) {
    std::string otherImage = (folder / "other.img").string();
    struct Case {
        const char* what;
        int32_t itemType;
        int32_t resultKind;
        bool sameSource;
        uint8_t done;
        bool expected;
    };
    const Case cases[] = {
        {"generic-scan folder", ITEM_TYPE_RESULT_FOLDER, SCAN_FORMATS, true, 1, true},
        {"scan not run", ITEM_TYPE_RESULT_FOLDER, SCAN_FORMATS, true, 0, false},
        {"record-scan folder", ITEM_TYPE_RESULT_FOLDER, SCAN_NTFS_RECORDS, true, 1, false},
        {"plain folder", ITEM_TYPE_FOLDER, SCAN_FORMATS, true, 1, false},
        {"source not loaded", ITEM_TYPE_RESULT_FOLDER, SCAN_FORMATS, false, 1, false},
    };
    for (const Case& c : cases) {
        TreeNodeData probe = record;
        probe.ItemType = c.itemType;
        probe.ResultKind = c.resultKind;
        if (!c.sameSource) probe.Source.ImageFileName = otherImage.data();
        store->Done = c.done;
        TTreeNode* probeNode = tree->Items->AddChildObject(nullptr, c.what, &probe);
        EXPECT_EQ(dialogs::FileMenuPopupCanSetFileSize(dialog.get(), probeNode, row), c.expected)
            << c.what;
    }
    // A null node and a node carrying no data object are both refused.
    EXPECT_FALSE(dialogs::FileMenuPopupCanSetFileSize(dialog.get(), nullptr, row));
    EXPECT_FALSE(dialogs::FileMenuPopupCanSetFileSize(dialog.get(),
                                                      tree->Items->AddChild(nullptr, "bare"), row));
    // Asking never loads a source.
    EXPECT_EQ(cache->Count, 1);
}

// The shown value is the size in whole megabytes rounded down, raised to 1 when smaller: 1500000
// bytes shows 1, 3 MB minus one byte shows 2, and 0 bytes shows 1.
TEST_F(FileSize, ShowsWholeMegabytesAtLeastOne) {
    struct Case {
        uint64_t bytes;
        int shown;
    };
    const Case cases[] = {{0, 1},
                          {1500000, 1},
                          {3 * kBytesPerMb - 1, 2},
                          {3 * kBytesPerMb, 3},
                          {5000 * kBytesPerMb, 5000}};
    for (const Case& c : cases) {
        AddFind(c.bytes);
        Show();
        EXPECT_EQ(dialog->sSpinEdit1->GetValue(), c.shown) << c.bytes;
    }
}

// The chosen megabytes are multiplied out to bytes: 3 gives 3145728. The first sub-item gets
// kilobytes with space-grouped thousands (3145728 / 1024 = "3 072 KB"), and the sixth gets the
// plain byte count. The row starts with no sub-items, so the click fills in all six.
TEST_F(FileSize, ChangeWritesTheRecordAndTheRow) {
    struct Case {
        int megabytes;
        uint64_t bytes;
        const char* sizeColumn;
        const char* fullSize;
    };
    const Case cases[] = {
        {3, 3145728, "3 072 KB", "3145728"},
        {5000, 5242880000ull, "5 120 000 KB", "5242880000"},
        {1, 1048576, "1 024 KB", "1048576"},
    };
    for (const Case& c : cases) {
        AddFind(1500000);
        Show();
        dialog->sSpinEdit1->SetValue(c.megabytes);
        dialog->sButton1->Click();
        EXPECT_EQ(found->Size, c.bytes);
        ASSERT_GE(row->SubItems->Count, 6);
        EXPECT_EQ(row->SubItems->Strings[0], c.sizeColumn);
        EXPECT_EQ(row->SubItems->Strings[5], c.fullSize);
    }
}

TEST_F(FileSize, EnterInTheNumberChanges) {
    AddFind(1500000);
    Show();
    dialog->sSpinEdit1->SetValue(2);
    WORD key = VK_RETURN;
    // Enter in the spin edit applies the change the same way the button does.
    dialog->sSpinEdit1->KeyDown(key, TShiftState());
    EXPECT_EQ(found->Size, 2 * kBytesPerMb);
}

TEST_F(FileSize, RefusedOrUnknownChangesLeaveEverythingAlone) {
    AddFind(1500000);
    row->SubItems->Add("1 464 KB");
    // Zero, negative and non-numeric text are refused: the size stays the same and focus goes back
    // to the spin edit.
    for (const char* text : {"0", "-4", "x"}) {
        Show();
        dialog->sSpinEdit1->Text = text;
        dialog->sButton1->Click();
        EXPECT_EQ(found->Size, 1500000u) << text;
        EXPECT_EQ(dialog->ActiveControl, dialog->sSpinEdit1) << text;
    }
    // A row whose number names no find: the row stays as it was.
    for (uintptr_t number : {uintptr_t{0}, uintptr_t{99}, uintptr_t{0x100000001}}) {
        row->Data = reinterpret_cast<void*>(number);
        Show();
        EXPECT_EQ(dialog->sSpinEdit1->GetValue(), 1);
        dialog->sSpinEdit1->SetValue(7);
        dialog->sButton1->Click();
        EXPECT_EQ(row->SubItems->Count, 1);
        EXPECT_EQ(row->SubItems->Strings[0], "1 464 KB");
    }
    EXPECT_EQ(found->Size, 1500000u);
}

// Select by Mask over a file list with a command row first.
class SelectByMask : public dlgtest::ProgramFolderTest {
protected:
    // The list's height of 170 gives FirstMatchIsPagedIntoView ten rows of 17 pixels. The status
    // bar's single panel receives the selection message.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        WriteSettings("UI.Language.CurrentLanguage=DISABLED\n");
        list = std::make_unique<TsListView>(nullptr);
        list->MultiSelect = true;
        list->Height = 170;
        bar = std::make_unique<TsStatusBar>(nullptr);
        bar->Panels->Add();
        dialog = std::make_unique<TForm8>(nullptr);
        dialog->Files = list.get();
        dialog->StatusBar = bar.get();
    }
    TListItem* AddRow(const char* caption, int image = 35) {
        TListItem* row = list->Items->Add();
        row->Caption = caption;
        row->ImageIndex = image;
        return row;
    }
    // Captions of the selected rows, in list order, joined with commas.
    std::string Selected() const {
        std::string names;
        for (TListItem* row : list->Items->Rows())
            if (row->Selected) names += (names.empty() ? "" : ",") + row->Caption.str();
        return names;
    }
    // FormShow resets the edit to "*.*", so the mask is set after it.
    void Select(const char* mask) {
        dialog->FormShow(dialog.get());
        dialog->sEdit1->Text = mask;
        dialog->sButton1->Click();
    }

    std::unique_ptr<TsListView> list;
    std::unique_ptr<TsStatusBar> bar;
    std::unique_ptr<TForm8> dialog;
};

TEST_F(SelectByMask, StartsWithEverything) {
    dialog->FormShow(dialog.get());
    EXPECT_EQ(dialog->sEdit1->Text(), "*.*");
    EXPECT_EQ(dialog->ActiveControl, dialog->sEdit1);
}

TEST_F(SelectByMask, SelectsMatchesAndDeselectsTheRest) {
    struct Case {
        const char* mask;
        const char* selected;
        const char* status;
    };
    // A blank or space-only mask acts like "*.*", which also matches "noext". Matching ignores
    // case (c.JPG matches *.jpg), ';' separates patterns, and an empty pattern between them is
    // skipped. The stored Mask is the trimmed text.
    const Case cases[] = {
        {"*.*", "a.jpg,b.txt,c.JPG,d.doc,noext", "5  item(s) selected."},
        {"  *  ", "a.jpg,b.txt,c.JPG,d.doc,noext", "5  item(s) selected."},
        {"", "a.jpg,b.txt,c.JPG,d.doc,noext", "5  item(s) selected."},
        {"*.jpg;*.doc", "a.jpg,c.JPG,d.doc", "3  item(s) selected."},
        {" b.* ", "b.txt", "1  item(s) selected."},
        {"?.txt;;noext", "b.txt,noext", "2  item(s) selected."},
    };
    for (const Case& c : cases) {
        list->Items->Clear();
        TListItem* command = AddRow("< Generic Scan >", 8);
        for (const char* name : {"a.jpg", "b.txt", "c.JPG", "d.doc", "noext"})
            AddRow(name)->Selected = true;
        // The command row is deselected before each case, and no mask selects it.
        command->Selected = false;
        Select(c.mask);
        EXPECT_EQ(Selected(), c.selected) << c.mask;
        EXPECT_EQ(bar->Panels->Items[0]->Text, c.status) << c.mask;
        EXPECT_EQ(dialog->Mask, AnsiString(c.mask).Trim());
    }
    // No message box appears when something matches.
    EXPECT_EQ(boxes.Count(), 0u);
}

// With no match, file rows are deselected but a command row keeps its selection, and the message
// is shown once in a box with no icon bits.
TEST_F(SelectByMask, NoMatchSaysSoAndKeepsCommandRows) {
    TListItem* command = AddRow("< Generic Scan >", 8);
    command->Selected = true;
    AddRow("a.jpg")->Selected = true;
    Select("*.zip");
    EXPECT_EQ(Selected(), "< Generic Scan >");
    EXPECT_EQ(bar->Panels->Items[0]->Text, "No items found.");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "No items found.");
    EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, 0u);
}

TEST_F(SelectByMask, FirstMatchIsPagedIntoView) {
    for (int i = 0; i < 100; ++i)
        AddRow(
            ("f" + std::to_string(i) + (i == 75 || i == 99 || i == 3 ? ".jpg" : ".txt")).c_str());
    // 170 / 17 = 10 rows are visible; each case checks that the first match falls within
    // [TopIndex, TopIndex + 10).
    const int rows = list->Height / 17;
    struct Case {
        int top;
        const char* mask;
        int row;
    };
    const Case cases[] = {
        {0, "f75.jpg", 75}, {0, "f99.jpg", 99}, {60, "f3.jpg", 3}, {0, "*.jpg", 3}};
    for (const Case& c : cases) {
        list->SetTopIndex(c.top);
        Select(c.mask);
        EXPECT_LE(list->TopIndex(), c.row) << c.mask;
        EXPECT_LT(c.row, list->TopIndex() + rows) << c.mask;
    }
}

}  // namespace
