// Find: the criteria dialog, the hits of a search over a fixture image, the
// size test, the results header and the history of masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "app/search_form.h"
#include "app/search_history.h"
#include "app/search_rows.h"
#include "app/tree_images.h"
#include "core/tavro/text/mask.h"
#include "disk/items/file_row.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

namespace {

using apptest::AppTest;
using apptest::LogLines;

// Fixture for the tests that run Find through the main window. It appends one settings line to
// what AppTest writes and adds two helpers: Find answers the criteria dialog by script, and
// FileRow builds a bare file row for the tests that call the result check directly.
class Search : public AppTest {
protected:
    std::string ExtraSettings() const override { return "UI.HidePhysicalDrives=true\n"; }

    // Runs Find with the dialog answered: `fill` sets the controls, then Find is pressed.
    void Find(const std::function<void(TForm4*)>& fill) {
        // The scripted answer has to be pushed before the toolbar handler runs, because the modal
        // dialog opens inside ToolButton4Click.
        vcl::DialogScript::PushModal([fill](TCustomForm* form) {
            auto* dialog = static_cast<TForm4*>(form);
            fill(dialog);
            // The Find button's handler is what writes the controls into the dialog's Params, as
            // the last test in this file shows, so it must run before mrOk is returned.
            dialog->sButton1Click(dialog->sButton1);
            return static_cast<int>(mrOk);
        });
        // The whole search runs inside this call, so callers read the results, the header and the
        // busy flags as soon as Find returns.
        Form1->ToolButton4Click(Form1->ToolButton4);
    }

    // A file row of the file list with its exact size.
    static TListItem* FileRow(const std::string& name, uint64_t size) {
        // Five empty subitems come first, so the size lands in the sixth subitem. For example,
        // FileRow("file.bin", 1048576) gives SubItems {"", "", "", "", "", "1048576"}.
        TListItem* row = Form1->Files->Items->Add();
        row->Caption = name.c_str();
        for (int i = 0; i < 5; ++i) row->SubItems->Add("");
        row->SubItems->Add(std::to_string(size).c_str());
        // StateIndex 0 marks a file row. Elsewhere in this file, -1 marks a folder row.
        row->StateIndex = 0;
        return row;
    }
};

// A multiset ignores order but keeps duplicate names, so a name found in two folders must appear
// twice on both sides.
std::multiset<std::string> Captions(TListView* list) {
    std::multiset<std::string> names;
    for (TListItem* row : list->Items->Rows()) {
        std::string name = row->Caption.str();
        // A deleted FAT entry's lost first character: '?' here, '_' for The Sleuth Kit.
        if (!name.empty() && name[0] == '?') name[0] = '_';
        names.insert(name);
    }
    return names;
}

// A hit shows the name its row shows, the mark of a deleted entry included.
TEST_F(Search, AHitCarriesTheCaptionOfItsRow) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    Click(image);
    // The deleted folder and what it held, as the listing shows them.
    TListItem* gone = nullptr;
    // The last row whose caption ends in "onedir" is kept. ends_with is used because a deleted
    // entry's caption can begin with a marked first character.
    for (TListItem* row : Form1->Files->Items->Rows())
        if (row->Caption.str().ends_with("onedir")) gone = row;
    ASSERT_NE(gone, nullptr);
    std::multiset<std::string> rows;
    // Recursive walk of the deleted folder. Folder rows (StateIndex -1) carry their tree node in
    // Data, and the walk enters them only after the loop. Clicking a folder inside the loop would
    // replace the listing being iterated.
    std::function<void(TTreeNode*)> collect = [&](TTreeNode* folder) {
        Click(folder);
        std::vector<TTreeNode*> below;
        for (TListItem* row : Form1->Files->Items->Rows()) {
            if (row->StateIndex == -1)
                below.push_back(static_cast<TTreeNode*>(row->Data));
            else
                rows.insert(row->Caption.str());
        }
        for (TTreeNode* node : below) collect(node);
    };
    collect(static_cast<TTreeNode*>(gone->Data));
    // The fixture holds three files under the deleted folder. This check keeps an empty walk from
    // matching an empty search.
    ASSERT_EQ(rows.size(), 3u);

    Click(image);
    // Only the deleted folder stays selected, so the search covers just its contents.
    for (TListItem* row : Form1->Files->Items->Rows())
        row->Selected = row->Caption.str().ends_with("onedir");
    Find([](TForm4* dialog) { dialog->sComboBox1->Text = "*"; });
    std::multiset<std::string> hits;
    for (TListItem* row : Form1->sListView2->Items->Rows()) hits.insert(row->Caption.str());
    // Both sides come from this program's own captions, so the '?' mapping in Captions is not
    // needed here.
    EXPECT_EQ(hits, rows);
}

TEST_F(Search, AMaskInCapitalsFindsTheFilesTheSleuthKitListsInEveryFolder) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    Click(image);
    // Selecting every row makes the whole root listing the search scope.
    Form1->Files->SelectAll();
    Find([](TForm4* dialog) { dialog->sComboBox1->Text = "*.TXT"; });

    std::multiset<std::string> expected;
    // The expected names come from the fixture manifest, filtered the way a FAT listing shows
    // entries. The name is the text after the last '/': "docs/a.txt" gives "a.txt", and a path
    // without '/' gives npos + 1 = 0, which is the whole path. The name is lowercased before
    // matching "*.txt", so "*.TXT" in the dialog must match regardless of case.
    for (const auto& entry : fixtures::Manifest("fat16")) {
        const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
        // A FAT listing shows no entry without clusters.
        if (!entry.IsFile() || entry.size == 0 || name.find("Volume Label") != std::string::npos)
            continue;
        if (MatchesMaskList(AnsiLowerCase(name.c_str()), "*.txt")) expected.insert(name);
    }
    // More than five names keeps the comparison from passing on a trivially small set.
    ASSERT_GT(expected.size(), 5u);
    EXPECT_EQ(Captions(Form1->sListView2), expected);
    EXPECT_EQ(Form1->FoundCount, expected.size());
    EXPECT_EQ(Form1->sLabel3->Caption.str(), "Search for files with mask: *.TXT   => Found " +
                                                 std::to_string(expected.size()) + " file(s) ");
    // The header colour for a search with hits. A search without hits uses the colour checked in
    // ANewSearchWithoutHitsShowsTheSecondColour.
    EXPECT_EQ(Form1->SearchHeaderColor, vcl::RGBColor(0x00, 0x29, 0x53));
    EXPECT_EQ(Form1->StatusText().str(), "Found " + std::to_string(expected.size()) + " file(s)");
    // After the search, nothing is left busy or pressed, and the results tab is the active page.
    EXPECT_FALSE(Form1->Busy.Searching);
    EXPECT_FALSE(Form1->ToolButton4->Down);
    EXPECT_EQ(Form1->sPageControl1->ActivePage, Form1->sTabSheet3);

    // Every hit keeps a record of the folder it was found in, and the record
    // goes with the row.
    for (TListItem* row : Form1->sListView2->Items->Rows()) {
        const TreeNodeData* record = GetListItemData(row);
        ASSERT_NE(record, nullptr);
        // Each hit's record is a file record, and the Source column is the last subitem of the
        // row.
        EXPECT_EQ(record->Source.Flags, VZ_FILE);
        EXPECT_EQ(row->SubItems->Count, static_cast<int>(FileColumn::Source) + 1);
    }
    TListItem* first = Form1->sListView2->Items->Item[0];
    // After Delete, GetListItemData on the same row gives nullptr, so the record does not outlive
    // its row.
    first->Delete();
    EXPECT_EQ(GetListItemData(first), nullptr);
}

// The search walks into the selected folders and back: afterwards the user's
// selection is as it was, the folder rows included.
TEST_F(Search, TheSelectionIsKeptAfterTheWalk) {
    ShowMainWindow();
    Click(AddImage(fixtures::PathOf("fat16.img")));
    // The names are listed in the order the listing shows them, because the selected captions
    // below are gathered in row order and compared as a vector.
    const std::vector<std::string> chosen = {"docs", "readme.txt", "SHORT.TXT"};
    Form1->Files->ClearSelection();
    for (const std::string& name : chosen) {
        TListItem* row = apptest::FindRow(Form1->Files, name);
        ASSERT_NE(row, nullptr) << name;
        row->Selected = true;
    }
    Find([](TForm4* dialog) { dialog->sComboBox1->Text = "*.txt"; });
    // readme.txt and SHORT.TXT give two hits, so a count above three needs at least two hits from
    // inside docs.
    EXPECT_GT(Form1->FoundCount, 3u);
    std::vector<std::string> selected;
    for (TListItem* row : Form1->Files->Items->Rows())
        if (row->Selected) selected.push_back(row->Caption.str());
    EXPECT_EQ(selected, chosen);
}

TEST_F(Search, ANewSearchWithoutHitsShowsTheSecondColour) {
    ShowMainWindow();
    Click(AddImage(fixtures::PathOf("fat16.img")));
    Form1->Files->SelectAll();
    Find([](TForm4* dialog) { dialog->sComboBox1->Text = "*.nothing-like-this"; });
    // With no hits, the header drops the count and ends in "(no files found)".
    EXPECT_EQ(Form1->sListView2->Items->Count, 0);
    EXPECT_EQ(Form1->sLabel3->Caption.str(),
              "Search for files with mask: *.nothing-like-this    (no files found) ");
    EXPECT_EQ(Form1->SearchHeaderColor, vcl::RGBColor(0x97, 0x00, 0x47));
    EXPECT_EQ(Form1->StatusText().str(), "(no files found)");
}

TEST_F(Search, NothingListedOrNothingSelectedIsRefusedWithItsMessage) {
    ShowMainWindow();
    // The first press comes before any image is listed, and it gets the drive message.
    Form1->ToolButton4Click(Form1->ToolButton4);
    Click(AddImage(fixtures::PathOf("fat16.img")));
    Form1->Files->ClearSelection();
    Form1->ToolButton4Click(Form1->ToolButton4);
    // boxes records each message box shown, in order. Neither refusal opens the criteria dialog.
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Please select a drive to search");
    EXPECT_EQ(calls[1].text, "Please select files or folders to search");
    EXPECT_FALSE(Form1->Busy.Searching);
    EXPECT_EQ(vcl::DialogScript::Log().size(), 1u);  // only the open dialog of the image
}

TEST_F(Search, ClosingTheDialogSearchesNothingAndClearsTheSwitches) {
    ShowMainWindow();
    Click(AddImage(fixtures::PathOf("fat16.img")));
    Form1->Files->SelectAll();
    // The mask switch is set beforehand so that the cancel can be seen clearing it.
    Form1->SearchParams.MaskEnabled = 1;
    vcl::DialogScript::PushModal([](TCustomForm* form) {
        auto* dialog = static_cast<TForm4*>(form);
        // The dialog's second button is answered with mrCancel, so Find leaves the results list
        // empty.
        dialog->sButton2Click(dialog->sButton2);
        return static_cast<int>(mrCancel);
    });
    Form1->ToolButton4Click(Form1->ToolButton4);
    EXPECT_EQ(Form1->SearchParams.MaskEnabled, 0);
    EXPECT_EQ(Form1->sListView2->Items->Count, 0);
    EXPECT_FALSE(Form1->Busy.Searching);
    EXPECT_FALSE(Form1->ToolButton4->Down);
}

TEST_F(Search, TheSizeCriterionComparesWholeMegabytes) {
    struct Case {
        uint32_t comparison, limitMb;
        uint64_t size;
        bool hit;
    };
    // One megabyte is 1048576 bytes, and most rows sit one byte either side of the limit in bytes.
    // The 5000 MB rows use 5242880000 bytes, which is more than 32 bits hold.
    const Case cases[] = {
        {0, 0, 0, true},
        {0, 0, 1, false},
        {1, 0, 0, false},
        {1, 0, 5, false},
        {0, 1, 1048576, true},
        {0, 1, 1048575, false},
        {1, 1, 1048576, false},
        {1, 1, 1048577, true},
        {0, 5000, 5242880000ull, true},
        {0, 5000, 5242879999ull, false},
        {1, 5000, 5242880001ull, true},
    };
    ShowMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.comparison) + " " + std::to_string(c.limitMb) + " MB, " +
                     std::to_string(c.size));
        Form1->sListView2->Items->Clear();
        Form1->FoundCount = 0;
        // The parameters, the results and the count are reset for each case, so one case's hit
        // cannot carry into the next.
        Form1->SearchParams = {};
        Form1->SearchParams.SizeEnabled = 1;
        Form1->SearchParams.Comparison = c.comparison;
        Form1->SearchParams.SizeLimitMb = c.limitMb;
        TListItem* row = FileRow("file.bin", c.size);
        // The call returns true whether or not the row is a hit; only FoundCount shows the hit.
        EXPECT_TRUE(Form1->RegisterFoundFileAsSearchResult(row, " ", true, 0));
        EXPECT_EQ(Form1->FoundCount, c.hit ? 1u : 0u);
    }
    // A comparison without a test stops the walk with its line.
    Form1->SearchParams.Comparison = 2;
    EXPECT_FALSE(Form1->RegisterFoundFileAsSearchResult(FileRow("file.bin", 1), " ", true, 0));
    // back() is the newest log line, so the message must be the last thing the call logs.
    EXPECT_EQ(LogLines().back(), "RegisterFoundFileAsSearchResult=> mode `equal` is not used!");
}

TEST_F(Search, FolderRowsAreEnteredNotTested) {
    ShowMainWindow();
    Form1->SearchParams.MaskEnabled = 1;
    Form1->SearchParams.Mask = "*";
    TListItem* folder = FileRow("docs", 0);
    // StateIndex -1 turns the row into a folder row.
    folder->StateIndex = -1;
    EXPECT_TRUE(Form1->RegisterFoundFileAsSearchResult(folder, "C:", false, 0));
    EXPECT_EQ(Form1->FoundCount, 0u);
    // The status joins the passed prefix, a backslash and the caption: "C:" and "docs" give
    // "Looking in C:\docs ...".
    EXPECT_EQ(Form1->StatusText().str(), "Looking in C:\\docs ...");
    // A copied folder row stays a folder row.
    TListItem* copy = CopyListItem(Form1, Form1->sListView2, folder, nullptr);
    EXPECT_EQ(copy->StateIndex, -1);
}

TEST_F(Search, TheCriteriaText) {
    struct Case {
        uint8_t mask;
        const char* text;
        uint8_t size;
        uint32_t comparison, limit;
        const char* expected;
    };
    // " * " reads as all files, just like "*". Comparison 0 is worded "not less than", 1 is "more
    // than" and 2 is "size:". Comparison 7 has no wording, so the text stops after "with ". The
    // trailing spaces are part of each expected string.
    const Case cases[] = {
        {1, "*", 0, 0, 0, "Search for all files"},
        {1, " * ", 0, 0, 0, "Search for all files"},
        {1, "*.txt;*.doc", 0, 0, 0, "Search for files with mask: *.txt;*.doc "},
        {1, "*", 1, 0, 10, "Search for files with mask: *  size not less than 10 Mb   "},
        {0, "", 1, 1, 5, "Search for files with  size more than 5 Mb   "},
        {0, "", 1, 2, 5, "Search for files with  size: 5 Mb   "},
        {0, "", 1, 7, 5, "Search for files with "},
    };
    ShowMainWindow();
    for (const Case& c : cases) {
        VZ_SearchParams params;
        params.MaskEnabled = c.mask;
        params.Mask = c.text;
        params.SizeEnabled = c.size;
        params.Comparison = c.comparison;
        params.SizeLimitMb = c.limit;
        EXPECT_EQ(Form1->DescribeSearchCriteria(params).str(), c.expected);
    }
    // An empty header with false shows the prompt instead of criteria.
    Form1->SetSearchResultsHeader("", false);
    EXPECT_EQ(Form1->sLabel3->Caption.str(), "Press `Find` button to search files or press Ctrl+F");
}

TEST(SearchHistory, WhatFindAddsToTheList) {
    struct Case {
        const char* typed;
        bool added;
    };
    // The all-files masks "*" and "*.*", empty or blank text, and " * " are never stored.
    // Duplicates are compared exactly: the second "*.txt" is refused, while "*.TXT" and " *.txt"
    // are kept as typed. Text with a line break is refused, since the file keeps one mask per CRLF
    // line.
    const Case cases[] = {{"*", false},     {"*.*", false},   {"", false},      {"   ", false},
                          {" * ", false},   {"*.txt", true},  {"*.txt", false}, {"*.TXT", true},
                          {" *.txt", true}, {"a\r\nb", false}};
    std::vector<std::string> masks;
    for (const Case& c : cases)
        EXPECT_EQ(AddToSearchHistory(masks, c.typed), c.added) << "'" << c.typed << "'";
    EXPECT_EQ(masks, (std::vector<std::string>{"*.txt", "*.TXT", " *.txt"}));

    // The 28th distinct mask drops the oldest.
    masks.clear();
    // The list holds at most 27 masks. Adding "*.0" to "*.27" drops "*.0", so the first left is
    // "*.1".
    for (int i = 0; i < 28; ++i) ASSERT_TRUE(AddToSearchHistory(masks, "*." + std::to_string(i)));
    ASSERT_EQ(masks.size(), 27u);
    EXPECT_EQ(masks.front(), "*.1");
    EXPECT_EQ(masks.back(), "*.27");
}

TEST(SearchHistory, ARoundTripAndDamagedFiles) {
    const std::filesystem::path folder = testsupport::FreshFolder("SearchHistory.Files");
    const std::string path = (folder / "search_history.dat").string();
    std::vector<std::string> masks;
    // Before anything is saved, the file is reported Missing, not Damaged.
    EXPECT_EQ(LoadSearchHistory(path, masks), HistoryRead::Missing);

    // Non-ASCII letters, spaces, ';' and '?' all round-trip byte for byte. Each line ends in CRLF,
    // the last one included.
    const std::vector<std::string> written = {"*.txt", "Привет*.doc", "a b;c?d"};
    ASSERT_TRUE(SaveSearchHistory(path, written));
    EXPECT_EQ(testsupport::ReadLines(path).size(), 3u);
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "*.txt\r\nПривет*.doc\r\na b;c?d\r\n");
    ASSERT_EQ(LoadSearchHistory(path, masks), HistoryRead::Loaded);
    EXPECT_EQ(masks, written);
    // Nothing but the list is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);

    std::string many;
    // 28 lines is one more than the 27 the list keeps.
    for (int i = 0; i < 28; ++i) many += "*.x\r\n";
    const std::pair<const char*, std::string> damaged[] = {
        {"a NUL byte", std::string("*.txt\r\n*.d\0c\r\n", 13)},
        {"28 lines", many},
        {"a line too long", std::string(2000, 'a') + "\r\n"},
        {"a file too large", std::string(100000, '\n')},
        {"a lone CR inside a line", "*.a\rb\r\n"},
    };
    for (const auto& [what, text] : damaged) {
        SCOPED_TRACE(what);
        testsupport::WriteText(path, text);
        // A damaged file leaves the caller's list untouched, so "kept" must survive each load.
        masks = {"kept"};
        EXPECT_EQ(LoadSearchHistory(path, masks), HistoryRead::Damaged);
        EXPECT_EQ(masks, std::vector<std::string>{"kept"});
    }
    std::filesystem::remove(path);
    // A folder at the file's path counts as Damaged, not Missing.
    std::filesystem::create_directory(path);
    EXPECT_EQ(LoadSearchHistory(path, masks), HistoryRead::Damaged);
}

TEST_F(Search, TheDialogShowsItsDefaultsAndKeepsItsHistoryBesideTheProgram) {
    ShowMainWindow();
    testsupport::WriteText(program / "search_history.dat", "*.jpg\r\n*.png\r\n");
    vcl::DialogScript::PushModal([](TCustomForm* form) {
        auto* dialog = static_cast<TForm4*>(form);
        // DialogResult is 2 while the dialog is open and becomes 1 after Find. The mask box opens
        // with "*" and the two masks from the file. The size test starts off, with 10 in the spin
        // box.
        EXPECT_EQ(dialog->DialogResult, 2u);
        EXPECT_EQ(AnsiString(dialog->sComboBox1->Text).str(), "*");
        EXPECT_EQ(dialog->sComboBox1->Items->Count, 2);
        EXPECT_TRUE(dialog->sCheckBox4->Checked);
        EXPECT_FALSE(dialog->sCheckBox5->Checked);
        EXPECT_FALSE(dialog->sComboBox2->Enabled);
        EXPECT_FALSE(dialog->sSpinEdit1->Enabled);
        EXPECT_EQ(AnsiString(dialog->sSpinEdit1->Text).str(), "10");
        // Find needs at least one criterion.
        dialog->sCheckBox4->Checked = false;
        EXPECT_FALSE(dialog->sButton1->Enabled);
        dialog->sCheckBox5->Checked = true;
        EXPECT_TRUE(dialog->sButton1->Enabled);
        EXPECT_TRUE(dialog->sSpinEdit1->Enabled);
        dialog->sCheckBox4->Checked = true;
        dialog->sComboBox1->Text = "*.gif";
        // ItemIndex 1 becomes Comparison 1, and the spin text "3" becomes SizeLimitMb 3.
        dialog->sComboBox2->ItemIndex = 1;
        dialog->sSpinEdit1->Text = "3";
        dialog->sButton1Click(dialog->sButton1);
        return static_cast<int>(mrOk);
    });
    // The shared Form4 writes into the main form's SearchParams, which the checks below read.
    Form4->Params = &Form1->SearchParams;
    Form4->ShowModal();
    EXPECT_EQ(Form4->DialogResult, 1u);
    EXPECT_EQ(Form1->SearchParams.Mask.str(), "*.gif");
    EXPECT_EQ(Form1->SearchParams.SizeEnabled, 1);
    EXPECT_EQ(Form1->SearchParams.Comparison, 1u);
    EXPECT_EQ(Form1->SearchParams.SizeLimitMb, 3u);
    const auto bytes = testsupport::TryReadBytes((program / "search_history.dat").string());
    ASSERT_TRUE(bytes.has_value());
    // The new mask is appended after the loaded ones, and the file is rewritten with all three.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "*.jpg\r\n*.png\r\n*.gif\r\n");
}

}  // namespace
