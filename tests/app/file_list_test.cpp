// The file list's own commands: opening a row, the order of a sorted list,
// the menu states, Select All and Invert Selection, the colours and layout.
#include <sys/stat.h>

#include "app/file_sort.h"
#include "app/preview_folder.h"
#include "app/tree_images.h"
#include "core/tavro/settings/settings.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/launch_recorder.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppTest;
using apptest::LogLines;

// Each test gets the main window from AppTest and, from LaunchRecorder, the launched list of shell
// commands, so opening a file can be checked without starting any program.
class FileList : public AppTest, protected testsupport::LaunchRecorder {
protected:
    // Kind only changes StateIndex and ImageIndex in AddRow: a Folder also gets IMG_FILE, and what
    // sets it apart from a File is StateIndex -1 and, usually, no size.
    enum Kind { File, Folder, Command, Lost };
    static TListItem* AddRow(TListView* list, Kind kind, const std::string& name,
                             const std::string& size = "", const std::string& modified = "") {
        TListItem* row = list->Items->Add();
        row->Caption = name.c_str();
        // StateIndex 0 marks a file row; every other kind gets -1, which
        // ListedTextFilesHaveAVisiblePicture also uses to skip non-file rows.
        row->StateIndex = kind == File ? 0 : -1;
        row->ImageIndex = kind == Command ? IMG_COMMAND_ROW
                          : kind == Lost  ? IMG_LOST_FILES
                                          : IMG_FILE;
        // Six sub-items are always added, so every column index used below exists; the modified
        // date goes into the fourth and the size into the sixth, and the rest stay blank.
        for (const std::string& cell :
             {std::string(), std::string(), std::string(), modified, std::string(), size})
            row->SubItems->Add(cell.c_str());
        return row;
    }
    // The captions in list order, so a test can compare the whole order with one vector.
    static std::vector<std::string> Order(TListView* list) {
        std::vector<std::string> names;
        for (TListItem* row : list->Items->Rows()) names.push_back(row->Caption.str());
        return names;
    }
};

// The rows go in mixed on purpose so that sorting has to move them: pinned rows, folders and files
// are interleaved.
TEST_F(FileList, SortingBySizeTwiceGivesTheLargestFirstAndKeepsThePinnedRows) {
    ShowMainWindow();
    TListView* files = Form1->Files;
    AddRow(files, File, "small.txt", "10");
    AddRow(files, Lost, "< Lost files >");
    AddRow(files, Folder, "b-folder");
    // 5000000000 does not fit in 32 bits, so this row also checks that sizes are compared as wide
    // integers.
    AddRow(files, File, "large.bin", "5000000000");
    AddRow(files, Command, "< Generic Scan >");
    AddRow(files, File, "middle.doc", "300");
    AddRow(files, Folder, "A-folder");
    TListColumn* size = files->Columns->Items[1];
    // Folders have no size: they keep their order.
    Form1->FilesColumnClick(files, size);
    // Ascending by size: the command row leads, then the folders in the order they were added,
    // then the lost-files row, then files from 10 up to 5000000000.
    EXPECT_EQ(Order(files),
              (std::vector<std::string>{"< Generic Scan >", "b-folder", "A-folder",
                                        "< Lost files >", "small.txt", "middle.doc", "large.bin"}));
    // A second click on the same column turns the order round for the files only; the pinned rows
    // and folders keep their places.
    Form1->FilesColumnClick(files, size);
    EXPECT_EQ(Order(files),
              (std::vector<std::string>{"< Generic Scan >", "b-folder", "A-folder",
                                        "< Lost files >", "large.bin", "middle.doc", "small.txt"}));
    // Another column starts ascending again.
    Form1->FilesColumnClick(files, files->Columns->Items[0]);
    EXPECT_EQ(Form1->FilesSortDescending, 0);
    // By name, the folders are sorted without regard to case, so "A-folder" now comes before
    // "b-folder".
    EXPECT_EQ(Order(files),
              (std::vector<std::string>{"< Generic Scan >", "A-folder", "b-folder",
                                        "< Lost files >", "large.bin", "middle.doc", "small.txt"}));
}

// CompareFileRows is called directly on two rows, and each case is checked both ways and with
// descending on, so one table row covers three calls.
TEST_F(FileList, TheOrderOfTwoRowsByColumn) {
    ShowMainWindow();
    TListView* list = Form1->sListView2;
    struct Case {
        Kind kind1;
        const char* name1;
        const char* size1;
        const char* date1;
        Kind kind2;
        const char* name2;
        const char* size2;
        const char* date2;
        int column;
        // For example, the first case gives -1 for abc.TXT against ABD.txt because names compare
        // without regard to case; descending then gives 1.
        int ascending;  // the sign of the result; descending gives the opposite, except for pinned
                        // rows
        bool pinned;
    };
    // Columns used here: 0 name, 1 size, 2 extension, 4 date; 7 is beyond the shown columns and
    // always gives 0. The size 18446744073709551615 is the largest 64-bit value and must still
    // sort after 1.
    const Case cases[] = {
        {File, "abc.TXT", "1", "", File, "ABD.txt", "1", "", 0, -1, false},
        {File, "same", "1", "", File, "SAME", "1", "", 0, 0, false},
        {File, "z.bin", "1", "", File, "a.txt", "1", "", 2, -1, false},  // by extension
        {File, "b.txt", "1", "", File, "a.TXT", "1", "", 2, 1, false},   // then by name
        {File, "noext", "1", "", File, "a.txt", "1", "", 2, -1, false},  // no extension first
        {File, "a", "", "", File, "b", "7", "", 1, 1, false},  // a row without a size after
        {File, "a", "", "", File, "b", "", "", 1, 0, false},
        {File, "a", "18446744073709551615", "", File, "b", "1", "", 1, 1, false},
        {Folder, "z", "", "", File, "a", "1", "", 0, -1, true},  // folders before files...
        {Folder, "z", "", "", File, "a", "1", "", 1, -1, true},
        {Folder, "a", "", "02.01.2020 10:00:00", File, "b", "1", "01.01.2020 10:00:00", 4, 1,
         false},  // ...but dates mix them
        {File, "a", "1", "", File, "b", "1", "01.01.2020 10:00:00", 4, -1, false},  // no date first
        {File, "a", "1", "00.00.000?", File, "b", "1", "", 4, 0, false},
        {Command, "c", "", "", Folder, "a", "", "", 0, -1, true},
        {Command, "c", "", "", Command, "d", "", "", 0, 0, true},
        {Lost, "l", "", "", Folder, "a", "", "", 0, 1, true},
        {Lost, "l", "", "", File, "a", "1", "", 1, -1, true},
        {File, "a", "1", "", Lost, "l", "", "", 3, 1, true},
        {File, "a", "1", "", Command, "c", "", "", 5, 1, true},
        {File, "a", "1", "", File, "b", "2", "", 7, 0, false},  // hidden columns
    };
    // Only the sign of the result is checked, so any magnitude that CompareFileRows returns is
    // allowed.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name1) + " vs " + c.name2 + ", column " +
                     std::to_string(c.column));
        // The list is emptied for each case so that only these two rows exist.
        list->Items->Clear();
        TListItem* a = AddRow(list, c.kind1, c.name1, c.size1, c.date1);
        TListItem* b = AddRow(list, c.kind2, c.name2, c.size2, c.date2);
        EXPECT_EQ(sign(CompareFileRows(a, b, c.column, false)), c.ascending);
        EXPECT_EQ(sign(CompareFileRows(b, a, c.column, false)), -c.ascending);
        // Descending turns the sign round except for pinned pairs such as folder against file,
        // where the ascending sign is kept.
        EXPECT_EQ(sign(CompareFileRows(a, b, c.column, true)),
                  c.pinned ? c.ascending : -c.ascending);
    }
}

TEST_F(FileList, OpeningAFileExtractsItIntoThePreviewFolderAndHandsItToTheShell) {
    ShowMainWindow();
    Click(AddImage(fixtures::PathOf("fat16.img")));
    TListItem* row = apptest::FindRow(Form1->Files, "readme.txt");
    ASSERT_NE(row, nullptr);
    Form1->Files->ClearSelection();
    row->Selected = true;
    // Extracted files go into the preview folder under the program folder and keep their own
    // names.
    const fs::path preview = program / "preview";
    const std::string path = (preview / "readme.txt").string();

    Form1->FilesDblClick(Form1->Files);
    // Exactly one launch, through xdg-open with the extracted path, and the bytes written must
    // equal the manifest's content for readme.txt.
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", path}));
    const auto expected = fixtures::Find(fixtures::Manifest("fat16"), "readme.txt")->Content();
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(testsupport::TryReadBytes(path), expected);
    EXPECT_EQ(Form1->StatusText().str(), "");
    // Without a display the theme cannot be asked: the row still has drawn pixels.
    EXPECT_FALSE(Form1->treeImages->GetEntry(row->ImageIndex)->picture.Empty());

    // Again, and with the text editor: the same file, written afresh.
    Form1->OpenwithNotepad1Click(Form1->Files);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", path}));
    EXPECT_TRUE(fs::exists(path));
    // A second open overwrites the same path; no numbered copy such as "readme (2).txt" is made.
    EXPECT_FALSE(fs::exists(preview / "readme (2).txt"));

    // Closing the window removes what was opened, and nothing else.
    testsupport::WriteText(preview / "users-own.txt", "keep");
    // FormClose deletes only the files this run extracted, which it knows from OpenedFiles; the
    // user's file in the same folder stays.
    TCloseAction action = caHide;
    Form1->FormClose(Form1, action);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(preview / "users-own.txt"));
}

// A run that ended without closing its window (a crash, a kill) leaves its
// extracted files: the next start removes them, and only them.
TEST_F(FileList, FilesOpenedInAnEarlierRunAreRemovedAtTheNextStart) {
    ShowMainWindow();
    Click(AddImage(fixtures::PathOf("fat16.img")));
    const fs::path preview = program / "preview";
    for (const char* name : {"readme.txt", "SHORT.TXT"}) {
        TListItem* row = apptest::FindRow(Form1->Files, name);
        ASSERT_NE(row, nullptr) << name;
        Form1->Files->ClearSelection();
        row->Selected = true;
        Form1->FilesDblClick(Form1->Files);
        ASSERT_TRUE(fs::exists(preview / name)) << name;
    }
    // That run's own memory of them is gone; the user puts a file of their
    // own beside them and one in place of an extracted one.
    Form1->OpenedFiles.clear();
    testsupport::WriteText(preview / "users-own.txt", "keep");
    // SHORT.TXT is replaced by the user's file under the same name; it survives, so the cleanup
    // does not go by name alone.
    fs::remove(preview / "SHORT.TXT");
    testsupport::WriteText(preview / "SHORT.TXT", "the user's own, under the same name");

    Form1->CleanPreviewFolder();  // what a start does
    EXPECT_FALSE(fs::exists(preview / "readme.txt"));
    EXPECT_TRUE(fs::exists(preview / "SHORT.TXT"));
    EXPECT_TRUE(fs::exists(preview / "users-own.txt"));
    // Exactly the two user files remain after the cleanup.
    EXPECT_EQ(std::distance(fs::directory_iterator(preview), fs::directory_iterator()), 2);

    // Nothing of the program's is left: the folder goes once it is empty.
    fs::remove(preview / "SHORT.TXT");
    fs::remove(preview / "users-own.txt");
    // Once the folder holds nothing, CleanPreviewFolder removes the folder itself.
    Form1->CleanPreviewFolder();
    EXPECT_FALSE(fs::exists(preview));
}

// A running recovery or search walks the selection: the selection commands
// wait for it.
TEST_F(FileList, TheSelectionCommandsWaitForAWalk) {
    ShowMainWindow();
    for (const char* name : {"a", "b", "c"}) AddRow(Form1->Files, File, name, "1");
    Form1->Files->Items->Item[1]->Selected = true;
    Form1->Files->SetFocus();
    // EnumRunning set to 1 stands for a walk in progress; both selection commands must leave the
    // one selected row as it is.
    Form1->EnumRunning = 1;
    Form1->SelectAll1Click(Form1->Selec1);
    Form1->InvertSelection1Click(Form1->SelectNone1);
    // Both the main-menu and popup handlers run while busy, so the items of both menus are checked
    // as disabled.
    Form1->FileMenuPopup(Form1->FileMenu);
    Form1->PopupMenu4Popup(Form1->PopupMenu4);
    Form1->EnumRunning = 0;
    EXPECT_EQ(Form1->Files->SelCount, 1);
    EXPECT_TRUE(Form1->Files->Items->Item[1]->Selected);
    for (TMenuItem* item : {Form1->SelectAll1, Form1->InvertSelection1, Form1->SelectbyMask2,
                            Form1->SelectAll2, Form1->InvertSelection2})
        EXPECT_FALSE(item->Enabled) << item->Name.str();
    // The items come back only when the menu is opened again after EnumRunning is back to 0; the
    // state is worked out at popup time.
    Form1->FileMenuPopup(Form1->FileMenu);
    EXPECT_TRUE(Form1->SelectAll1->Enabled);
}

TEST_F(FileList, NothingOpensWhileAnImageIsSavedAndAFolderRowIsListed) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    Click(image);
    TListItem* file = apptest::FindRow(Form1->Files, "readme.txt");
    Form1->Files->ClearSelection();
    file->Selected = true;
    // Busy.SavingImage blocks opening: nothing is launched and nothing is extracted.
    Form1->Busy.SavingImage = 1;
    Form1->FilesDblClick(Form1->Files);
    Form1->Busy.SavingImage = 0;
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(fs::exists(program / "preview" / "readme.txt"));

    TListItem* folder = apptest::FindRow(Form1->Files, "docs");
    ASSERT_NE(folder, nullptr);
    Form1->Files->ClearSelection();
    folder->Selected = true;
    // Double-clicking a folder row goes into it instead: the list shows its child "level2" and the
    // current node becomes that folder's tree node.
    Form1->FilesDblClick(Form1->Files);
    EXPECT_TRUE(launched.empty());
    EXPECT_NE(apptest::FindRow(Form1->Files, "level2"), nullptr);
    EXPECT_EQ(Form1->Status.CurrentNode, apptest::FindChild(image, "docs"));
}

TEST_F(FileList, TheMenusFollowTheSelection) {
    ShowMainWindow();
    TListItem* folder = AddRow(Form1->Files, Folder, "docs");
    TListItem* file = AddRow(Form1->Files, File, "a.txt", "1");
    // editor false means no text editor can be found; any covers Recover, Find and View Info, open
    // covers Open, and notepad covers Open with Notepad.
    struct Case {
        TListItem* selected;
        bool editor;
        bool any, open, notepad;
    };
    const Case cases[] = {
        {nullptr, true, false, false, false},
        {folder, true, true, false, false},
        {file, true, true, true, true},
        {file, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.selected ? c.selected->Caption.str() : "nothing") +
                     (c.editor ? "" : ", no text editor"));
        // With no launcher and a PATH where nothing is found, no text editor can be located for
        // that case.
        if (!c.editor) win32::SetLauncher(nullptr);
        const std::string path = testsupport::Env("PATH");
        if (!c.editor) setenv("PATH", "/nonexistent", 1);
        Form1->Files->ClearSelection();
        if (c.selected) c.selected->Selected = true;
        Form1->FileMenuPopup(Form1->FileMenu);
        // PATH is set back right after the popup, because the menu states are fixed when
        // FileMenuPopup runs.
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(Form1->Recover1->Enabled, c.any);
        EXPECT_EQ(Form1->Find1->Enabled, c.any);
        EXPECT_EQ(Form1->Open1->Enabled, c.open);
        EXPECT_EQ(Form1->OpenwithNotepad1->Enabled, c.notepad);
        EXPECT_TRUE(Form1->SelectAll1->Enabled);
        EXPECT_FALSE(Form1->ViewFileInformation1->Enabled);
        // The main menu follows the selection as it changes.
        EXPECT_EQ(Form1->Open2->Enabled, c.open);
        // The main menu's text-editor item is only checked when something is selected.
        if (c.selected) {
            EXPECT_EQ(Form1->OpenwithTextEditor1->Enabled, c.notepad);
        }
        EXPECT_EQ(Form1->ViewInfo1->Enabled, c.any);
    }
}

TEST_F(FileList, SelectAllAndInvertActOnTheFocusedList) {
    ShowMainWindow();
    for (const char* name : {"a", "b", "c"}) AddRow(Form1->Files, File, name, "1");
    for (const char* name : {"x", "y"}) AddRow(Form1->sListView2, File, name, "1");
    Form1->Files->Items->Item[1]->Selected = true;
    Form1->sListView2->Items->Item[0]->Selected = true;

    Form1->sListView2->SetFocus();
    // The sender passed is a popup item, yet the focused list decides which list changes:
    // sListView2 goes from item 0 to item 1 selected, and Files keeps its one row.
    Form1->InvertSelection1Click(Form1->InvertSelection2);
    EXPECT_EQ(Form1->sListView2->SelCount, 1);
    EXPECT_TRUE(Form1->sListView2->Items->Item[1]->Selected);
    EXPECT_EQ(Form1->Files->SelCount, 1);
    Form1->SelectAll1Click(Form1->SelectAll2);
    EXPECT_EQ(Form1->sListView2->SelCount, 2);
    EXPECT_EQ(Form1->Files->SelCount, 1);

    Form1->Files->SetFocus();
    // With Files focused, inverting one of three selected rows leaves two, and Select All then
    // gives three, while sListView2 stays at two.
    Form1->InvertSelection1Click(Form1->SelectNone1);
    EXPECT_EQ(Form1->Files->SelCount, 2);
    EXPECT_FALSE(Form1->Files->Items->Item[1]->Selected);
    Form1->SelectAll1Click(Form1->Selec1);
    EXPECT_EQ(Form1->Files->SelCount, 3);
    EXPECT_EQ(Form1->sListView2->SelCount, 2);
}

// Ctrl+A then Recover walked into "< Generic Scan >" and opened the format
// chooser: the selection commands leave command rows out.
TEST_F(FileList, SelectAllAndInvertLeaveCommandRowsOut) {
    ShowMainWindow();
    TListItem* command = AddRow(Form1->Files, Command, "< Generic Scan >");
    AddRow(Form1->Files, Folder, "a-folder");
    AddRow(Form1->Files, File, "a.txt", "1");
    Form1->Files->SetFocus();
    // Select All selects the folder and the file, so two of the three rows, and never the command
    // row.
    Form1->SelectAll1Click(Form1->Selec1);
    EXPECT_EQ(Form1->Files->SelCount, 2);
    EXPECT_FALSE(command->Selected);
    Form1->Files->ClearSelection();
    // Invert starts from nothing selected and still leaves the command row out, which again gives
    // two rows.
    Form1->InvertSelection1Click(Form1->SelectNone1);
    EXPECT_EQ(Form1->Files->SelCount, 2);
    EXPECT_FALSE(command->Selected);
}

TEST_F(FileList, CommandRowsAreDrawnInNavyAndTheLayoutFollowsTheWindow) {
    ShowMainWindow();
    TListItem* command = AddRow(Form1->Files, Command, "< Generic Scan >");
    TListItem* file = AddRow(Form1->Files, File, "a.txt", "1");
    // Command rows are drawn in navy, RGB(0, 0, 0x80), and file rows in black.
    EXPECT_EQ(Form1->Files->DrawFontFor(command).Color, vcl::RGBColor(0, 0, 0x80));
    EXPECT_EQ(Form1->Files->DrawFontFor(file).Color, clBlack);

    Form1->Width = 900;
    Form1->Height = 700;
    Form1->FormResize(Form1);
    // At 900 by 700, sPanel6 becomes 900 / 3 - 90 = 210 wide and sPanel8 becomes 400 high.
    EXPECT_EQ(Form1->sPanel6->Width, 900 / 3 - 90);
    EXPECT_EQ(Form1->sPanel8->Height, 400);
}

TEST_F(FileList, TheOptionsDialogWaitsForRunningJobs) {
    ShowMainWindow();
    Form1->Busy.Recovering = 1;
    Form1->ToolButton3Click(Form1->ToolButton3);
    Form1->Busy.Recovering = 0;
    // While a recovery runs, the options button shows no dialog, so the dialog log stays empty.
    EXPECT_TRUE(vcl::DialogScript::Log().empty());
    // The scripted answer cancels the modal form, and the log shows that Form5 was shown modally.
    vcl::DialogScript::PushModal([](TCustomForm*) { return static_cast<int>(mrCancel); });
    Form1->ToolButton3Click(Form1->ToolButton3);
    ASSERT_FALSE(vcl::DialogScript::Log().empty());
    EXPECT_EQ(vcl::DialogScript::Log().back(), "modal:Form5");
}

// The program folder and XDG_CACHE_HOME are pointed into a fresh folder so that PreviewFolder's
// result can be predicted.
TEST(PreviewFolder, TheWindowsDefaultBecomesTheUsersOwnCacheFolder) {
    const fs::path base = testsupport::FreshFolder("PreviewFolder");
    testsupport::WriteText(base / "Settings.ini", "[MAIN]\n");
    win32::SetProgramFolderOverride(base.string());
    const std::string cache = testsupport::Env("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
    // An unset value and every drive-letter path, whatever its case, all map to
    // cache/trovex/preview under XDG_CACHE_HOME.
    for (const char* value : {"", "C:\\Temp", "c:\\Temp", "D:\\elsewhere"}) {
        SCOPED_TRACE(value);
        if (*value) Settings::WriteString("Preview.TempFolder", value);
        EXPECT_EQ(PreviewFolder(), (base / "cache" / "trovex" / "preview").string());
    }
    struct stat info {};
    ASSERT_EQ(::stat((base / "cache" / "trovex" / "preview").c_str(), &info), 0);
    // The cache preview folder is created readable only by its owner, with mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    Settings::WriteString("Preview.TempFolder", (base / "mine").string());
    // A path that is not a drive-letter path is used just as it is written.
    EXPECT_EQ(PreviewFolder(), (base / "mine").string());
    // XDG_CACHE_HOME and the program folder override are put back so that later tests see the
    // environment they started with.
    if (cache.empty())
        unsetenv("XDG_CACHE_HOME");
    else
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    win32::SetProgramFolderOverride("");
}

}  // namespace
