/*
 * Builds the About box in code. The constructor places four fixed labels and one button on a
 * dialog centred over the main form, and clicking the button closes it. MakeLabel gives each label
 * its name, bounds, parent and caption in one call. The title and the version line then get their
 * own fonts, and the notice label wraps inside a fixed box.
 */
#include "app/dialogs/about_form.h"

namespace {

// The form owns the label and frees it with itself; setting Parent is what puts the label on the
// form.
TsLabel* MakeLabel(TForm* form, const char* name, const char* caption, int left, int top, int width,
                   int height) {
    auto* label = new TsLabel(form);
    label->Name = name;
    label->SetBounds(left, top, width, height);
    label->Parent = form;
    label->Caption = caption;
    return label;
}

}  // namespace

TForm2::TForm2(TComponent* AOwner) : TForm(AOwner) {
    Name = "Form2";
    Caption = "About ...";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biSystemMenu};
    Position = poMainFormCenter;
    SetBounds(0, 0, 366, 273);
    Color = cl3DLight;

    sLabel1 = MakeLabel(this, "sLabel1", "Karvo Recovery 4", 20, 16, 326, 36);
    sLabel1->ParentFont = false;
    sLabel1->Font->Name = "Georgia";
    sLabel1->Font->Height = -27;
    sLabel2 =
        MakeLabel(this, "sLabel2", "Recovers deleted files and lost partitions.", 20, 60, 326, 16);
    sLabel3 = MakeLabel(this, "sLabel3",
                        "Copyright \u00a9 Karvo Software. All rights reserved.\r\n"
                        "This program is protected by copyright law and international\r\n"
                        "treaties. Unauthorized reproduction or distribution of it,\r\n"
                        "or of any part of it, is prohibited.",
                        20, 96, 326, 60);
    sLabel3->WordWrap = true;
    // With AutoSize off the label keeps its 60-pixel height, so the four notice lines wrap inside
    // the given box instead of resizing it.
    sLabel3->AutoSize = false;
    sLabel3->ParentFont = false;
    sLabel3->Font->Height = -9;
    sLabel4 = MakeLabel(this, "sLabel4", "Version 4.0", 20, 176, 200, 14);
    sLabel4->ParentFont = false;
    sLabel4->Font->Name = "Tahoma";
    sLabel4->Font->Height = -9;

    sButton1 = new TsButton(this);
    sButton1->Name = "sButton1";
    sButton1->SetBounds(270, 232, 80, 25);
    sButton1->Parent = this;
    sButton1->Caption = "OK";
    sButton1->Default = true;
    // Being both Default and Cancel, the button answers Enter and Escape alike, and each closes
    // the box.
    sButton1->Cancel = true;
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
}

void TForm2::sButton1Click(TObject* Sender) { Close(); }
