// The editor's About box.
#pragma once

#include "platform/vcl/vcl.h"

// The maker's site, shown by the link label and opened by a click on it.
inline constexpr const char* kMakerWebAddress = "https://www.karvo-recovery.example/";

class TForm10 : public TForm {
public:
    explicit TForm10(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm10"; }

    TImage* Image1;
    TsLabel* sLabel1;
    TsLabel* sLabel7;
    TsLabel* sLabel3;
    TsLabel* sLabel4;
    TsLabel* sLabel2;
    TsWebLabel* sLabel5;
    TsLabel* sLabel6;
    TsBevel* sBevel1;
    TsButton* sButton1;

    void sButton1Click(TObject* Sender);
    void sLabel5Click(TObject* Sender);

private:
    void BuildLayout();
};

extern TForm10* Form10;
