/*
 * Builds the About dialog in code: a drawn disk icon, text labels, a link label and an OK button,
 * all at fixed pixel positions. The constructor lays out the controls before binding clicks,
 * because the handlers attach to controls that BuildLayout creates. OK closes the box, and a click
 * on the link label opens the maker's address through the shell.
 */
#include "editor/about_form.h"

#include "platform/win32/win32.h"

TForm10* Form10 = nullptr;

namespace {

TsLabel* MakeLabel(TForm* form, const char* name, const char* caption, int left, int top,
                   int width) {
    auto* label = Place<TsLabel>(form, name, left, top, width, 13);
    label->Caption = caption;
    return label;
}

// The application icon: a disk platter in the program's blue.
void DrawIcon(TBitmap* picture) {
    constexpr int kSize = 32;
    // The loop writes 4 bytes per pixel into each scan line, so the bitmap must use a 32-bit pixel
    // format.
    picture->SetSize(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        uint8_t* row = picture->ScanLine(y);
        for (int x = 0; x < kSize; ++x) {
            // Doubled coordinates put the centre between pixels 15 and 16: x = 0 gives dx = -31
            // and x = 31 gives 31, so the disc is symmetric.
            const int dx = 2 * x - kSize + 1, dy = 2 * y - kSize + 1;
            const int r2 = dx * dx + dy * dy;
            // In doubled units the disc's radius is 30, which is 15 pixels; the hub's test r2 <=
            // 64 gives a radius of 8, which is 4 pixels.
            const bool disc = r2 <= (kSize - 2) * (kSize - 2);
            const bool hub = r2 <= 64;
            uint8_t* px = row + 4 * x;
            px[0] = disc ? (hub ? 0xF0 : 0xB0) : 0;
            px[1] = disc ? (hub ? 0xF0 : 0x50) : 0;
            px[2] = disc ? (hub ? 0xF0 : 0x10) : 0;
            // Outside the disc all four bytes are 0, which leaves the corners empty.
            px[3] = disc ? 0xFF : 0;
        }
    }
}

}  // namespace

TForm10::TForm10(TComponent* AOwner) : TForm(AOwner) {
    BuildLayout();
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    sLabel5->OnClick = [this](TObject* s) { sLabel5Click(s); };
}

void TForm10::BuildLayout() {
    Name = "Form10";
    Caption = "About ...";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biSystemMenu};
    Position = poMainFormCenter;
    SetBounds(0, 0, 358, 243);
    ParentFont = false;
    Font->Name = "Tahoma";
    Font->Height = -11;

    Image1 = Place<TImage>(this, "Image1", 16, 16, 32, 32);
    DrawIcon(Image1->Picture->Bitmap);
    sLabel1 = MakeLabel(this, "sLabel1", "Karvo Recovery\u00ae", 64, 16, 200);
    sLabel7 = MakeLabel(this, "sLabel7", "Low-level Scan Configuration Manager", 64, 34, 280);
    sLabel7->ParentFont = false;
    sLabel7->Font->Style = TFontStyles{fsBold};
    sLabel3 = MakeLabel(this, "sLabel3", "Version 4.0", 64, 52, 200);
    sLabel4 = Place<TsLabel>(this, "sLabel4", 16, 80, 326, 40);
    sLabel4->Caption =
        "This program maintains the format database of Karvo Recovery. Change it with care: the "
        "scans "
        "find only what the database describes.";
    sLabel4->WordWrap = true;
    // With AutoSize off, the text wraps inside the fixed 326 by 40 box.
    sLabel4->AutoSize = false;
    sLabel2 = MakeLabel(this, "sLabel2", "Copyright \u00a9 Karvo Software. All rights reserved.",
                        16, 126, 326);
    sLabel5 = Place<TsWebLabel>(this, "sLabel5", 16, 146, 326, 13);
    sLabel5->Caption = kMakerWebAddress;
    sLabel5->URL = kMakerWebAddress;
    sLabel5->ParentFont = false;
    sLabel5->Font->Color = clNavy;
    sLabel5->Font->Style = TFontStyles{fsUnderline};
    sLabel6 = MakeLabel(this, "sLabel6", "Powered by ZRN", 16, 166, 200);
    sBevel1 = Place<TsBevel>(this, "sBevel1", 16, 190, 326, 2);
    sButton1 = Place<TsButton>(this, "sButton1", 267, 202, 75, 25);
    sButton1->Caption = "OK";
    sButton1->Default = true;
    // With both Default and Cancel set, Enter and Esc each press OK, and its ModalResult ends a
    // modal showing.
    sButton1->Cancel = true;
    sButton1->ModalResult = mrOk;
}

void TForm10::sButton1Click(TObject*) { Close(); }

void TForm10::sLabel5Click(TObject*) {
    ShellExecuteA(Handle, "open", kMakerWebAddress, nullptr, nullptr, SW_SHOWNORMAL);
}
