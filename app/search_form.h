// The Search dialog: the criteria of a search (a mask list and a size
// limit) and the history of the masks typed.
#pragma once

#include <cstdint>

#include "app/dialogs/edits.h"
#include "platform/vcl/vcl.h"

struct VZ_SearchParams;

class TForm4 : public TForm {
public:
    explicit TForm4(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm4"; }

    TsCheckBox* sCheckBox4;
    TsComboBox* sComboBox1;
    TsCheckBox* sCheckBox5;
    TsComboBox* sComboBox2;
    TsSpinEdit* sSpinEdit1;
    TsButton *sButton1, *sButton2;

    // 2 from the moment the dialog opens, 1 once Find was pressed.
    uint32_t DialogResult = 2;
    // Where Find and Close put the criteria (the main window's).
    VZ_SearchParams* Params = nullptr;

    void FormShow(TObject* Sender);
    void sCheckBox4Click(TObject* Sender);
    void sCheckBox5Click(TObject* Sender);
    void sButton1Click(TObject* Sender);
    void sButton2Click(TObject* Sender);
    // Bound to no component; does nothing.
    void sCheckBox1Click(TObject* Sender) {}

private:
    void UpdateFindButton();
};
