// The About box: a fixed dialog, never translated.
#pragma once

#include "platform/vcl/vcl.h"

class TForm2 : public TForm {
public:
    explicit TForm2(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm2"; }

    TsLabel *sLabel1, *sLabel2, *sLabel3, *sLabel4;
    TsButton* sButton1;

    void sButton1Click(TObject* Sender);
};
