// The main window with its dialogs, its preview and its language lists: the
// dialogs are the real ones and reach the window's objects, a click on a file
// shows it, and picking a language stores and applies it.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/dialog_forms.h"
#include "app/language_menu.h"
#include "app/search_form.h"
#include "core/tavro/settings/settings.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/win32/launch_recorder.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppTest;
using apptest::LogLines;

// The log of missing texts would be handed to the text editor.
class WindowDialogs : public AppTest, protected testsupport::LaunchRecorder {};

std::vector<std::string> MenuCaptions(TMenuItem* menu) {
    std::vector<std::string> captions;
    for (int i = 0; i < menu->Count; ++i) captions.push_back(menu->Items[i]->Caption.str());
    return captions;
}

std::vector<std::string> ListLines(TListBox* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->Items->Count; ++i) lines.push_back(list->Items->Strings[i].str());
    return lines;
}

// Compares pointers rather than values, so each dialog must hold the window's own objects.
// SourceCache is held by a smart pointer on the window, so its raw pointer from get() is what the
// dialogs must store.
TEST_F(WindowDialogs, TheDialogsAreTheRealFormsAndKnowTheWindowsObjects) {
    EXPECT_EQ(Form2->ClassName(), "TForm2");
    EXPECT_EQ(Form5->ClassName(), "TForm5");
    EXPECT_EQ(Form6->ClassName(), "TForm6");
    EXPECT_EQ(Form8->ClassName(), "TForm8");
    EXPECT_EQ(Form5->Host.SourceCache, Form1->SourceCache.get());
    EXPECT_EQ(Form5->Host.PreviewMenuItem, Form1->S1);
    EXPECT_EQ(Form5->Host.Images, Form1->treeImages);
    EXPECT_EQ(Form6->SourceCache, Form1->SourceCache.get());
    EXPECT_EQ(Form8->Files, Form1->Files);
    EXPECT_EQ(Form8->StatusBar, Form1->sStatusBar1);
    // Errors of the dialog land in the window's message list.
    Form5->Host.LogError("bad value");
    // The newest message is the last of LogLines, so the error from the dialog's host must be the
    // line just added.
    EXPECT_EQ(LogLines().back(), "bad value");
}

// With no language file added by this test, English is the only entry the options dialog lists.
TEST_F(WindowDialogs, TheOptionsButtonShowsTheOptionsDialogWithItsLanguages) {
    ShowMainWindow();
    TForm5* shown = nullptr;
    // The modal answer is queued before the click, because the click opens the dialog modally. Any
    // form other than TForm5 makes the cast yield null, and the ASSERT below fails.
    vcl::DialogScript::PushModal([&shown](TCustomForm* form) {
        shown = dynamic_cast<TForm5*>(form);
        return static_cast<int>(mrCancel);
    });
    Form1->ToolButton3Click(Form1->ToolButton3);
    ASSERT_EQ(shown, Form5);
    EXPECT_EQ(ListLines(Form5->sListBox1), (std::vector<std::string>{"English"}));
}

TEST_F(WindowDialogs, AClickOnATextFileShowsItInThePreview) {
    ShowMainWindow();
    // Before any file is picked, the caption holds the prompt text that the later tests expect to
    // come back.
    EXPECT_EQ(Form1->sLabel2->Caption, "Please select a file");
    // Clicking the added image's tree node fills Files, where readme.txt is then looked up by
    // caption.
    Click(AddImage(fixtures::PathOf("fat16.img")));
    TListItem* row = apptest::FindRow(Form1->Files, "readme.txt");
    ASSERT_NE(row, nullptr);
    // The selection is cleared first, so readme.txt is the only selected row when FilesClick runs.
    Form1->Files->ClearSelection();
    row->Selected = true;
    Form1->FilesClick(Form1->Files);
    // The expected text is read from the fixture manifest rather than written as a literal, so the
    // test follows the fixture's content.
    const auto expected = fixtures::Find(fixtures::Manifest("fat16"), "readme.txt")->Content();
    ASSERT_TRUE(expected.has_value());
    EXPECT_TRUE(Form1->sRichEdit1->Visible);
    const std::string shown = Form1->sRichEdit1->Text().str();
    // Only the first 8 bytes are searched for, so the rest of the preview's formatting does not
    // matter. substr stops at the end of a shorter text, so a short file is searched for whole.
    const std::string first = std::string(expected->begin(), expected->end()).substr(0, 8);
    EXPECT_NE(shown.find(first), std::string::npos) << shown;
    // The Previewing busy flag must be back at zero once the click has returned.
    EXPECT_EQ(Form1->Busy.Previewing, 0);

    // Reset sound subsystem takes the preview away; the caption stays.
    const AnsiString caption = Form1->sLabel2->Caption;
    Form1->R2Click(Form1->R2);
    EXPECT_FALSE(Form1->sRichEdit1->Visible);
    EXPECT_EQ(Form1->sLabel2->Caption, caption);
}

// The preview names the file it shows, below the text; listing another
// folder takes the preview of the old list's row away.
TEST_F(WindowDialogs, ThePreviewNamesItsFileAndGoesWithItsList) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    Click(image);
    TListItem* row = apptest::FindRow(Form1->Files, "readme.txt");
    ASSERT_NE(row, nullptr);
    Form1->Files->ClearSelection();
    row->Selected = true;
    Form1->FilesClick(Form1->Files);
    ASSERT_TRUE(Form1->sRichEdit1->Visible);
    // The caption changes from the prompt to the name of the file shown.
    EXPECT_EQ(Form1->sLabel2->Caption, "readme.txt");
    TsLabel* name = Form1->sLabel2;
    TsRichEdit* text = Form1->sRichEdit1;
    EXPECT_GT(name->Width, 0);
    // The name label must sit below the rich edit's bottom edge and end within the tab sheet's
    // bottom edge.
    EXPECT_GE(name->Top, text->Top + text->Height) << "the name lies under the text";
    EXPECT_LE(name->Top + name->Height, Form1->sTabSheet2->Top + Form1->sTabSheet2->Height);

    // Clicking a child folder lists it anew. Both preview controls hide and the prompt comes back.
    Click(apptest::FindChild(image, "docs"));
    EXPECT_FALSE(Form1->sRichEdit1->Visible);
    EXPECT_FALSE(Form1->Image1->Visible);
    EXPECT_EQ(Form1->sLabel2->Caption, "Please select a file");
}

// A file the program did not write is planted beside the extracted one, so the test proves that
// Clear temp deletes only the program's own extracts.
TEST_F(WindowDialogs, ClearTempRemovesOnlyWhatTheProgramExtracted) {
    ShowMainWindow();
    Click(AddImage(fixtures::PathOf("fat16.img")));
    TListItem* row = apptest::FindRow(Form1->Files, "readme.txt");
    ASSERT_NE(row, nullptr);
    Form1->Files->ClearSelection();
    row->Selected = true;
    // The double click is what must leave readme.txt in program/preview, as the next assert
    // requires.
    Form1->FilesDblClick(Form1->Files);
    const fs::path preview = program / "preview";
    ASSERT_TRUE(fs::exists(preview / "readme.txt"));
    testsupport::WriteText(preview / "users-own.txt", "keep");

    // The options dialog's handler is called directly, without showing the dialog.
    Form5->sButton4Click(Form5->sButton4);
    EXPECT_FALSE(fs::exists(preview / "readme.txt"));
    EXPECT_TRUE(fs::exists(preview / "users-own.txt"));
    // Once it holds nothing else the folder goes too.
    fs::remove(preview / "users-own.txt");
    // On this second call the folder holds nothing but what was extracted, so the folder itself
    // must be removed.
    Form5->sButton4Click(Form5->sButton4);
    EXPECT_FALSE(fs::exists(preview));
}

TEST_F(WindowDialogs, SelectByMaskSelectsTheMatchingRows) {
    ShowMainWindow();
    // Rows are added straight to Files with no image loaded. The mismatched case of c.TXT checks
    // that the mask matches regardless of case.
    for (const char* name : {"a.txt", "b.doc", "c.TXT"}) {
        TListItem* row = Form1->Files->Items->Add();
        row->Caption = name;
        row->StateIndex = 0;
    }
    // The script fills the mask dialog and runs its OK handler; any other form is cancelled.
    vcl::DialogScript::PushModal([](TCustomForm* form) {
        auto* mask = dynamic_cast<TForm8*>(form);
        if (mask == nullptr) return static_cast<int>(mrCancel);
        mask->sEdit1->Text = "*.txt";
        mask->sButton1Click(mask->sButton1);
        return static_cast<int>(mrOk);
    });
    Form1->SelectbyMask2Click(Form1->SelectbyMask2);
    std::vector<std::string> selected;
    for (TListItem* row : Form1->Files->Items->Rows())
        if (row->Selected) selected.push_back(row->Caption.str());
    // Rows() keeps list order, so the selected captions come out as a.txt, then c.TXT; b.doc stays
    // unselected.
    EXPECT_EQ(selected, (std::vector<std::string>{"a.txt", "c.TXT"}));
}

TEST_F(WindowDialogs, DisablingThePreviewEmptiesBothCaptionsAndIsStored) {
    ShowMainWindow();
    // Checked is set before the handler is called, as after a click that toggled it.
    Form1->S1->Checked = false;
    Form1->S1Click(Form1->S1);
    EXPECT_EQ(Form1->sLabel2->Caption, "");
    EXPECT_EQ(Form1->sLabel3->Caption, "");
    // The default true passed to ReadBool makes this fail if the key was never written.
    EXPECT_FALSE(Settings::ReadBool("Preview.Enable", true));
}

// Add writes a minimal language file that holds only a [Strings] header into the program's
// Languages folder.
class Languages : public WindowDialogs {
protected:
    void Add(const std::string& name) {
        testsupport::WriteText(program / "Languages" / name, "[Strings]\n");
    }
};

// Besides English, only Deutsch.txt is listed. The name with "..", the .ini file and the directory
// ending in .txt are all skipped.
TEST_F(Languages, OneItemPerPlainLanguageFileAndTheCurrentOneIsMarked) {
    Add("Deutsch.txt");
    Add("a..b.txt");   // could name a path outside the folder
    Add("notes.ini");  // not a language file
    fs::create_directories(program / "Languages" / "Folder.txt");
    ShowMainWindow();
    // The menu and the list box hold the same entries in the same order, so index 1 is English in
    // both.
    EXPECT_EQ(MenuCaptions(Form1->L1), (std::vector<std::string>{"Deutsch", "English"}));
    EXPECT_EQ(ListLines(Form5->sListBox1), (std::vector<std::string>{"Deutsch", "English"}));
    // FileCount reads 3 even though both lists show two entries.
    EXPECT_EQ(Form1->LanguageFiles.FileCount, 3);
    EXPECT_FALSE(Form1->L1->Items[0]->Checked);
    EXPECT_TRUE(Form1->L1->Items[1]->Checked);
    EXPECT_EQ(Form1->L1->Items[1]->Tag, 10);
    EXPECT_EQ(Form5->sListBox1->ItemIndex, 1);
}

// The menu route is exercised first, then the list box route, and each must update the other list.
TEST_F(Languages, PickingALanguageInEitherListStoresItAndMarksTheOther) {
    Add("Deutsch.txt");
    ShowMainWindow();
    Form1->L1->Items[0]->Click();
    EXPECT_EQ(Settings::ReadString("UI.Language.CurrentLanguage", ""), "Deutsch");
    EXPECT_TRUE(Form1->L1->Items[0]->Checked);
    EXPECT_FALSE(Form1->L1->Items[1]->Checked);
    EXPECT_EQ(Form5->sListBox1->ItemIndex, 0);
    // The tree is built again and the preview reset after the switch.
    EXPECT_EQ(Form1->sLabel2->Caption, "Please select a file");

    // After ItemIndex is set, the list's handler is called by hand with the window's
    // LanguageFiles, as a user click would call it.
    Form5->sListBox1->ItemIndex = 1;
    OnLanguageListClick(Form1->LanguageFiles, Form5->sListBox1);
    EXPECT_EQ(Settings::ReadString("UI.Language.CurrentLanguage", ""), "English");
    EXPECT_TRUE(Form1->L1->Items[1]->Checked);
    EXPECT_FALSE(Form1->L1->Items[0]->Checked);
}

class UpdateLanguages : public Languages {
protected:
    // The value UPDATE is stored before the window is shown. The tests below expect English.txt to
    // be written and English to replace UPDATE as the stored language.
    void SetUp() override {
        Languages::SetUp();
        Settings::WriteString("UI.Language.CurrentLanguage", "UPDATE");
    }
};

TEST_F(UpdateLanguages, TheEnglishFileIsWrittenAnewAndBecomesTheLanguage) {
    ShowMainWindow();
    EXPECT_EQ(Settings::ReadString("UI.Language.CurrentLanguage", ""), "English");
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "No language files found. writing default: English.txt"),
              lines.end())
        << ::testing::PrintToString(lines);
    // The forms' own texts are in it, keyed by the main window's section.
    std::ifstream file(program / "Languages" / "English.txt");
    // Reads the whole file into one string. The extra parentheses around the first argument keep
    // the line from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[0]"), std::string::npos);
    // No other language file exists in this fixture, so Items[0] is the English entry.
    EXPECT_TRUE(Form1->L1->Items[0]->Checked);
}

// The English file holds only English, and the user's own masks of the
// search history are neither written into a language file nor replaced from
// one.
TEST_F(UpdateLanguages, TheEnglishFileIsEnglishAndLeavesTheSearchMasksAlone) {
    // The history holds one ASCII mask and one Cyrillic mask in UTF-8. FormShow loads them into
    // the search form before the window writes English.txt.
    testsupport::WriteText(program / "search_history.dat", "*.JPG\r\nотчёт*.doc\r\n");
    Form4->FormShow(Form4);
    ShowMainWindow();
    std::ifstream file(program / "Languages" / "English.txt");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("File name or mask"), std::string::npos);
    EXPECT_EQ(text.find("*.JPG"), std::string::npos);
    // Every byte is checked, so any trace of the Cyrillic mask fails the test. The context printed
    // starts up to 60 bytes before the hit; the i < 60 test keeps the start from going below zero.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Cyrillic letters begin with these bytes in UTF-8.
        ASSERT_FALSE(byte >= 0xD0 && byte <= 0xD3)
            << "at " << i << ": " << text.substr(i < 60 ? 0 : i - 60, 120);
    }

    // New masks are loaded first, so after UpdateLanguageFiles the combo must still hold exactly
    // these two in order, and the checkbox must keep its English caption.
    testsupport::WriteText(program / "search_history.dat", "*.png\r\n*.gif\r\n");
    Form4->FormShow(Form4);
    UpdateLanguageFiles();
    ASSERT_EQ(Form4->sComboBox1->Items->Count, 2);
    EXPECT_EQ(Form4->sComboBox1->Items->Strings[0], "*.png");
    EXPECT_EQ(Form4->sComboBox1->Items->Strings[1], "*.gif");
    EXPECT_EQ(Form4->sCheckBox4->Caption, "File name or mask");
}

class DisabledLanguages : public Languages {
protected:
    // DISABLED is stored before the window is shown; the test expects it to be neither replaced
    // nor acted on by writing files.
    void SetUp() override {
        Languages::SetUp();
        Settings::WriteString("UI.Language.CurrentLanguage", "DISABLED");
    }
};

TEST_F(DisabledLanguages, NothingIsWrittenInTheDeveloperModeDisabled) {
    // English.txt is removed first, so its absence after the window shows proves that nothing was
    // written.
    fs::remove(program / "Languages" / "English.txt");
    ShowMainWindow();
    EXPECT_FALSE(fs::exists(program / "Languages" / "English.txt"));
    EXPECT_EQ(Form1->L1->Count, 0);
    EXPECT_EQ(Settings::ReadString("UI.Language.CurrentLanguage", ""), "DISABLED");
}

}  // namespace
