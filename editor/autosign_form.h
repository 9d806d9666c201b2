// The "Signature Detection" dialog: the user lists sample files of one
// format, the finder proposes common signatures or size rules, and Insert
// hands the chosen one to the editor window.
#pragma once

#include <cstdint>

#include "core/tavro/files/tini.h"
#include "core/tavro/memory/theap.h"
#include "editor/sign_finder.h"
#include "platform/vcl/vcl.h"

// The finder's settings: section "SF" of a "Settings.ini" named without a
// folder, so the profile functions find it in the Windows directory.
inline constexpr const char* kAutosignIniName = "Settings.ini";
inline constexpr const char* kAutosignSection = "SF";
inline constexpr uint32_t kNoResult = 0xFFFFFFFFu;
// The hexadecimal text of a proposed signature shows at most this many bytes.
inline constexpr uint32_t kMaxRowBytes = 20;

extern TAVRO::FindInFiles::TSignFinder SignFinder;
extern TIni AutosignSettings;
extern TAVRO::System::Memory::THeap RowBuffer;

// A box owned by `owner` with an empty caption, the information icon and OK.
void MessageBoxOwned(const char* text, TWinControl* owner);

// The two finder callbacks: each adds a row to the dialog's result list.
bool AddSignatureRow(const uint8_t* bytes, uint32_t length, uint32_t start);
bool AddShaderRow(uint32_t ignored, int32_t d, uint32_t offset);
// The "ASCII" cell of a signature row: the text of BytesToAsciiText, one
// byte one character, shown in the Western Windows page that the bytes of a
// signature are read in (0xFF is "ÿ", 0x89 "‰"); bytes without a picture of
// their own (control codes, the page's unused places) show as '.'.
AnsiString AsciiCellText(const TAVRO::System::Strings::TStr& text);
// The size script of a size field: "[offset,D]" and the constant.
AnsiString ShaderRowCaption(int32_t d, uint32_t offset);

class TForm18 : public TForm {
public:
    explicit TForm18(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm18"; }

    TLabel* Label1;
    TListBox* ListBox1;
    TButton *Button1, *Button2;
    TProgressBar* ProgressBar1;
    TButton* Button6;
    TLabel* Label2;
    TListView* ListView1;
    TButton *Button3, *Button4, *Button5;
    TOpenDialog* odi;
    TsSkinProvider* sSkinProvider1;

    AnsiString ResultText;
    uint32_t ResultOffset = kNoResult;
    uint8_t SignatureMode = 1;
    AnsiString ResultShader;

    void FormShow(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void ListView1Edited(TObject* Sender, TListItem* Item, AnsiString& S);

private:
    void BuildLayout();
    void BindEvents();
    // Reads every sample's zone into the finder; false (and the finder
    // released) when a sample cannot be used.
    bool ReadSamples(uint32_t zoneSize);
    void Detect();
};

extern TForm18* Form18;
