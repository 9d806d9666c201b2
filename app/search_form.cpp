/*
 * Builds the Search dialog in code, resets it to default criteria each time it opens and loads the
 * remembered masks into the mask box. Find writes the criteria into the caller's Params, adds the
 * typed mask to the history and saves it, then closes. Close clears both criteria flags.
 * DialogResult tells the caller which button ended the dialog, and the Find button is enabled only
 * while at least one of the two check boxes is ticked.
 */
#include "app/search_form.h"

#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/search_history.h"
#include "platform/win32/win32.h"

namespace {

std::string HistoryPath() { return ProgramFolder() + kSearchHistoryFile; }

// Copies the combo box lines in their shown order, which is the order the history file keeps
// (oldest first).
std::vector<std::string> ListOf(TStrings* items) {
    std::vector<std::string> lines;
    for (int i = 0; i < items->Count; ++i) lines.push_back(items->Strings[i].str());
    return lines;
}

// The error code is taken first, before building the text and showing the box, since those later
// calls may overwrite it.
void ShowFileError(const std::string& call) {
    const DWORD code = GetLastError();
    MessageBoxA(nullptr,
                (call + " failed: " + HistoryPath() + " (" + std::to_string(code) + ")").c_str(),
                "Search", MB_ICONERROR);
}

}  // namespace

TForm4::TForm4(TComponent* AOwner) : TForm(AOwner) {
    Name = "Form4";
    Caption = "Search";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biSystemMenu};
    Position = poMainFormCenter;
    Width = 310;
    Height = 172;

    sCheckBox4 = Place<TsCheckBox>(this, "sCheckBox4", 12, 12, 280, 20);
    sCheckBox4->Caption = "File name or mask";
    sComboBox1 = Place<TsComboBox>(this, "sComboBox1", 12, 36, 286, 21);
    sComboBox1->Style = csDropDown;
    // Its lines are the user's own masks: the form translation leaves them alone.
    sComboBox1->Tag = 10;
    sCheckBox5 = Place<TsCheckBox>(this, "sCheckBox5", 12, 68, 280, 20);
    sCheckBox5->Caption = "Size (Mb)";
    sComboBox2 = Place<TsComboBox>(this, "sComboBox2", 12, 92, 150, 21);
    sComboBox2->Style = csDropDownList;
    sComboBox2->Items->Add("not less than");
    sComboBox2->Items->Add("more than");
    sSpinEdit1 = Place<TsSpinEdit>(this, "sSpinEdit1", 172, 92, 126, 21);
    sSpinEdit1->MinValue = 0;
    sSpinEdit1->MaxValue = 0;
    sButton1 = Place<TsButton>(this, "sButton1", 142, 136, 75, 25);
    sButton1->Caption = "Find";
    sButton1->Default = true;
    sButton2 = Place<TsButton>(this, "sButton2", 223, 136, 75, 25);
    sButton2->Caption = "Close";
    sButton2->Cancel = true;

    OnShow = [this](TObject* s) { FormShow(s); };
    sCheckBox4->OnClick = [this](TObject* s) { sCheckBox4Click(s); };
    sCheckBox5->OnClick = [this](TObject* s) { sCheckBox5Click(s); };
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    sButton2->OnClick = [this](TObject* s) { sButton2Click(s); };
}

// Every opening brings back the defaults ("*", "not less than", 10 Mb, size off), so earlier
// choices are not kept between searches. DialogResult starts at 2, so a dialog closed other than
// by Find counts as not confirmed.
void TForm4::FormShow(TObject* Sender) {
    DialogResult = 2;
    sComboBox1->Text = "*";
    sComboBox2->ItemIndex = 0;
    sSpinEdit1->Text = "10";
    sCheckBox4->Checked = true;
    sComboBox1->Enabled = true;
    sCheckBox5->Checked = false;
    sComboBox2->Enabled = false;
    sSpinEdit1->Enabled = false;
    UpdateFindButton();
    // The file is named by its full path in the program folder rather than by
    // making that folder the process's current one.
    std::vector<std::string> masks;
    // Only a loaded list replaces the lines. A missing or damaged file keeps whatever lines the
    // box already holds, and an unreadable one shows an error but the dialog still opens.
    switch (LoadSearchHistory(HistoryPath(), masks)) {
        case HistoryRead::Loaded:
            sComboBox1->Items->Clear();
            for (const std::string& mask : masks) sComboBox1->Items->Add(mask.c_str());
            // Clearing the items can disturb the shown text, so the default mask is set again
            // afterwards.
            sComboBox1->Text = "*";
            break;
        case HistoryRead::Unreadable:
            ShowFileError("Reading the search history");
            break;
        case HistoryRead::Missing:
        case HistoryRead::Damaged:  // replaced by the next mask added
            break;
    }
}

void TForm4::UpdateFindButton() { sButton1->Enabled = sCheckBox4->Checked || sCheckBox5->Checked; }

void TForm4::sCheckBox4Click(TObject* Sender) {
    sComboBox1->Enabled = sCheckBox4->Checked;
    UpdateFindButton();
}

void TForm4::sCheckBox5Click(TObject* Sender) {
    sComboBox2->Enabled = sCheckBox5->Checked;
    sSpinEdit1->Enabled = sCheckBox5->Checked;
    UpdateFindButton();
}

// ItemIndex is stored as it is, so the order of the two size choices sets Comparison: 0 is "not
// less than", 1 is "more than". A negative spin value becomes a limit of 0.
void TForm4::sButton1Click(TObject* Sender) {
    DialogResult = 1;
    if (Params) {
        Params->MaskEnabled = sCheckBox4->Checked ? 1 : 0;
        Params->Mask = sComboBox1->Text;
        Params->SizeEnabled = sCheckBox5->Checked ? 1 : 0;
        Params->Comparison = static_cast<uint32_t>(sComboBox2->ItemIndex);
        const int limit = sSpinEdit1->GetValue();
        Params->SizeLimitMb = limit < 0 ? 0u : static_cast<uint32_t>(limit);
    }
    // The history is rebuilt from the box's own lines. Refilling the box drops the typed text, so
    // it is saved first and put back afterwards. If the file cannot be written, the error is shown
    // and the dialog stays open, with Params and DialogResult already set.
    std::vector<std::string> masks = ListOf(sComboBox1->Items);
    if (AddToSearchHistory(masks, AnsiString(sComboBox1->Text).str())) {
        const AnsiString typed = sComboBox1->Text;
        sComboBox1->Items->Clear();
        for (const std::string& mask : masks) sComboBox1->Items->Add(mask.c_str());
        sComboBox1->Text = typed;
        if (!SaveSearchHistory(HistoryPath(), masks)) {
            ShowFileError("Writing the search history");
            return;
        }
    }
    Close();
}

// Both flags are cleared so that the criteria left in Params match nothing.
void TForm4::sButton2Click(TObject* Sender) {
    DialogResult = 2;
    if (Params) {
        Params->MaskEnabled = 0;
        Params->SizeEnabled = 0;
    }
    Close();
}
