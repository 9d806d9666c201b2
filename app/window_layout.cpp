// The sizes the main window gives its panels and preview controls when it,
// the lower splitter or the page control is resized.
#include <algorithm>

#include "app/main_form.h"

namespace {
int AtLeastZero(int value) { return std::max(0, value); }
}  // namespace

void TForm1::FormResize(TObject* Sender) {
    sPanel6->Width = AtLeastZero(Width / 3 - 90);
    sPanel8->Height = AtLeastZero(Height - 300);
    LayoutStatusBarControls();
    Invalidate();
    LayoutPreview();
}

void TForm1::LayoutPreview() {
    // The file's name in the strip the text leaves free at the bottom. A
    // file shown though not whole has the recovery's words beside its name,
    // which may take more lines than the strip holds: they all show, and
    // the text gives up the room they take.
    const int width = AtLeastZero(sTabSheet2->Width - 30);
    constexpr int kStrip = 18;
    const int caption = std::max(kStrip, sLabel2->TextExtent(sLabel2->Caption, width).cy);
    const int taken = std::min(caption - kStrip, AtLeastZero(sTabSheet2->Height - 48));
    if (sRichEdit1->Visible)
        sRichEdit1->SetBounds(sTabSheet2->Left + 10, sTabSheet2->Top + 10, width,
                              AtLeastZero(sTabSheet2->Height - 48 - taken));
    sLabel2->SetBounds(sTabSheet2->Left + 10,
                       AtLeastZero(sTabSheet2->Top + sTabSheet2->Height - 32 - taken), width,
                       kStrip + taken);
    if (sRichEdit2->Visible) {
        sRichEdit2->Left = sTabSheet3->Left + 498;
        sRichEdit2->Width = AtLeastZero(sPanel3->Width - 500);
    }
}

void TForm1::LayoutSearchResults() {
    const int height = sPageControl1->Height;
    sLabel1->Top = height - 71;
    sProgressBar1->Top = height - 50;
    Image1->Height = AtLeastZero(height - 36);
    Image1->Width = AtLeastZero(Width - 224);
}
