// The format chooser over tables written byte by byte: which items it checks
// when it opens, what Scan, Close, Select All and Select None leave in the
// records' Selected bytes, and its layout when resized.
#include "scan/ui/format_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/testing/message_box_recorder.h"
#include "scan/formatdb/format_db.h"
#include "tests/support/format_db_builder.h"

namespace {

namespace fs = std::filesystem;

// Each test loads a database built byte by byte into store, then drives a TForm9 through Choose.
// The modal answers come from DialogScript, and every message box goes into the recorder.
class Chooser : public ::testing::Test {
protected:
    // Before the store takes its blocks.
    Chooser() { TAVRO::System::Memory::vinit(); }
    void SetUp() override {
        // Resetting Application and clearing DialogScript keeps modal answers and log entries
        // queued by one test from reaching the next.
        Application->Initialize();
        Application->ResetForTests();
        vcl::DialogScript::Clear();
        const char* tmp = std::getenv("TROVEX_TEST_TMP");
        // The folder is named after the test and removed first, so Table always writes a new
        // database.
        folder = (fs::path(tmp ? tmp : "/tmp/w-chooser") /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())
                     .string();
        fs::remove_all(folder);
        form = std::make_unique<TForm9>(nullptr);
    }
    void TearDown() override {
        // The form is destroyed first, while the script and Application are still set up; only
        // then are those reset.
        form.reset();
        vcl::DialogScript::Clear();
        Application->ResetForTests();
    }

    // A table of n records named "F<i>" with extensions no icon is known for.
    void Table(int n, uint8_t selected = 0) {
        // Every record gets the signature 'S' and the same Selected byte, so the tests can check
        // whether the chooser reads that byte at all.
        testdb::Builder db;
        for (int i = 0; i < n; ++i)
            db.Add({.name = "F" + std::to_string(i),
                    .extension = ".zz-none-" + std::to_string(i),
                    .signature = {'S'},
                    .selected = selected});
        db.WriteTo(folder);
        ASSERT_EQ(LoadFormatDatabase(folder, store), FormatDbStatus::Loaded);
    }
    // Shows the chooser; `answer` plays the user and may leave the dialog open.
    bool Show(std::function<void(TForm9&)> answer) {
        // One answer is queued for the next modal form. It returns mrNone, so only the buttons it
        // clicks decide whether and how the dialog closes.
        vcl::DialogScript::PushModal([answer](TCustomForm* f) {
            answer(*static_cast<TForm9*>(f));
            return mrNone;
        });
        const bool scan = TForm9::Choose(form.get(), &store);
        // A queued answer still pending means Choose never showed the dialog.
        EXPECT_EQ(vcl::DialogScript::Pending(), 0u);
        return scan;
    }
    // Checked reads the list items' check marks. SelectedRecords reads the store's Selected bytes,
    // which is what the chooser writes back.
    std::vector<int> Checked() const {
        std::vector<int> out;
        for (int i = 0; i < form->sListView1->Items->Count; ++i)
            if (form->sListView1->Items->Item[i]->Checked) out.push_back(i);
        return out;
    }
    std::vector<int> SelectedRecords() const {
        std::vector<int> out;
        for (uint32_t i = 0; i < store.Count; ++i)
            if (store.Records[i].Selected) out.push_back(int(i));
        return out;
    }

    std::string folder;
    TFormatStore store;
    std::unique_ptr<TForm9> form;
    win32::testing::MessageBoxRecorder boxes;
};

TEST_F(Chooser, OpensWithTheFixedPositionsCheckedWhateverTheRecordsSay) {
    struct Case {
        int records;
        std::vector<int> checked;
    };
    // The fixed positions are 8, 9, 10, 12, 33, 38, 39, 44, 45, 50, 56, 58 and 63, and only those
    // below the record count are checked. For example, 9 records leave only item 8 and 40 records
    // stop at 39.
    const Case cases[] = {
        {0, {}},
        {9, {8}},
        {40, {8, 9, 10, 12, 33, 38, 39}},
        {70, {8, 9, 10, 12, 33, 38, 39, 44, 45, 50, 56, 58, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        // Every record stored as selected: the dialog does not look at that.
        Table(c.records, 1);
        std::vector<int> seen;
        std::vector<std::string> captions;
        std::vector<int> images;
        ASSERT_FALSE(Show([&](TForm9& f) {
            seen = Checked();
            for (int i = 0; i < f.sListView1->Items->Count; ++i) {
                captions.push_back(f.sListView1->Items->Item[i]->Caption.c_str());
                images.push_back(f.sListView1->Items->Item[i]->ImageIndex);
            }
            // sButton2 is Close, which makes Choose return false.
            f.sButton2->Click();
        }));
        EXPECT_EQ(seen, c.checked);
        ASSERT_EQ(captions.size(), size_t(c.records));
        for (int i = 0; i < c.records; ++i) EXPECT_EQ(captions[i], "F" + std::to_string(i));
        // No icon for the extension: the fixed picture.
        EXPECT_TRUE(std::all_of(images.begin(), images.end(),
                                [](int i) { return i == TForm9::kUnknownTypeImage; }));
        EXPECT_EQ(form->sListView1->ViewStyle, vsList);
    }
}

// Starting from the fixed choice, checking item 0 and unchecking item 9 gives
// {0,8,10,12,33,38,39}. Scan overwrites every record's byte, so the other records stored as
// selected end at 0.
TEST_F(Chooser, ScanWritesTheCheckedItemsIntoTheRecords) {
    Table(40, 1);
    EXPECT_TRUE(Show([](TForm9& f) {
        f.sListView1->Items->Item[0]->Checked = true;
        f.sListView1->Items->Item[9]->Checked = false;
        f.sButton1->Click();
    }));
    EXPECT_EQ(form->ScanChosen, 1);
    EXPECT_EQ(SelectedRecords(), (std::vector<int>{0, 8, 10, 12, 33, 38, 39}));
    EXPECT_FALSE(form->Visible);
}

// The records start unselected, yet all 12 are marked after Select All (sButton3) and Close.
// ShowingAgain shows that Close leaves the records as they were, so the marking comes from Select
// All.
TEST_F(Chooser, SelectAllThenCloseMarksEveryRecordButDoesNotScan) {
    Table(12);
    EXPECT_FALSE(Show([](TForm9& f) {
        f.sButton3->Click();
        f.sButton2->Click();
    }));
    EXPECT_EQ(form->ScanChosen, 0);
    EXPECT_EQ(SelectedRecords().size(), 12u);
}

// sButton4 (Select None) clears every check and every record byte. Scan then shows one box and
// leaves the dialog open with ModalResult still mrNone. This happens with 0 records as well as
// with 15.
TEST_F(Chooser, ScanWithNothingCheckedAsksAgainAndStaysOpen) {
    for (int records : {0, 15}) {
        SCOPED_TRACE(records);
        Table(records, 1);
        boxes.Clear();
        bool stillOpen = false;
        EXPECT_FALSE(Show([&](TForm9& f) {
            f.sButton4->Click();
            f.sButton1->Click();
            stillOpen = f.ModalResult == mrNone && f.Visible;
            f.sButton2->Click();
        }));
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, "Please select formats.");
        EXPECT_TRUE(SelectedRecords().empty());
    }
}

TEST_F(Chooser, EscapeClosesWithoutScanning) {
    Table(10);
    // Escape closes the dialog like Close, and the check on Pending in Show confirms the dialog
    // ran.
    EXPECT_FALSE(Show([](TForm9& f) { f.KeyInput(VK_ESCAPE, {}); }));
}

TEST_F(Chooser, ShowingAgainStartsFromTheFixedChoice) {
    Table(40);
    ASSERT_TRUE(Show([](TForm9& f) {
        f.sButton3->Click();
        f.sButton1->Click();
    }));
    std::vector<int> second;
    // Even though every record is selected after the first Scan, the second opening again checks
    // only the fixed positions.
    Show([&](TForm9& f) {
        second = Checked();
        f.sButton2->Click();
    });
    EXPECT_EQ(second, (std::vector<int>{8, 9, 10, 12, 33, 38, 39}));
    // Close keeps what the records held.
    EXPECT_EQ(SelectedRecords().size(), 40u);
}

TEST_F(Chooser, ButtonsKeepToTheRightEdgeAndTheListFillsTheForm) {
    // Buttons sit 89 pixels from the right edge, and the list is 109 narrower and 76 shorter than
    // the form. For example, 756×536 puts the buttons at 667 and gives a 647×460 list.
    const std::pair<int, int> sizes[] = {{756, 536}, {494, 362}, {1200, 900}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(w);
        form->SetBounds(form->Left, form->Top, w, h);
        for (TsButton* b : {form->sButton1, form->sButton2, form->sButton3, form->sButton4})
            EXPECT_EQ(b->Left, w - 89);
        EXPECT_EQ(form->sListView1->Width, w - 109);
        EXPECT_EQ(form->sListView1->Height, h - 76);
    }
}

TEST_F(Chooser, NoFormOrNoTableIsNoScan) {
    Table(3);
    // With no form or no store, Choose returns false without showing the dialog, so no
    // "modal:Form9" entry ends the log.
    EXPECT_FALSE(TForm9::Choose(nullptr, &store));
    EXPECT_FALSE(TForm9::Choose(form.get(), nullptr));
    EXPECT_TRUE(vcl::DialogScript::Log().empty() ||
                vcl::DialogScript::Log().back() != "modal:Form9");
}

}  // namespace
