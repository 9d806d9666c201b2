// The Options dialog: settings into the controls and back through
// "Settings.ini", the checks before saving, the format list and the
// developer's editor shortcuts.
#include <algorithm>
#include <functional>
#include <memory>

#include "app/dialogs/handlers.h"
#include "app/dialogs/options_form.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "disk/cache/source_cache.h"
#include "scan/formatdb/format_db.h"
#include "tests/support/app/dialogs_fixture.h"
#include "tests/support/files.h"

namespace {

// Each test gets a fresh TForm5 whose Host hooks point at objects owned here. This lets the tests
// check directly what OK hands to the main window, which errors are logged and which folders the
// dialog asks to clean.
class Options : public dlgtest::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The main window starts the page allocator before any dialog exists.
        TAVRO::System::Memory::vinit();
        form = std::make_unique<TForm5>(nullptr);
        menuItem = std::make_unique<TMenuItem>(nullptr);
        // Starts checked, so a test can see OK unchecking it when preview is turned off.
        menuItem->Checked = true;
        fileLabel = std::make_unique<TsLabel>(nullptr);
        fileLabel->Caption = "picture.jpg";
        headerLabel = std::make_unique<TsLabel>(nullptr);
        headerLabel->Caption = "Search results";
        cache = std::make_unique<VZ_SourceCache>();
        form->Host.PreviewMenuItem = menuItem.get();
        form->Host.PreviewFileLabel = fileLabel.get();
        form->Host.SearchHeaderLabel = headerLabel.get();
        form->Host.SourceCache = cache.get();
        form->Host.LogError = [this](const AnsiString& text) { errors.push_back(text.str()); };
        form->Host.CleanPreviewFolder = [this](const AnsiString& f) { cleaned.push_back(f.str()); };
        // The dialog shows the folder through this function, not the raw setting.
        form->Host.PreviewFolder = &UsedPreviewFolder;
    }
    // How the program turns the stored folder into the one it uses: the
    // Windows default names the user's cache folder.
    static std::string UsedPreviewFolder() {
        const std::string stored =
            Settings::ReadString(Settings::Keys::PreviewTempFolder, "C:\\Temp");
        // A stored value that is empty or starts with a drive letter is replaced: "C:\\Temp" and
        // "c:\\Temp" both give kCacheFolder, while "/srv/preview" is used as stored. The empty()
        // check comes first, so stored[1] is never read for an empty value.
        return stored.empty() || stored[1] == ':' ? std::string(kCacheFolder) : stored;
    }
    static constexpr const char* kCacheFolder = "/home/user/.cache/trovex/preview";
    // FormShow is called directly: it loads Settings.ini into the controls and fills the format
    // list, as showing the dialog would.
    void Open() { form->FormShow(form.get()); }
    // Valid entries in every control.
    void FillValid() {
        form->sEdit1->Text = "100";
        form->sEdit2->Text = "20";
        form->sEdit3->Text = "30";
        form->sEdit4->Text = "4";
        form->sDirectoryEdit1->Text = "/tmp/preview";
        form->sComboBox1->ItemIndex = kStartFromPercent;
        form->sEdit5->Text = "10";
    }

    std::unique_ptr<TForm5> form;
    std::unique_ptr<TMenuItem> menuItem;
    std::unique_ptr<TsLabel> fileLabel, headerLabel;
    std::unique_ptr<VZ_SourceCache> cache;
    std::vector<std::string> errors, cleaned;
};

// With only "[MAIN]" in the file, every control shows its key's default and the first page is
// active.
TEST_F(Options, ShowsTheDefaultsOfAnEmptySettingsFile) {
    WriteSettings("");
    Open();
    EXPECT_EQ(form->sEdit1->Text(), "512");
    // The program's defaults: live NTFS files are listed, bad sectors stop a scan.
    EXPECT_FALSE(form->sCheckBox2->Checked);
    EXPECT_EQ(form->sEdit2->Text(), "16");
    EXPECT_FALSE(form->sCheckBox4->Checked);
    EXPECT_TRUE(form->sCheckBox6->Checked);
    EXPECT_EQ(form->sEdit3->Text(), "20");
    // The folder the program extracts into, not the Windows default it stands for.
    EXPECT_EQ(form->sDirectoryEdit1->Text(), kCacheFolder);
    EXPECT_EQ(form->sEdit4->Text(), "2");
    EXPECT_EQ(form->sComboBox1->ItemIndex, kStartFromPercent);
    EXPECT_EQ(form->sEdit5->Text(), "0");
    EXPECT_FALSE(form->sCheckBox7->Checked);
    EXPECT_TRUE(form->sCheckBox5->Checked);
    EXPECT_EQ(form->sPageControl1->ActivePageIndex, 0);
}

TEST_F(Options, SavesEveryKeyAndReadsItBack) {
    // "C2048" is a start given in sectors: the letter selects the sector mode and the number goes
    // into the edit.
    WriteSettings("Core.GenericScan.StartFrom=C2048\nUI.Language.CurrentLanguage=English\n");
    Open();
    EXPECT_EQ(form->sComboBox1->ItemIndex, kStartFromSector);
    EXPECT_EQ(form->sEdit5->Text(), "2048");
    // Left on the last page, so the test can check that showing again returns to page 0.
    form->sPageControl1->ActivePageIndex = 3;

    FillValid();
    form->sCheckBox2->Checked = false;
    form->sCheckBox4->Checked = true;
    form->sCheckBox6->Checked = false;
    form->sCheckBox7->Checked = false;
    form->sCheckBox5->Checked = false;
    // OK validates every entry first and saves only when all of them pass.
    form->sButton1->Click();

    namespace K = Settings::Keys;
    EXPECT_EQ(Settings::ReadString(K::CoreIOBufferSizeClusters, ""), "100");
    EXPECT_EQ(Settings::ReadString(K::CoreNTFSShowOnlyDeletedFiles, ""), "false");
    EXPECT_EQ(Settings::ReadString(K::CoreNTFSCacheSizeRecords, ""), "20");
    EXPECT_EQ(Settings::ReadString(K::UIDisableSort, ""), "true");
    EXPECT_EQ(Settings::ReadString(K::PreviewEnable, ""), "false");
    EXPECT_EQ(Settings::ReadString(K::PreviewMaxFileSizeMb, ""), "30");
    EXPECT_EQ(Settings::ReadString(K::PreviewTempFolder, ""), "/tmp/preview");
    EXPECT_EQ(Settings::ReadString(K::CoreGenericScanMaxFileSizeMb, ""), "4");
    EXPECT_EQ(Settings::ReadString(K::CoreGenericScanStartFrom, ""), "10");
    EXPECT_EQ(Settings::ReadString(K::CoreGenericScanSkipOverBadSectors, ""), "false");
    EXPECT_EQ(Settings::ReadString(K::CoreGenericScanUseNewMultithreadedEngine, ""), "false");
    // The language is the language list's business, never the OK button's.
    EXPECT_EQ(Settings::ReadString(K::UILanguage, ""), "English");

    // Showing again brings back what was saved, on the first page.
    form->sEdit1->Text = "7";
    Open();
    EXPECT_EQ(form->sEdit1->Text(), "100");
    EXPECT_FALSE(form->sCheckBox6->Checked);
    EXPECT_EQ(form->sPageControl1->ActivePageIndex, 0);
}

// What each of the program's readers gets for the keys the dialog writes.
std::vector<std::string> ValuesTheProgramUses(const std::function<std::string()>& folder) {
    std::vector<std::string> values;
    for (const Settings::Keys::KeyInfo& key : Settings::Keys::AllKeys()) {
        if (key.WrittenBy == nullptr ||
            std::string(key.WrittenBy).find("Options") == std::string::npos)
            continue;
        // The folder is compared as the program resolves it, below.
        if (std::string(key.Key) == Settings::Keys::PreviewTempFolder) continue;
        values.push_back(std::string(key.Key) + "=" + Settings::ReadString(key.Key, key.Default));
    }
    // The folder is compared after resolving, so "c:\\Temp" saved back as the cache folder still
    // counts as unchanged.
    values.push_back("folder=" + folder());
    return values;
}

TEST_F(Options, OkWithoutAChangeChangesNothing) {
    const char* files[] = {
        "",
        "UI.Language.CurrentLanguage=English\n",
        ("Core.NTFS.ShowOnlyDeletedFiles=true\nCore.GenericScan.SkipOverBadSectors=true\n"
         "Preview.TempFolder=/srv/preview\nCore.GenericScan.StartFrom=C77\nPreview.Enable=false\n"),
        "Core.IO.BufferSizeClusters=64\nPreview.TempFolder=c:\\Temp\nUI.DisableSort=true\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        WriteSettings(file);
        // Set as the main window would have it at start, so OK's hand-over can be compared with
        // the stored value.
        menuItem->Checked = Settings::ReadBool(Settings::Keys::PreviewEnable, true);
        const std::vector<std::string> before = ValuesTheProgramUses(&UsedPreviewFolder);
        Open();
        form->sButton1->Click();
        EXPECT_EQ(ValuesTheProgramUses(&UsedPreviewFolder), before);
        // The cache's flag, an int compared against zero, must match the stored choice.
        EXPECT_EQ(cache->ShowOnlyDeletedFiles != 0,
                  Settings::ReadBool(Settings::Keys::CoreNTFSShowOnlyDeletedFiles, false));
        EXPECT_EQ(menuItem->Checked, Settings::ReadBool(Settings::Keys::PreviewEnable, true));
    }
}

// The percent mode stores the number as typed. The sector mode puts "C" before the unchecked text,
// so "any text" becomes "Cany text". Showing the dialog again splits the stored value back into
// mode and text.
TEST_F(Options, StartFromIsStoredByMode) {
    struct Case {
        int mode;
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {kStartFromPercent, "0", "0"},
        {kStartFromPercent, "98", "98"},
        {kStartFromSector, "12345", "C12345"},
        {kStartFromSector, "any text", "Cany text"},
    };
    for (const Case& c : cases) {
        WriteSettings("");
        Open();
        FillValid();
        form->sComboBox1->ItemIndex = c.mode;
        form->sEdit5->Text = c.text;
        form->sButton1->Click();
        EXPECT_EQ(Settings::ReadString(Settings::Keys::CoreGenericScanStartFrom, "?"), c.stored)
            << c.text;
        Open();
        EXPECT_EQ(form->sComboBox1->ItemIndex, c.mode) << c.text;
        EXPECT_EQ(form->sEdit5->Text(), c.text);
    }
    // No case was refused.
    EXPECT_EQ(boxes.Count(), 0u);
}

// Each case spoils one control. OK then shows one exclamation box with the given text, turns to
// that control's page, focuses the control and leaves Settings.ini as WriteSettings("") left it.
TEST_F(Options, RefusedEntriesKeepTheDialogOpenOnTheirPage) {
    struct Case {
        std::function<TCustomEdit*(TForm5*)> control;
        const char* text;
        int page;
        const char* message;
        int mode = kStartFromPercent;
    };
    auto e1 = [](TForm5* f) -> TCustomEdit* { return f->sEdit1; };
    auto e2 = [](TForm5* f) -> TCustomEdit* { return f->sEdit2; };
    auto e3 = [](TForm5* f) -> TCustomEdit* { return f->sEdit3; };
    auto e4 = [](TForm5* f) -> TCustomEdit* { return f->sEdit4; };
    auto e5 = [](TForm5* f) -> TCustomEdit* { return f->sEdit5; };
    auto dir = [](TForm5* f) -> TCustomEdit* { return f->sDirectoryEdit1; };
    // Together with LimitsAreAccepted, these values test each limit on both sides: the buffer
    // accepts 512 but not 0 or 513, the preview and generic sizes accept 1024 but not 1025, and
    // the start accepts 98 but not 99 or -1. A blank buffer size or a blank folder is refused.
    const Case cases[] = {
        {e1, "0", 0, "Please enter valid I/O buffer size"},
        {e1, "513", 0, "Please enter valid I/O buffer size"},
        {e1, "", 0, "Please enter valid I/O buffer size"},
        {e1, "  ", 0, "Please enter valid I/O buffer size"},
        {e2, "1025", 1, "Please enter valid mft cache size"},
        {e2, "-5", 1, "Please enter valid mft cache size"},
        {e3, "1025", 2, "Please enter valid max size for preview"},
        {e4, "1025", 3, "Please enter valid generic scan default filesize"},
        {e4, "0", 3, "Please enter valid generic scan default filesize"},
        {dir, "   ", 2, "Please enter valid folder name like c:\\Temp"},
        {e5, "99", 3, "Please enter value from 0 to 98 %"},
        {e5, "-1", 3, "Please enter value from 0 to 98 %"},
    };
    for (const Case& c : cases) {
        WriteSettings("");
        Open();
        FillValid();
        form->sComboBox1->ItemIndex = c.mode;
        TCustomEdit* edit = c.control(form.get());
        edit->Text = c.text;
        // Cleared before each click, so the count holds only this click's box.
        boxes.Clear();
        form->sButton1->Click();
        ASSERT_EQ(boxes.Count(), 1u) << c.text;
        const auto box = boxes.Calls()[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Karvo Recovery");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(form->sPageControl1->ActivePageIndex, c.page) << c.message;
        EXPECT_EQ(form->ActiveControl, edit) << c.message;
        // Nothing was saved.
        EXPECT_EQ(testsupport::ReadText(folder / "Settings.ini"), "[MAIN]\n") << c.message;
    }
}

TEST_F(Options, LimitsAreAccepted) {
    WriteSettings("");
    Open();
    FillValid();
    form->sEdit1->Text = "512";
    form->sEdit2->Text = "1024";
    form->sEdit3->Text = "1";
    form->sEdit4->Text = "1024";
    form->sComboBox1->ItemIndex = kStartFromPercent;
    form->sEdit5->Text = "98";
    EXPECT_TRUE(form->ValidateSettings());
    EXPECT_EQ(boxes.Count(), 0u);
}

// Letters are not refused with a box: the conversion throws EConvertError out of the click, and
// "12a" shows that trailing letters are not ignored.
TEST_F(Options, LettersRaiseTheConversionError) {
    WriteSettings("");
    for (const char* text : {"12a", "abc"}) {
        Open();
        FillValid();
        form->sEdit3->Text = text;
        EXPECT_THROW(form->sButton1->Click(), EConvertError) << text;
    }
    Open();
    FillValid();
    form->sEdit5->Text = "x";
    EXPECT_THROW(form->sButton1->Click(), EConvertError);
    // In sector mode the start text is never converted, so "x" passes and the remaining values are
    // saved.
    form->sComboBox1->ItemIndex = kStartFromSector;
    EXPECT_NO_THROW(form->sButton1->Click());
    EXPECT_EQ(Settings::ReadString(Settings::Keys::PreviewMaxFileSizeMb, ""), "30");
}

// Turning preview off unchecks the main window's menu item and clears both labels; the cache
// receives both sizes and 1 for showing only deleted files.
TEST_F(Options, OkHandsTheChoicesToTheMainWindow) {
    WriteSettings("");
    Open();
    FillValid();
    form->sCheckBox2->Checked = true;
    form->sCheckBox6->Checked = false;
    form->sButton1->Click();
    EXPECT_FALSE(menuItem->Checked);
    EXPECT_EQ(fileLabel->Caption, "");
    EXPECT_EQ(headerLabel->Caption, "");
    EXPECT_EQ(cache->CacheSizeRecords, 20);
    EXPECT_EQ(cache->BufferSizeClusters, 100);
    EXPECT_EQ(cache->ShowOnlyDeletedFiles, 1);

    // Turning preview on again checks the item but leaves the labels alone, as "kept" shows.
    fileLabel->Caption = "kept";
    Open();
    FillValid();
    form->sCheckBox6->Checked = true;
    form->sCheckBox2->Checked = false;
    form->sButton1->Click();
    EXPECT_TRUE(menuItem->Checked);
    EXPECT_EQ(fileLabel->Caption, "kept");
    EXPECT_EQ(cache->ShowOnlyDeletedFiles, 0);
}

TEST_F(Options, CancelSavesNothing) {
    WriteSettings("Preview.MaxFileSizeMb=20\n");
    // The script runs when the dialog is next shown modally: it changes an entry and presses
    // Cancel, so the stored 20 stays.
    vcl::DialogScript::PushModal([](TCustomForm* f) {
        auto* options = static_cast<TForm5*>(f);
        options->sEdit3->Text = "99";
        options->sButton2->Click();
        return mrNone;
    });
    // The second argument tells whether a job is running; false lets the dialog open.
    dialogs::ToolButton3Click(form.get(), false);
    EXPECT_EQ(Settings::ReadInt(Settings::Keys::PreviewMaxFileSizeMb, 0), 20);

    // While a job runs the dialog does not open.
    auto shown = [] {
        const auto log = vcl::DialogScript::Log();
        return std::count(log.begin(), log.end(), AnsiString("modal:Form5"));
    };
    const auto before = shown();
    EXPECT_GE(before, 1);
    dialogs::ToolButton3Click(form.get(), true);
    EXPECT_EQ(shown(), before);
}

// Records are listed in the order they were stored, including a repeated name, and the list uses
// the list view style.
TEST_F(Options, ListsTheFormatsInSlotOrder) {
    WriteSettings("");
    TFormatStore store;
    ASSERT_EQ(store.AddRecord("JPEG image", ".jpg", "0xFFD8", 0, "", "", 1000, "", ""),
              FormatStoreResult::Stored);
    ASSERT_EQ(store.AddRecord("Text", "", "abc", 0, "", "", 1000, "", ""),
              FormatStoreResult::Stored);
    ASSERT_EQ(store.AddRecord("JPEG image", ".jpeg", "0xFFD8", 0, "", "", 1000, "", ""),
              FormatStoreResult::Stored);
    ASSERT_TRUE(SaveFormatDatabase(folder.string(), store));
    Open();
    ASSERT_EQ(form->sListView1->Items->Count, 3);
    EXPECT_EQ(form->sListView1->Items->Item[0]->Caption, "JPEG image");
    EXPECT_EQ(form->sListView1->Items->Item[1]->Caption, "Text");
    EXPECT_EQ(form->sListView1->Items->Item[2]->Caption, "JPEG image");
    EXPECT_EQ(form->sListView1->Items->Item[1]->ImageIndex, 38);
    EXPECT_EQ(form->sListView1->ViewStyle, vsList);
    EXPECT_TRUE(errors.empty());

    // Showing again does not add the formats twice; without the database
    // the list keeps what it showed and one error line is written.
    Open();
    EXPECT_EQ(form->sListView1->Items->Count, 3);
    // Without the string file loading fails: the list keeps its three rows, and the failure is
    // logged once with the dialog's method name in front.
    dlgtest::fs::remove(folder / "vzstr.dat");
    Open();
    EXPECT_EQ(form->sListView1->Items->Count, 3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "TForm5::ShowFormats => Formats not found. Please reinstall application");
}

TEST_F(Options, DamagedDatabaseListsNothing) {
    WriteSettings("");
    // A format file of 0xFF bytes and a one-byte string file fail to load: nothing is listed and
    // one error is logged.
    testsupport::WriteText(folder / "vzfmt.dat", std::string(100, '\xFF'));
    testsupport::WriteText(folder / "vzstr.dat", "x");
    Open();
    EXPECT_EQ(form->sListView1->Items->Count, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("TForm5::ShowFormats => ", 0), 0u);
}

// Double-clicking the form opens Settings.ini only when AllowEditSettings.rule exists.
// Double-clicking a language line opens its file in Languages, but a name with a path step is
// ignored, as is a double-click with no line selected.
TEST_F(Options, EditorShortcutsForDevelopers) {
    WriteSettings("");
    form->FormDblClick(form.get());
    EXPECT_TRUE(launched.empty());
    testsupport::WriteText(folder / "AllowEditSettings.rule", "");
    form->DblClick();
    ASSERT_EQ(OpenedFiles().size(), 1u);
    EXPECT_EQ(OpenedFiles()[0], (folder / "Settings.ini").string());

    form->sListBox1->DblClick();  // no line selected
    EXPECT_EQ(launched.size(), 1u);
    form->sListBox1->Items->Add("Deutsch");
    form->sListBox1->Items->Add("../Settings");
    form->sListBox1->ItemIndex = 0;
    form->sListBox1->DblClick();
    ASSERT_EQ(OpenedFiles().size(), 2u);
    EXPECT_EQ(OpenedFiles()[1], (folder / "Languages" / "Deutsch.txt").string());
    form->sListBox1->ItemIndex = 1;
    form->sListBox1->DblClick();
    EXPECT_EQ(launched.size(), 2u);
}

// The folder edit's browse button asks the folder dialog, which starts at the
// folder shown; a choice replaces the text and a cancel keeps it.
TEST_F(Options, TheBrowseButtonChoosesTheTempFolder) {
    Open();
    ASSERT_TRUE(form->sDirectoryEdit1->HasButton());
    form->sDirectoryEdit1->Text = "/tmp/typed";
    // The vector is static so the captureless runner can record into it; it is cleared first
    // because it outlives the test.
    static std::vector<std::string> startedAt;
    startedAt.clear();
    vcl::SetFileDialogRunner([](vcl::FileDialogRequest& request) {
        startedAt.push_back(request.fileName.str());
        request.fileName = "/tmp/chosen";
        // The first call returns false, acting as a cancel, and the second returns true, so the
        // chosen folder is taken only the second time.
        return startedAt.size() == 2;  // the first is cancelled
    });
    form->sDirectoryEdit1->ButtonClick();
    EXPECT_EQ(form->sDirectoryEdit1->Text(), "/tmp/typed");
    form->sDirectoryEdit1->ButtonClick();
    EXPECT_EQ(form->sDirectoryEdit1->Text(), "/tmp/chosen");
    vcl::SetFileDialogRunner(nullptr);
    // Both calls started at the typed text, because the cancel left it in place.
    EXPECT_EQ(startedAt, (std::vector<std::string>{"/tmp/typed", "/tmp/typed"}));
}

// Clear temp cleans the folder stored in Settings.ini, not the one typed into the edit.
TEST_F(Options, ClearTempCleansTheStoredFolder) {
    WriteSettings("Preview.TempFolder=/tmp/stored\n");
    Open();
    form->sDirectoryEdit1->Text = "/tmp/typed";
    form->sButton4->Click();
    ASSERT_EQ(cleaned.size(), 1u);
    EXPECT_EQ(cleaned[0], "/tmp/stored");
}

}  // namespace
