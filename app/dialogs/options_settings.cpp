// The Options dialog's work: settings into the controls and back, the checks
// before saving, the format list, and the developer's editor shortcuts.
#include <string>

#include "app/dialogs/language_watcher.h"
#include "app/dialogs/options_form.h"
#include "app/preview/pane_caption.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "platform/win32/win32.h"
#include "scan/formatdb/format_db.h"

namespace K = Settings::Keys;

namespace {

// The title of the message boxes that Refuse shows.
constexpr const char* kBoxCaption = "Karvo Recovery";
// A blank page in the drive tree's image list, for a format without an icon.
constexpr int kNoIconImage = 38;

// True for any existing path, file or folder alike; only a failed attribute lookup counts as
// absent.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Reloading on every showing is what discards the edits made before a Cancel; the dialog always
// opens on the General page.
void TForm5::FormShow(TObject* Sender) {
    LoadSettingsToControls();
    sPageControl1->ActivePageIndex = 0;
}

void TForm5::LoadSettingsToControls() {
    // 512 is both the default buffer size and the highest value ValidateSettings accepts.
    sEdit1->Text = IntToStr(Settings::ReadInt(K::CoreIOBufferSizeClusters, 512));
    // Where nothing is stored the controls show what the program does then,
    // so that OK without a change changes nothing.
    sCheckBox2->Checked = Settings::ReadBool(K::CoreNTFSShowOnlyDeletedFiles, false);
    sEdit2->Text = IntToStr(Settings::ReadInt(K::CoreNTFSCacheSizeRecords, 16));
    sCheckBox4->Checked = Settings::ReadBool(K::UIDisableSort, false);
    sCheckBox6->Checked = Settings::ReadBool(K::PreviewEnable, true);
    sEdit3->Text = IntToStr(Settings::ReadInt(K::PreviewMaxFileSizeMb, 20));
    // The folder the Open commands really use, not the stored text: the
    // Windows default names no folder here.
    sDirectoryEdit1->Text =
        Host.PreviewFolder ? AnsiString(Host.PreviewFolder())
                           : AnsiString(Settings::ReadString(K::PreviewTempFolder, "C:\\Temp"));
    sEdit4->Text = IntToStr(Settings::ReadInt(K::CoreGenericScanMaxFileSizeMb, 2));
    // The start point is stored as text: a leading 'C' marks a sector number, and anything else is
    // a percentage of the drive. For example, "C2048" selects "sector" and shows 2048, while "25"
    // selects "% of drive size" and shows 25; SaveSettings writes the same form back.
    const std::string startFrom = Settings::ReadString(K::CoreGenericScanStartFrom, "0");
    if (!startFrom.empty() && startFrom[0] == 'C') {
        sComboBox1->ItemIndex = kStartFromSector;
        sEdit5->Text = AnsiString(startFrom.substr(1));
    } else {
        sComboBox1->ItemIndex = kStartFromPercent;
        sEdit5->Text = AnsiString(startFrom);
    }
    sCheckBox7->Checked = Settings::ReadBool(K::CoreGenericScanSkipOverBadSectors, false);
    sCheckBox5->Checked = Settings::ReadBool(K::CoreGenericScanUseNewMultithreadedEngine, true);
    // The format list is rebuilt on every showing as well.
    ShowFormats();
}

void TForm5::ShowFormats() {
    sListView1->SmallImages = Host.Images;
    const std::string folder = win32::ProgramFolder();
    // Makes the program folder the current directory before the database is looked for there.
    SetCurrentDirectoryA(folder.c_str());
    if (!FormatDatabaseExists(folder)) {
        if (Host.LogError)
            Host.LogError("TForm5::ShowFormats => Formats not found. Please reinstall application");
        return;
    }
    TFormatStore store;
    std::string why;
    const FormatDbStatus status = LoadFormatDatabase(folder, store, &why);
    // The list is filled in small-icon style and set back to list style at the end, both on
    // success and when the database is damaged.
    sListView1->ViewStyle = vsSmallIcon;
    sListView1->Items->Clear();
    if (status != FormatDbStatus::Loaded) {
        // A damaged database is refused as a whole: nothing of it is listed.
        if (Host.LogError) Host.LogError(AnsiString("TForm5::ShowFormats => " + why));
    } else {
        // The loop is also bounded by kFormatSlots, so a stored count larger than the record array
        // stops at the last slot.
        for (uint32_t i = 0; i < store.Count && i < kFormatSlots; ++i) {
            const FormatRecord& record = store.Records[i];
            TListItem* item = sListView1->Items->Add();
            item->Caption = store.Text(record.Name);
            const int icon =
                Host.Images ? ResolveFileTypeIcon(Host.Images, store.Text(record.Extension), false)
                            : -1;
            // The icon is -1 both when there is no image list and when no icon is found for the
            // extension; in either case the blank page is shown.
            item->ImageIndex = icon == -1 ? kNoIconImage : icon;
        }
    }
    sListView1->ViewStyle = vsList;
}

void TForm5::sButton1Click(TObject* Sender) {
    // A refused entry leaves the dialog open with nothing saved.
    if (!ValidateSettings()) return;
    SaveSettings();
    // A modal showing ends with mrOk; a non-modal one is simply closed.
    if (IsModal())
        ModalResult = mrOk;
    else
        Close();
}

void TForm5::sButton2Click(TObject* Sender) { Close(); }

bool TForm5::ValidateNumberEdit(TCustomEdit* edit, int maximum) {
    // An empty entry is refused, and so is any number outside 1 to maximum: for sEdit1, "0" and
    // "513" both fail while "512" passes.
    const AnsiString text = edit->Text().Trim();
    if (text.IsEmpty()) return false;
    const int value = StrToInt(text);
    return value >= 1 && value <= maximum;
}

bool TForm5::Refuse(int page, TCustomEdit* edit, const char* text) {
    // The page index must match the order in which the pages were created: 0 General, 1 NTFS, 2
    // Preview, 3 Generic Scan.
    sPageControl1->ActivePageIndex = page;
    edit->SetFocus();
    edit->SelectAll();
    MessageBoxA(Handle, text, kBoxCaption, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool TForm5::ValidateSettings() {
    // The entries are checked in order and the first failure stops the check, so later entries are
    // not looked at until it is corrected.
    if (!ValidateNumberEdit(sEdit1, 512))
        return Refuse(0, sEdit1, "Please enter valid I/O buffer size");
    if (!ValidateNumberEdit(sEdit2, 1024))
        return Refuse(1, sEdit2, "Please enter valid mft cache size");
    if (!ValidateNumberEdit(sEdit3, 1024))
        return Refuse(2, sEdit3, "Please enter valid max size for preview");
    if (!ValidateNumberEdit(sEdit4, 1024))
        return Refuse(3, sEdit4, "Please enter valid generic scan default filesize");
    if (sDirectoryEdit1->Text().Trim().IsEmpty())
        return Refuse(2, sDirectoryEdit1, "Please enter valid folder name like c:\\Temp");
    // Only a percentage is range-checked, with 0 allowed; a sector number is saved as typed.
    if (sComboBox1->ItemIndex == kStartFromPercent) {
        const int percent = StrToInt(sEdit5->Text().Trim());
        if (percent < 0 || percent > 98)
            return Refuse(3, sEdit5, "Please enter value from 0 to 98 %");
    }
    return true;
}

void TForm5::SaveSettings() {
    Settings::WriteBool(K::CoreNTFSShowOnlyDeletedFiles, sCheckBox2->Checked);
    Settings::WriteBool(K::UIDisableSort, sCheckBox4->Checked);
    Settings::WriteInt(K::CoreNTFSCacheSizeRecords, StrToInt(sEdit2->Text().Trim()));
    Settings::WriteInt(K::CoreIOBufferSizeClusters, StrToInt(sEdit1->Text().Trim()));
    Settings::WriteInt(K::PreviewMaxFileSizeMb, StrToInt(sEdit3->Text().Trim()));
    Settings::WriteInt(K::CoreGenericScanMaxFileSizeMb, StrToInt(sEdit4->Text().Trim()));
    Settings::WriteString(K::PreviewTempFolder, sDirectoryEdit1->Text());
    Settings::WriteBool(K::PreviewEnable, sCheckBox6->Checked);
    Settings::WriteBool(K::CoreGenericScanUseNewMultithreadedEngine, sCheckBox5->Checked);
    Settings::WriteBool(K::CoreGenericScanSkipOverBadSectors, sCheckBox7->Checked);

    // The View menu item follows the new preview setting; turning preview off also blanks the
    // preview and search header captions.
    const bool preview = sCheckBox6->Checked;
    if (Host.PreviewMenuItem) Host.PreviewMenuItem->Checked = preview;
    if (!preview) {
        SetPaneCaption(Host.PreviewFileLabel, "");
        SetPaneCaption(Host.SearchHeaderLabel, "");
    }

    const AnsiString start = sEdit5->Text;
    // ItemIndex 1 gets the 'C' prefix that LoadSettingsToControls tests for, so sector 2048 is
    // saved as "C2048".
    Settings::WriteString(K::CoreGenericScanStartFrom,
                          sComboBox1->ItemIndex == kStartFromSector ? "C" + start : start);

    // Sources loaded from now on use the new values; loaded ones keep theirs.
    if (Host.SourceCache) {
        // The values are read back from the settings just written rather than taken from the
        // controls.
        Host.SourceCache->CacheSizeRecords = Settings::ReadInt(K::CoreNTFSCacheSizeRecords, 16);
        Host.SourceCache->BufferSizeClusters = Settings::ReadInt(K::CoreIOBufferSizeClusters, 512);
        // The cache keeps this flag as 1 or 0.
        Host.SourceCache->ShowOnlyDeletedFiles =
            Settings::ReadBool(K::CoreNTFSShowOnlyDeletedFiles, false) ? 1 : 0;
    }
}

void TForm5::sButton4Click(TObject* Sender) {
    // The stored folder, not the one in the edit: that is the one the program
    // extracted into.
    const AnsiString folder(Settings::ReadString(K::PreviewTempFolder, "c:\\Temp"));
    // Nothing happens when the main window supplied no cleaner.
    if (Host.CleanPreviewFolder) Host.CleanPreviewFolder(folder);
}

void TForm5::sListBox1DblClick(TObject* Sender) {
    const int index = sListBox1->ItemIndex;
    // With no row selected, ItemIndex is -1, and this check turns it away.
    if (index < 0 || index >= sListBox1->Items->Count) return;
    const std::string language = sListBox1->Items->Strings[index].str();
    // A name that is not a plain file name is refused, so only a file inside the Languages folder
    // is opened.
    if (!IsSafeLanguageName(language)) return;
    win32::OpenInTextEditor(LanguageFileOf(language));
}

void TForm5::FormDblClick(TObject* Sender) {
    const std::string settings = ProgramFile("Settings.ini");
    // The settings file opens only when it exists and the developer rule file lies beside it in
    // the program folder.
    if (!Exists(settings) || !Exists(ProgramFile(kAllowEditSettingsRule))) return;
    win32::OpenInTextEditor(settings);
}
