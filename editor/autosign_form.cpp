/*
 * Runs the signature dialog. The user lists sample files that share one extension, and Detect
 * reads a zone of each file into the shared SignFinder. The finder reports proposals through
 * AddSignatureRow or AddShaderRow, which fill ListView1 through the global Form18. SignatureMode,
 * set by the editor before showing, picks the search and decides how Insert fills ResultText,
 * ResultOffset or ResultShader. Finder settings are read from the ini section each time they are
 * used.
 */
#include "editor/autosign_form.h"

#include <cstring>
#include <string>
#include <string_view>

#include "editor/editor_form.h"
#include "platform/win32/win32.h"
#include "scan/formatdb/hex_text.h"

using TAVRO::System::Strings::TStr;

TAVRO::FindInFiles::TSignFinder SignFinder;
TIni AutosignSettings(TStr(kAutosignIniName), 0, false);
TAVRO::System::Memory::THeap RowBuffer;
TForm18* Form18 = nullptr;

namespace {

// Read afresh every time, so an edit of the ini file counts at once.
TStr Setting(const char* key, const char* fallback) {
    return AutosignSettings.ReadStr(TStr(kAutosignSection), TStr(key), TStr(fallback));
}

AnsiString ToAnsi(const TStr& text) { return AnsiString(text.c_str()); }

void AddColumn(TListView* list, const char* caption, int width) {
    TListColumn* column = list->Columns->Add();
    column->Caption = caption;
    column->Width = width;
}

// Characters of the bytes 0x80 to 0x9F in the Western Windows page; 0 where
// the page has none.
constexpr char16_t kWestern80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one UTF-16 unit as one to three UTF-8 bytes: 0xE9 is below 0x800, so it becomes 0xC3
// (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Walks Length() bytes rather than stopping at a NUL, so a 0 byte inside a signature shows as '.'
// like the other control codes.
AnsiString AsciiCellText(const TStr& text) {
    std::string out;
    for (const char ch : std::string_view(text.c_str(), text.Length())) {
        const auto byte = static_cast<uint8_t>(ch);
        // Bytes 0xA0 to 0xFF keep their value as the code point, since the Western page and
        // Unicode agree there; only 0x80 to 0x9F need the table.
        char16_t c = byte;
        if (byte < 0x20 || byte == 0x7F)
            c = '.';
        else if (byte >= 0x80 && byte < 0xA0)
            c = kWestern80[byte - 0x80] ? kWestern80[byte - 0x80] : u'.';
        AppendUtf8(out, c);
    }
    return AnsiString(out);
}

// A null owner gives a box with no owner window; MB_TASKMODAL keeps the thread's top-level windows
// disabled while the box shows.
void MessageBoxOwned(const char* text, TWinControl* owner) {
    MessageBoxA(owner ? owner->GetHandle() : nullptr, text, "",
                MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

// This is the finder's signature callback. It gets no context, so it reaches the list through the
// global Form18, and it returns true for every row, whether shown or skipped.
bool AddSignatureRow(const uint8_t* bytes, uint32_t length, uint32_t start) {
    const int32_t minimum = Setting("MinSignatureSize", "2").ToInt();
    // Widening both sides to 64 bits keeps a negative minimum negative; compared as uint32, a
    // minimum of -1 would become 4294967295 and drop every row.
    if (static_cast<int64_t>(length) < minimum) return true;
    // A 35-byte proposal shows its first 20 bytes, and its Size column then says 20, not 35. If
    // the buffer cannot be allocated, the row is skipped without a message.
    const uint32_t n = length < kMaxRowBytes ? length : kMaxRowBytes;
    if (!RowBuffer.Alloc(n)) return true;
    RowBuffer.CopyFrom(bytes, n, 0, 0);
    TListItem* row = Form18->ListView1->Items->Add();
    // This hexadecimal caption is what Insert hands back as ResultText.
    row->Caption = ToAnsi(BytesToHexText(RowBuffer, 16));
    row->SubItems->Add(AsciiCellText(BytesToAsciiText(RowBuffer)));
    // Column order matters: SubItems[0] is ASCII, [1] is Offset and [2] is Size, and Button3Click
    // reads the offset from index 1.
    row->SubItems->Add(IntToStr(start));
    row->SubItems->Add(IntToStr(n));
    RowBuffer.Free();
    return true;
}

// With offset 12, d = 5 gives "[12,D]+5", d = -5 gives "[12,D]-5" and d = 0 gives just "[12,D]".
AnsiString ShaderRowCaption(int32_t d, uint32_t offset) {
    AnsiString caption = "[" + IntToStr(offset) + ",D]";
    if (d > 0) caption += "+" + IntToStr(d);
    // Negating in 64 bits lets d = INT32_MIN print its magnitude without overflowing.
    if (d < 0) caption += "-" + IntToStr(-static_cast<int64_t>(d));
    return caption;
}

// Only the caption column is filled; Insert in shader mode reads nothing else.
bool AddShaderRow(uint32_t, int32_t d, uint32_t offset) {
    Form18->ListView1->Items->Add()->Caption = ShaderRowCaption(d, offset);
    return true;
}

TForm18::TForm18(TComponent* AOwner) : TForm(AOwner) {
    BuildLayout();
    BindEvents();
}

void TForm18::BuildLayout() {
    Name = "Form18";
    Caption = "Signature Detection";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biSystemMenu};
    Position = poDesktopCenter;
    SetBounds(0, 0, 711, 616);
    ParentFont = false;
    Font->Name = "Tahoma";
    Font->Height = -11;

    Label1 = Place<TLabel>(this, this, "Label1", 16, 10, 70, 13);
    Label1->Caption = "Target files:";
    ListBox1 = Place<TListBox>(this, this, "ListBox1", 16, 28, 596, 188);
    Button1 = Place<TButton>(this, this, "Button1", 620, 28, 75, 25);
    Button1->Caption = "&Add File";
    Button2 = Place<TButton>(this, this, "Button2", 620, 60, 75, 25);
    Button2->Caption = "&Remove";
    ProgressBar1 = Place<TProgressBar>(this, this, "ProgressBar1", 16, 224, 596, 17);
    ProgressBar1->Min = 0;
    ProgressBar1->Max = 100;
    Button6 = Place<TButton>(this, this, "Button6", 16, 250, 160, 28);
    Button6->Caption = "<  Detect  >";
    Button6->ParentFont = false;
    Button6->Font->Style = TFontStyles{fsBold};
    Button6->Font->Color = clNavy;
    Label2 = Place<TLabel>(this, this, "Label2", 16, 290, 70, 13);
    Label2->Caption = "Found items:";
    ListView1 = Place<TListView>(this, this, "ListView1", 16, 308, 679, 258);
    ListView1->ViewStyle = vsReport;
    ListView1->RowSelect = true;
    ListView1->HideSelection = false;
    ListView1->ColumnClick = false;
    ListView1->ReadOnly = false;
    AddColumn(ListView1, "Hexadecimal", 270);
    AddColumn(ListView1, "ASCII", 200);
    AddColumn(ListView1, "Offset", 80);
    AddColumn(ListView1, "Size", 80);
    Button3 = Place<TButton>(this, this, "Button3", 540, 578, 75, 25);
    Button3->Caption = "Insert";
    Button3->Default = true;
    Button4 = Place<TButton>(this, this, "Button4", 620, 578, 75, 25);
    Button4->Caption = "Close";
    Button4->Cancel = true;
    // Kept off the visible area: it has never had anything to do.
    Button5 = Place<TButton>(this, this, "Button5", 720, 578, 75, 25);
    Button5->Caption = "&Settings";
    Button5->Enabled = false;

    odi = new TOpenDialog(this);
    odi->Name = "odi";
    odi->Options = TOpenOptions{ofHideReadOnly, ofAllowMultiSelect, ofEnableSizing};
    sSkinProvider1 = new TsSkinProvider(this);
    sSkinProvider1->Name = "sSkinProvider1";
}

void TForm18::BindEvents() {
    OnShow = [this](TObject* s) { FormShow(s); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button6->OnClick = [this](TObject* s) { Button6Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button4->OnClick = [this](TObject* s) { Button4Click(s); };
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
    ListView1->OnEdited = [this](TObject* s, TListItem* item, AnsiString& text) {
        ListView1Edited(s, item, text);
    };
}

// Runs on every showing: both lists start empty and ResultOffset returns to kNoResult, so a dialog
// closed without Insert reports no result to the editor.
void TForm18::FormShow(TObject*) {
    ListBox1->Items->Clear();
    ListView1->Items->Clear();
    ResultOffset = kNoResult;
}

void TForm18::Button1Click(TObject*) {
    if (!odi->Execute()) return;
    for (int i = 0; i < odi->Files->Count; ++i) ListBox1->Items->Add(odi->Files->Strings[i]);
}

void TForm18::Button2Click(TObject*) {
    const int selected = ListBox1->ItemIndex;
    if (selected >= 0 && selected < ListBox1->Items->Count) ListBox1->Items->Delete(selected);
    // After a deletion the last item is selected, not the neighbour of the removed one. Names are
    // appended as chosen, duplicates included.
    if (ListBox1->Items->Count > 0) ListBox1->ItemIndex = ListBox1->Items->Count - 1;
}

void TForm18::Button6Click(TObject*) {
    const int count = ListBox1->Items->Count;
    // The checks run in order: no files, one file, more than kMaxSampleFiles, then a differing
    // extension against the first file's. The first failure shows its box, and nothing is read.
    if (count == 0)
        return MessageBoxOwned("Please press the Add button to add the target files.", this);
    if (count == 1)
        return MessageBoxOwned("Program needs as minimum two file for detection.", this);
    if (static_cast<uint32_t>(count) > TAVRO::FindInFiles::kMaxSampleFiles) {
        return MessageBoxOwned("Program can use at most 1000 files for detection.", this);
    }
    const AnsiString extension = ExtractFileExt(ListBox1->Items->Strings[0]);
    for (int k = 1; k < count; ++k) {
        if (ExtractFileExt(ListBox1->Items->Strings[k]) != extension) {
            return MessageBoxOwned("Different extension. Please check files in the list.", this);
        }
    }
    Detect();
}

bool TForm18::ReadSamples(uint32_t zoneSize) {
    for (int k = 0; k < ListBox1->Items->Count; ++k) {
        const AnsiString path = ListBox1->Items->Strings[k];
        // The finder's single File is reused for every sample and is closed on each path before
        // the next sample opens.
        TAVRO::System::Files::TFile& file = SignFinder.File;
        // The hold catches the error text of a failed open or read, so that text joins this
        // dialog's box after ": ".
        HeldFileReports reports;
        if (!file.Open(TStr(path.c_str()))) {
            MessageBoxOwned((path.str() + " cannot be opened" + reports.Reason() + ".").c_str(),
                            this);
            return false;
        }
        DWORD high = 0;
        const DWORD low = GetFileSize(file.hFile, &high);
        // The whole size counts: a sample of 4 GiB and more is never too short.
        if (high == 0 && low < zoneSize) {
            file.Close();
            const AnsiString name = ExtractFileName(path);
            const int answer = MessageBoxA(
                Handle, "File size is less than active zone size. Remove it from the list?",
                name.c_str(), MB_OKCANCEL | MB_ICONQUESTION);
            // OK removes the short file and Cancel selects it; either way detection stops and has
            // to be started again.
            if (answer == IDOK)
                ListBox1->Items->Delete(k);
            else
                ListBox1->ItemIndex = k;
            return false;
        }
        uint8_t* zone = SignFinder.Zone(static_cast<uint32_t>(k));
        std::memset(zone, 0, zoneSize);
        // A zero-byte zone reads nothing and still counts as read.
        const bool read = zoneSize == 0 || file.Read(zone, zoneSize);
        SignFinder.Sizes[k] = low;
        file.Close();
        if (!read) {
            MessageBoxOwned((path.str() + " cannot be read" + reports.Reason() + ".").c_str(),
                            this);
            return false;
        }
    }
    return true;
}

// Clears earlier results first, so the empty-list checks at the end see only this run's rows.
void TForm18::Detect() {
    ListView1->Items->Clear();
    const int count = ListBox1->Items->Count;
    // ActiveZone defaults to 100. The check below multiplies in 64 bits, so 2147483647 bytes times
    // 1000 files cannot overflow.
    const int32_t zone = Setting("ActiveZone", "100").ToInt();
    // A zone that cannot be held for every sample ends the detection before
    // any sample is read.
    if (zone < 0 || static_cast<uint64_t>(zone) * static_cast<uint64_t>(count) >
                        TAVRO::FindInFiles::kMaxZoneBytesTotal) {
        return MessageBoxOwned("The active zone size (ActiveZone) is not valid.", this);
    }
    const uint32_t zoneSize = static_cast<uint32_t>(zone);
    if (!SignFinder.Init(static_cast<uint32_t>(count), zoneSize)) return;
    if (!ReadSamples(zoneSize)) return SignFinder.Release();
    // The finder is released in both branches before the empty-result check.
    if (SignatureMode != 0) {
        SignFinder.FindSignatures(AddSignatureRow);
        SignFinder.Release();
        if (ListView1->Items->Count == 0) MessageBoxOwned("Signatures not found", this);
        return;
    }
    // Only the exact text "1" turns hard detection on; Sh_Delta defaults to 50.
    const bool hard = Setting("Sh_HardDetection", "1") == "1";
    const uint32_t delta = static_cast<uint32_t>(Setting("Sh_Delta", "50").ToInt());
    SignFinder.FindShaders(AddShaderRow, delta, hard);
    SignFinder.Release();
    if (ListView1->Items->Count == 0) MessageBoxOwned("Shaders not found", this);
}

void TForm18::Button3Click(TObject*) {
    if (ListView1->Items->Count == 0) return MessageBoxOwned("Please add files ...", this);
    TListItem* row = ListView1->Selected;
    if (row == nullptr) return MessageBoxOwned("Please select item", this);
    if (SignatureMode != 0) {
        // Signature mode returns the Offset column and the hexadecimal caption.
        ResultOffset = static_cast<uint32_t>(StrToInt(row->SubItems->Strings[1]));
        ResultText = row->Caption;
    } else {
        // Shader mode returns no offset: the value 1 only marks that a result exists, because it
        // differs from kNoResult.
        ResultOffset = 1;
        ResultShader = row->Caption;
    }
    ModalResult = mrOk;
    // Setting ModalResult ends a modal showing; a modeless showing is hidden instead.
    if (!IsModal()) Hide();
}

void TForm18::Button4Click(TObject*) {
    ResultText = "";
    Close();
}

void TForm18::Button5Click(TObject*) {}

void TForm18::ListView1Edited(TObject*, TListItem*, AnsiString&) {}
