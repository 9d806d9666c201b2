// The Options dialog: the settings a user may tune, the languages and the
// formats of the format database. Every showing reloads the controls from
// "Settings.ini", so Cancel discards what was changed in them.
#pragma once

#include <functional>
#include <string>

#include "app/dialogs/edits.h"
#include "platform/vcl/vcl.h"

class VZ_SourceCache;

// What the dialog needs of the main window; it is set once the main window
// and the dialog both exist. Any part may be missing.
struct OptionsHost {
    TMenuItem* PreviewMenuItem = nullptr;  // "Enable Preview" of the View menu
    TLabel* PreviewFileLabel = nullptr;    // the file name on the preview page
    TLabel* SearchHeaderLabel = nullptr;   // the header of the search results page
    VZ_SourceCache* SourceCache = nullptr;
    TCustomImageList* Images = nullptr;  // the drive tree's image list
    std::function<void(const AnsiString&)> LogError;
    // Removes what the program extracted into the preview folder, and the
    // folder when it is then empty (the rule the start-up uses).
    std::function<void(const AnsiString& folder)> CleanPreviewFolder;
    // The folder the Open commands extract into, as the program resolves
    // `Preview.TempFolder`.
    std::function<std::string()> PreviewFolder;
};

class TForm5 : public TForm {
public:
    explicit TForm5(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm5"; }

    TsButton *sButton1, *sButton2, *sButton4;
    TsCheckBox* sCheckBox5;
    TsPageControl* sPageControl1;
    TsTabSheet *sTabSheet1, *sTabSheet2, *sTabSheet3, *sTabSheet4;
    TsCheckBox *sCheckBox1, *sCheckBox3, *sCheckBox4;
    TsLabel* sLabel1;
    TsEdit* sEdit1;
    TsLabel* sLabel9;
    TsListBox* sListBox1;
    TsCheckBox* sCheckBox2;
    TsLabel* sLabel2;
    TsEdit* sEdit2;
    TsCheckBox* sCheckBox6;
    TsLabel *sLabel3, *sLabel4;
    TsEdit* sEdit3;
    TsLabel* sLabel8;
    TsDirectoryEdit* sDirectoryEdit1;
    TsLabel *sLabel5, *sLabel7;
    TsEdit* sEdit4;
    TsLabel* sLabel11;
    TsEdit* sEdit5;
    TsComboBox* sComboBox1;
    TsCheckBox* sCheckBox7;
    TsLabel* sLabel6;
    TsListView* sListView1;

    OptionsHost Host;

    void FormShow(TObject* Sender);
    void LoadSettingsToControls();
    void ShowFormats();
    void sButton1Click(TObject* Sender);
    void sButton2Click(TObject* Sender);
    // Raises EConvertError for an entry that is not a whole number.
    bool ValidateSettings();
    bool ValidateNumberEdit(TCustomEdit* edit, int maximum);
    void SaveSettings();
    void sButton4Click(TObject* Sender);
    void sCheckBox2Click(TObject* Sender) {}
    void sListBox1DblClick(TObject* Sender);
    void FormDblClick(TObject* Sender);

private:
    void BuildLayout();
    void BuildGeneralPage();
    void BuildNtfsPage();
    void BuildPreviewPage();
    void BuildScanPage();
    void BindEvents();
    // Brings the page to the front, focuses the control and tells the user.
    bool Refuse(int page, TCustomEdit* edit, const char* text);
};

// The options of the start-from setting's list.
inline constexpr int kStartFromPercent = 0;
inline constexpr int kStartFromSector = 1;
