/*
 * Tests TsListView rows headlessly through a fixture that builds a report-style, multi-select list
 * with two columns and logs each deletion and each selection change. The tests check row
 * numbering, selection counts and order, and sorting by OnCompare, by caption and by a custom
 * callback. They also cover user clicks, edits, hit testing, columns that size themselves, and the
 * headless text-extent estimate. The rest check scrolling through WM_VSCROLL, per-row draw fonts,
 * and rows added from a worker thread.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

class ListTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        list = std::make_unique<TsListView>(nullptr);
        list->ViewStyle = vsReport;
        list->MultiSelect = true;
        for (const char* c : {"File Name", "Size"}) list->Columns->Add()->Caption = c;
        // Deletions are logged as "del <caption>" and selection changes as "sel" or "unsel", so
        // tests can check both order and count.
        list->OnDeletion = [this](TObject*, TListItem* item) {
            log.push_back("del " + item->Caption.str());
        };
        list->OnSelectItem = [this](TObject*, TListItem* item, bool on) {
            log.push_back((on ? "sel " : "unsel ") + item->Caption.str());
        };
    }
    void TearDown() override {
        // The list is destroyed before the base fixture's teardown, while log, which its handlers
        // write to, still exists.
        list.reset();
        VclTest::TearDown();
    }
    // The size always goes in as the first sub-item, even when empty, so SubItems index 0 is the
    // size column.
    TListItem* Row(const char* caption, const char* size = "") {
        TListItem* item = list->Items->Add();
        item->Caption = caption;
        item->SubItems->Add(size);
        return item;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int i = 0; i < list->Items->Count; ++i)
            out.push_back(list->Items->Item[i]->Caption.str());
        return out;
    }
    std::unique_ptr<TsListView> list;
    std::vector<std::string> log;
};

TEST_F(ListTest, RowsKeepTheirFields) {
    TListItem* r = Row("a.txt", "1 KB");
    r->SubItems->Add("Text");
    r->ImageIndex = 35;
    r->StateIndex = -1;
    int payload = 7;
    // Data holds only the pointer, so the payload must outlive its use.
    r->Data = &payload;
    EXPECT_EQ(list->Items->Count, 1);
    EXPECT_EQ(r->Index, 0);
    // Index 1, because Row already put "1 KB" at index 0.
    EXPECT_EQ(r->SubItems->Strings[1], "Text");
    EXPECT_EQ(r->SubItems->Count, 2);
    EXPECT_EQ(*static_cast<int*>(list->Items->Item[0]->Data), 7);
    EXPECT_EQ(r->ListView, list.get());
}

TEST_F(ListTest, ClearAnnouncesEveryRowInOrder) {
    Row("a");
    Row("b");
    Row("c");
    list->Items->Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"del a", "del b", "del c"}));
    EXPECT_EQ(list->Items->Count, 0);
    EXPECT_EQ(list->SelCount, 0);
    list->Items->Clear();  // empty: nothing more
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ListTest, DeleteRenumbersAndKeepsTheSelectionCount) {
    Row("a");
    TListItem* b = Row("b");
    TListItem* c = Row("c");
    b->Selected = true;
    c->Selected = true;
    log.clear();
    // Deleting b fires one deletion, moves c from index 2 to 1 and takes b's selection out of the
    // count.
    b->Delete();
    EXPECT_EQ(log, (std::vector<std::string>{"del b"}));
    EXPECT_EQ(c->Index, 1);
    EXPECT_EQ(list->SelCount, 1);
    EXPECT_EQ(list->Selected, c);
    // Index 5 lies past the two rows left, so Delete throws.
    EXPECT_THROW(list->Items->Delete(5), vcl::EListError);
}

TEST_F(ListTest, SingleSelectionTellsTheOldRowFirst) {
    list->MultiSelect = false;
    TListItem* a = Row("a");
    TListItem* b = Row("b");
    a->Selected = true;
    b->Selected = true;
    // Without MultiSelect, selecting b first reports that a is unselected, then that b is
    // selected, and the count stays 1.
    EXPECT_EQ(log, (std::vector<std::string>{"sel a", "unsel a", "sel b"}));
    EXPECT_EQ(list->SelCount, 1);
    list->SelectAll();  // refused without MultiSelect
    EXPECT_EQ(list->SelCount, 1);
}

TEST_F(ListTest, WalkOverSelectedRowsWithGetNextItem) {
    for (const char* c : {"a", "b", "c", "d", "e"}) Row(c);
    list->Items->Item[1]->Selected = true;
    list->Items->Item[3]->Selected = true;
    list->Items->Item[4]->Selected = true;
    std::vector<std::string> walked;
    // A null start searches from the top. Each call returns the next row after the given one that
    // is in the given states, or null at the end, so selected rows 1, 3 and 4 give b, d, e.
    for (TListItem* it = list->GetNextItem(nullptr, sdAll, TItemStates() << isSelected); it;
         it = list->GetNextItem(it, sdAll, TItemStates() << isSelected))
        walked.push_back(it->Caption.str());
    EXPECT_EQ(walked, (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_EQ(list->Selected->Caption, "b");
    // An empty state set matches any row, so the row after row 0 is b.
    EXPECT_EQ(list->GetNextItem(list->Items->Item[0], sdAll, TItemStates())->Caption, "b");
    list->ClearSelection();
    EXPECT_EQ(list->Selected, nullptr);
    list->SelectAll();
    EXPECT_EQ(list->SelCount, 5);
}

TEST_F(ListTest, AlphaSortUsesOnCompareAndIsStable) {
    const char* rows[][2] = {{"b", "2"}, {"a", "10"}, {"c", "2"}, {"d", "1"}};
    for (auto& r : rows) Row(r[0], r[1]);
    int column = 1;
    // column is 1, so the key is SubItems[0], the size. b 2, a 10, c 2, d 1 sort to d, b, c, a,
    // and b stays before c because their keys are equal. The data argument arrives as 0.
    list->OnCompare = [&](TObject*, TListItem* x, TListItem* y, int data, int& result) {
        EXPECT_EQ(data, 0);
        result =
            StrToInt(x->SubItems->Strings[column - 1]) - StrToInt(y->SubItems->Strings[column - 1]);
    };
    list->AlphaSort();
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"d", "b", "c", "a"}));  // b before c: equal keys keep order
    EXPECT_EQ(list->Items->Item[3]->Index, 3);
    list->OnCompare = nullptr;
    // Without OnCompare, rows sort by caption.
    list->AlphaSort();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(ListTest, AlphaSortIgnoresCaseInAndBeyondAscii) {
    for (const char* c : {"b.txt", "_x", "\xD0\xB0.txt", "A.TXT", "B.TXT", "\xD0\x90"}) Row(c);
    // Compared without case, "b.txt" and "B.TXT" are equal and keep their insertion order. "_x"
    // comes after the letters, and the two-byte captions come last.
    list->AlphaSort();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"A.TXT", "b.txt", "B.TXT", "_x", "\xD0\x90",
                                                    "\xD0\xB0.txt"}));
}

TEST_F(ListTest, CustomSortGetsTheRowsAndItsData) {
    for (const char* c : {"x", "z", "y"}) Row(c);
    // The callback gets each row as an LPARAM and, as its third argument, the value passed to
    // CustomSort; -1 reverses the caption order.
    list->CustomSort(
        [](LPARAM p1, LPARAM p2, LPARAM sign) {
            auto* r1 = reinterpret_cast<TListItem*>(p1);
            auto* r2 = reinterpret_cast<TListItem*>(p2);
            return static_cast<int>(sign) * vcl::AnsiCompareStr(r1->Caption, r2->Caption);
        },
        -1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"z", "y", "x"}));
}

TEST_F(ListTest, ColumnClickOnlyWhenEnabled) {
    int clicked = -1;
    list->OnColumnClick = [&](TObject*, TListColumn* column) { clicked = column->Index; };
    // The click passes the column object, and its Index is recorded.
    list->ColumnClicked(1);
    EXPECT_EQ(clicked, 1);
    list->ColumnClick = false;
    list->ColumnClicked(0);
    EXPECT_EQ(clicked, 1);
    list->ColumnClick = true;
    // With clicks enabled, an index with no column is ignored.
    list->ColumnClicked(9);  // no such column
    EXPECT_EQ(clicked, 1);
}

TEST_F(ListTest, UserClicksSelectLikeTheListDoes) {
    for (const char* c : {"a", "b", "c", "d"}) Row(c);
    // A plain click selects a, and Shift extends the selection to c, three rows. Ctrl then toggles
    // b off, leaving two. A plain click on d selects it alone and makes it the focused row.
    list->UserSelect(list->Items->Item[0], TShiftState());
    list->UserSelect(list->Items->Item[2], TShiftState() << ssShift);
    EXPECT_EQ(list->SelCount, 3);
    list->UserSelect(list->Items->Item[1], TShiftState() << ssCtrl);
    EXPECT_EQ(list->SelCount, 2);
    EXPECT_FALSE(list->Items->Item[1]->Selected);
    list->UserSelect(list->Items->Item[3], TShiftState());
    EXPECT_EQ(list->SelCount, 1);
    EXPECT_EQ(list->ItemFocused, list->Items->Item[3]);
}

TEST_F(ListTest, EditedCaptionGoesThroughOnEdited) {
    TListItem* r = Row("old");
    list->OnEdited = [](TObject*, TListItem*, AnsiString& s) { s = s + "!"; };
    // The new text passes through OnEdited, which may change it, before it becomes the caption.
    list->EditDone(r, "new");
    EXPECT_EQ(r->Caption, "new!");
}

TEST_F(ListTest, RowAtAPointFollowsRowsAndColumns) {
    list->Columns->Items[0]->Width = 190;
    list->Columns->Items[1]->Width = 80;
    list->SetBounds(0, 0, 400, 200);
    for (int i = 0; i < 30; ++i) Row(AnsiString(i).c_str());
    // The header takes RowHeight + 3 pixels, so row 0 starts one pixel below it and row 2 two row
    // heights further down.
    int header = list->RowHeight + 3;
    EXPECT_EQ(list->GetItemAt(10, header + 1)->Caption, "0");
    EXPECT_EQ(list->GetItemAt(10, header + list->RowHeight * 2 + 1)->Caption, "2");
    EXPECT_EQ(list->GetItemAt(10, 2), nullptr);            // the header
    // The columns span 190 + 80 = 270 pixels, so x = 300 hits no row.
    EXPECT_EQ(list->GetItemAt(300, header + 1), nullptr);  // right of the columns
    // Making row 25 visible scrolls until it is the last row shown, at offset VisibleRowCount() -
    // 1.
    list->Items->Item[25]->MakeVisible(false);
    EXPECT_EQ(
        list->GetItemAt(10, header + 1 + list->RowHeight * (list->VisibleRowCount() - 1))->Caption,
        "25");
}

// A column that sizes itself is as wide as the widest text it was fitted to,
// so that a long line can be scrolled to, not cut: a shorter text leaves it,
// a text rewritten longer widens it, a picture takes room in the first
// column, and clearing the rows lets it go back to the list's width. A
// column of fixed width is never fitted. Headless, the widths are the
// font's estimate; the peer measures as it draws.
TEST_F(ListTest, AColumnThatSizesItselfFollowsItsWidestText) {
    TImageList images(nullptr);
    list->Columns->Items[0]->AutoSize = true;
    list->Columns->Items[1]->Width = 80;
    list->SetBounds(0, 0, 400, 200);
    // need() gives a text's extent plus 16 pixels of margin.
    const int margins = 16;
    auto need = [&](const char* text) { return list->TextExtent(text).cx + margins; };
    TListItem* first = nullptr;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<int()> width;  // of the first column after the step
    };
    const std::string longest(300, 'w');
    // Each step names the width expected after it. The first line gets at least 50 pixels even
    // when its text needs less, and the 80-pixel second column never changes.
    const Step steps[] = {
        {"a first line", [&] { list->FitColumnsTo(first = Row("short line", "1 KB")); },
         [&] { return std::max(50, need("short line")); }},
        {"a long line", [&] { list->FitColumnsTo(Row(longest.c_str())); },
         [&] { return need(longest.c_str()); }},
        {"a shorter line after it", [&] { list->FitColumnsTo(Row("tiny")); },
         [&] { return need(longest.c_str()); }},
        {"a line rewritten longer",
         [&] {
             first->Caption = (longest + " and more").c_str();
             list->FitColumnsTo(first);
         },
         [&] { return need((longest + " and more").c_str()); }},
        {"pictures beside the lines",
         [&] {
             list->SmallImages = &images;
             list->FitColumnsTo(first);
         },
         [&] { return need((longest + " and more").c_str()) + images.Width + 8; }},
        {"the rows cleared", [&] { list->Items->Clear(); }, [] { return 0; }},
        {"a line after the clear", [&] { list->FitColumnsTo(Row("again")); },
         [&] { return need("again") + images.Width + 8; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(list->Columns->Items[0]->Width, step.width());
        EXPECT_EQ(list->Columns->Items[1]->Width, 80);
    }
    // However narrow its text, the column fills the list: a point right of
    // it is still on the row.
    EXPECT_EQ(list->GetItemAt(390, list->RowHeight + 4)->Caption, "again");
}

// The headless estimate of a text's extent grows with its characters (not
// its bytes), and lines broken at blanks to fit a width stack their height.
TEST_F(ListTest, TheHeadlessTextExtentCountsCharactersAndLines) {
    const TSize one = list->TextExtent("abcd");
    EXPECT_GT(one.cx, 0);
    EXPECT_GT(one.cy, 0);
    EXPECT_EQ(list->TextExtent("\xd0\x96\xd0\x96\xd0\x96\xd0\x96").cx, one.cx) << "four characters";
    const struct {
        const char* text;
        int wrap;  // in widths of "abcd"
        int lines;
    } cases[] = {
        {"abcd abcd abcd", 0, 1},    // no width: one line
        {"abcd abcd abcd", 4, 1},    // it fits
        {"abcd abcd abcd", 2, 3},    // a word a line
        {"abcdabcdabcdabcd", 2, 1},  // a word wider than the line keeps its own
        {"", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Wrap widths are multiples of the width of "abcd". At two, "abcd abcd abcd" breaks into
        // three lines of one word each, while one 16-letter word stays on a single line wider than
        // the limit. An empty string still takes one line's height.
        const TSize extent = list->TextExtent(c.text, c.wrap * one.cx);
        EXPECT_EQ(extent.cy, c.lines * one.cy);
        // With a wrap width, the extent is no wider than the wrap width or, when a word is wider,
        // than the unwrapped text.
        if (c.wrap) EXPECT_LE(extent.cx, std::max(c.wrap * one.cx, list->TextExtent(c.text).cx));
    }
}

TEST_F(ListTest, PagingThroughItsHandleStopsAtTheEnd) {
    // The height holds the header plus ten rows.
    list->SetBounds(0, 0, 300, list->RowHeight * 10 + list->RowHeight + 3);  // ten rows show
    for (int i = 0; i < 25; ++i) Row("r");
    struct Step {
        WPARAM request;
        int top;
    };
    // 25 rows with 10 visible give a highest top of 15. Page down goes 0 → 10 → 15 (20 is clamped)
    // → 15; line up gives 14; page up gives 4, then 0 (−6 clamped). Bottom and top go to 15 and 0.
    const Step steps[] = {{SB_PAGEDOWN, 10}, {SB_PAGEDOWN, 15}, {SB_PAGEDOWN, 15}, {SB_LINEUP, 14},
                          {SB_PAGEUP, 4},    {SB_PAGEUP, 0},    {SB_BOTTOM, 15},   {SB_TOP, 0}};
    for (const Step& step : steps) {
        SendMessage(list->Handle, WM_VSCROLL, step.request, 0);
        EXPECT_EQ(list->TopIndex(), step.top) << "request " << step.request;
    }
    // The handle maps back to the list, but not to a form, since the list is not one.
    EXPECT_EQ(TWinControl::FromHandle(list->Handle), list.get());
    EXPECT_EQ(TCustomForm::FromHandle(list->Handle), nullptr);
}

TEST_F(ListTest, PerRowFontColourFromCustomDraw) {
    TListItem* command = Row("< Generic Scan >");
    command->ImageIndex = 8;
    TListItem* file = Row("a.txt");
    list->Font->Color = clBlack;
    // The handler changes the canvas font only for rows with image index 8.
    list->OnAdvancedCustomDrawItem = [](TCustomListView* sender, TListItem* item, TCustomDrawState,
                                        vcl::TCustomDrawStage, bool& defaultDraw) {
        if (item->ImageIndex == 8) sender->Canvas->Font->Color = clNavy;
        defaultDraw = true;
    };
    // DrawFontFor runs the custom-draw handler for the row and returns the font it leaves: navy
    // for the command row and the list's black for the file row.
    EXPECT_EQ(list->DrawFontFor(command).Color, clNavy);
    EXPECT_EQ(list->DrawFontFor(file).Color, clBlack);
}

TEST_F(ListTest, RowsAddedFromAWorkerWhileTheMainThreadWaits) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) Row("w");
        done = true;
    });
    // The main thread sits in a win32 wait; the wait serves the carried calls.
    while (!done) Sleep(5);
    worker.join();
    // All 200 rows arrive, in order, with the last one numbered 199.
    EXPECT_EQ(list->Items->Count, 200);
    EXPECT_EQ(list->Items->Item[199]->Index, 199);
}

}  // namespace
