// The Options dialog's controls as its form lays them out.
#include "app/dialogs/options_form.h"

namespace {

// Creates a label of the fixed height 13 through Place, which names it and gives it its owner,
// parent and bounds; the caption is the form's built-in text, which a language file may later
// replace.
TsLabel* MakeLabel(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
                   int left, int top, int width) {
    auto* label = Place<TsLabel>(owner, parent, name, left, top, width, 13);
    label->Caption = caption;
    return label;
}

// Works like MakeLabel for a check box, with the height 17 so that the box and its text fit.
TsCheckBox* MakeCheck(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
                      int left, int top, int width) {
    auto* box = Place<TsCheckBox>(owner, parent, name, left, top, width, 17);
    box->Caption = caption;
    return box;
}

// Attaching the page to the page control adds it after the pages made before it, so the order of
// the MakePage calls fixes the page indexes that FormShow and Refuse use: 0 General, 1 NTFS, 2
// Preview, 3 Generic Scan.
TsTabSheet* MakePage(TComponent* owner, TsPageControl* pages, const char* name,
                     const char* caption) {
    auto* page = new TsTabSheet(owner);
    page->Name = name;
    page->Caption = caption;
    page->PageControl = pages;
    return page;
}

}  // namespace

// The layout must come first, because BindEvents dereferences the controls that BuildLayout
// creates.
TForm5::TForm5(TComponent* AOwner) : TForm(AOwner) {
    BuildLayout();
    BindEvents();
}

void TForm5::BuildLayout() {
    Name = "Form5";
    Caption = "Options";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biSystemMenu};
    Position = poMainFormCenter;
    // A negative font height gives the character height in pixels rather than the cell height.
    SetBounds(0, 0, 474, 370);
    ParentFont = false;
    Font->Name = "Verdana";
    Font->Height = -11;

    sButton1 = Place<TsButton>(this, this, "sButton1", 306, 334, 75, 25);
    sButton1->Caption = "OK";
    // Default and Cancel make Enter press OK and Escape press Cancel.
    sButton1->Default = true;
    sButton2 = Place<TsButton>(this, this, "sButton2", 390, 334, 75, 25);
    sButton2->Caption = "Cancel";
    sButton2->Cancel = true;
    // This box sits on the form below the pages, beside the buttons, so it is visible whichever
    // page is active.
    sCheckBox5 = MakeCheck(this, this, "sCheckBox5", "Use new multithreaded engine", 10, 338, 260);

    sPageControl1 = Place<TsPageControl>(this, this, "sPageControl1", 8, 8, 458, 316);
    // The pages must exist before the Build…Page calls, which place their controls on sTabSheet1
    // to sTabSheet4.
    sTabSheet1 = MakePage(this, sPageControl1, "sTabSheet1", "General");
    sTabSheet2 = MakePage(this, sPageControl1, "sTabSheet2", "NTFS");
    sTabSheet3 = MakePage(this, sPageControl1, "sTabSheet3", "Preview");
    sTabSheet4 = MakePage(this, sPageControl1, "sTabSheet4", "Generic Scan");
    BuildGeneralPage();
    BuildNtfsPage();
    BuildPreviewPage();
    BuildScanPage();
}

void TForm5::BuildGeneralPage() {
    TWinControl* page = sTabSheet1;
    sCheckBox1 =
        MakeCheck(this, page, "sCheckBox1", "Prompt for start cluster/sector", 12, 12, 420);
    // Shown disabled; neither LoadSettingsToControls nor SaveSettings reads or writes sCheckBox1
    // or sCheckBox3.
    sCheckBox1->Enabled = false;
    sCheckBox3 =
        MakeCheck(this, page, "sCheckBox3",
                  "Automatically load damaged logical drive as physical partition", 12, 36, 420);
    sCheckBox3->Enabled = false;
    sLabel1 = MakeLabel(this, page, "sLabel1", "IO Buffer Size (sectors) :", 12, 66, 200);
    sEdit1 = Place<TsEdit>(this, page, "sEdit1", 220, 62, 80, 21);
    sCheckBox4 = MakeCheck(this, page, "sCheckBox4", "Disable sort (debug)", 12, 92, 300);
    // Hidden, yet still loaded from and saved to K::UIDisableSort.
    sCheckBox4->Visible = false;
    sLabel9 = MakeLabel(this, page, "sLabel9", "Language:", 12, 118, 200);
    sListBox1 = Place<TsListBox>(this, page, "sListBox1", 12, 136, 430, 140);
    // The language list is built at run time, never translated.
    sListBox1->Tag = 10;
}

void TForm5::BuildNtfsPage() {
    TWinControl* page = sTabSheet2;
    sCheckBox2 = MakeCheck(this, page, "sCheckBox2", "Search for deleted files only", 12, 12, 420);
    sLabel2 = MakeLabel(this, page, "sLabel2", "Cache size (file records) :", 12, 44, 200);
    // The cache size is shown disabled, yet ValidateSettings still requires 1 to 1024 in sEdit2
    // and SaveSettings writes it.
    sLabel2->Enabled = false;
    sEdit2 = Place<TsEdit>(this, page, "sEdit2", 220, 40, 80, 21);
    sEdit2->Enabled = false;
}

void TForm5::BuildPreviewPage() {
    TWinControl* page = sTabSheet3;
    sCheckBox6 = MakeCheck(this, page, "sCheckBox6", "Enable preview", 12, 12, 420);
    sLabel3 = MakeLabel(this, page, "sLabel3", "Max file size to preview:", 12, 44, 200);
    sEdit3 = Place<TsEdit>(this, page, "sEdit3", 220, 40, 80, 21);
    sLabel4 = MakeLabel(this, page, "sLabel4", "Mb", 308, 44, 40);
    sLabel8 = MakeLabel(this, page, "sLabel8", "Temp folder for external preview:", 12, 76, 300);
    sDirectoryEdit1 = Place<TsDirectoryEdit>(this, page, "sDirectoryEdit1", 12, 94, 430, 21);
    // Caps the folder text the user can type at 255 characters.
    sDirectoryEdit1->MaxLength = 255;
    sButton4 = Place<TsButton>(this, page, "sButton4", 12, 126, 100, 25);
    sButton4->Caption = "Clear Temp";
}

void TForm5::BuildScanPage() {
    TWinControl* page = sTabSheet4;
    sLabel5 = MakeLabel(this, page, "sLabel5", "Default file size:", 12, 16, 140);
    sEdit4 = Place<TsEdit>(this, page, "sEdit4", 160, 12, 80, 21);
    sLabel7 = MakeLabel(this, page, "sLabel7", "Mb", 248, 16, 40);
    sLabel11 = MakeLabel(this, page, "sLabel11", "Start scan from", 12, 46, 140);
    sEdit5 = Place<TsEdit>(this, page, "sEdit5", 160, 42, 80, 21);
    sComboBox1 = Place<TsComboBox>(this, page, "sComboBox1", 248, 42, 150, 21);
    sComboBox1->Style = csDropDownList;
    // The item order must match kStartFromPercent (0) and kStartFromSector (1), which
    // LoadSettingsToControls and SaveSettings use as indexes.
    sComboBox1->Items->Add("% of drive size");
    sComboBox1->Items->Add("sector");
    sComboBox1->ItemIndex = kStartFromPercent;
    sCheckBox7 = MakeCheck(this, page, "sCheckBox7", "Skip over bad sectors", 12, 72, 300);
    sLabel6 = MakeLabel(this, page, "sLabel6", "Available formats:", 12, 100, 200);
    sListView1 = Place<TsListView>(this, page, "sListView1", 12, 118, 430, 160);
    // ShowFormats switches to small icons while it fills the list and back to this style
    // afterwards; ReadOnly keeps the format names from being edited in place.
    sListView1->ViewStyle = vsList;
    sListView1->ReadOnly = true;
}

void TForm5::BindEvents() {
    // Each handler is a lambda capturing the form, so each event calls its member function
    // directly; sCheckBox2Click does nothing.
    OnShow = [this](TObject* s) { FormShow(s); };
    OnDblClick = [this](TObject* s) { FormDblClick(s); };
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    sButton2->OnClick = [this](TObject* s) { sButton2Click(s); };
    sButton4->OnClick = [this](TObject* s) { sButton4Click(s); };
    sCheckBox2->OnClick = [this](TObject* s) { sCheckBox2Click(s); };
    sListBox1->OnDblClick = [this](TObject* s) { sListBox1DblClick(s); };
}
