/*
 * Runs the main editor window over the format database held in a TFormatStore. The list shows each
 * record's name, and a click copies that record into nine edits. Add, Update, Remove and Flush
 * change the store, write the files and reload everything. A damaged or unreadable load sets
 * DatabaseRefused, which blocks every change until a later load succeeds. HeldFileReports forms a
 * per-thread chain, so TErr messages raised inside a hold become the reason in the editor's own
 * box instead of showing separately.
 */
#include "editor/editor_form.h"

#include <utility>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "editor/about_form.h"
#include "editor/autosign_form.h"
#include "platform/win32/win32.h"
#include "scan/formatdb/format_db.h"
#include "scan/formatdb/hex_text.h"

using TAVRO::System::Strings::TStr;

TForm5* Form5 = nullptr;

namespace {

// Boxes of the editor's own: no owner, an empty caption, OK only.
void ShowError(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "", MB_OK); }

TStr Typed(const TsEdit* edit) { return TStr(edit->GetText().c_str()); }

// An empty field gives empty text without calling BytesToHexText.
AnsiString HexOf(const TFormatStore& store, PoolRef ref) {
    const FormatBytes bytes = store.Bytes(ref);
    if (bytes.Size == 0) return "";
    return AnsiString(BytesToHexText(bytes.Data, bytes.Size, 16).c_str());
}

// The box for a field that a multithreaded scan could not take whole (it
// would pass over the format), or nullptr when every field fits.
const char* FieldOverRoom(const TsEdit* signature, const TsEdit* sizeScript,
                          const TsEdit* checkUps) {
    static_assert(kFormatFieldRoom == 1024, "the texts below name the room");
    // The signature is judged by the size SignatureSize reports for its text, compared with >, so
    // exactly 1024 still fits. A script of 1024 characters fails and one of 1023 passes.
    if (TFormatStore::SignatureSize(Typed(signature)) > kFormatFieldRoom) {
        return "The signature is longer than 1024 bytes, more than a scan can search for. Nothing "
               "was changed.";
    }
    // A script is stored with its NUL.
    if (Typed(sizeScript).Length() >= kFormatFieldRoom) {
        return "The size script is longer than 1023 characters, more than a scan can run. Nothing "
               "was changed.";
    }
    if (Typed(checkUps).Length() >= kFormatFieldRoom) {
        return "The check-up script is longer than 1023 characters, more than a scan can run. "
               "Nothing was changed.";
    }
    return nullptr;
}

// Returns true only for OK; closing the box counts as Cancel.
bool AskOk(TForm* owner, const char* question) {
    return MessageBoxA(owner->Handle, question, "", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace

namespace {
// The hold of the calling thread, when one is active.
thread_local HeldFileReports* activeHold = nullptr;
}  // namespace

// Each hold saves the hold it covers and becomes the thread's active one. The destructor restores
// the saved hold, so holds must end in the reverse order they began, as scoped locals do.
HeldFileReports::HeldFileReports() : outer_(activeHold) { activeHold = this; }

HeldFileReports::~HeldFileReports() { activeHold = outer_; }

// Gives ": " plus the captured text, or nothing at all, so "x cannot be opened" + Reason() reads
// correctly either way.
std::string HeldFileReports::Reason() const { return reason_.empty() ? "" : ": " + reason_; }

void OnTErrMessage(const char* text, int) {
    if (activeHold != nullptr) {
        // Only the latest message is kept: earlier ones in the same hold are overwritten, and a
        // null text counts as none.
        activeHold->reason_ = text ? text : "";
        return;
    }
    MessageBoxA(nullptr, text, "", MB_OK);
}

// Holds the texts of sEdit1 to sEdit9, in that order.
struct TForm5::FieldTexts {
    AnsiString texts[9];
};

TForm5::TForm5(TComponent* AOwner) : TForm(AOwner) {
    BuildLayout();
    BindEvents();
    // The store's pool lives in the page allocator.
    TAVRO::System::Memory::vinit();
    Store = std::make_unique<TFormatStore>();
    Busy = 0;
    TErrHook = OnTErrMessage;
}

TForm5::~TForm5() {
    // Clears the hook only while it is still this handler, so any handler installed since then
    // stays in place.
    if (TErrHook == OnTErrMessage) TErrHook = nullptr;
    Store.reset();
}

void TForm5::BindEvents() {
    OnShow = [this](TObject* s) { FormShow(s); };
    sListBox1->OnClick = [this](TObject* s) { sListBox1Click(s); };
    sButton3->OnClick = [this](TObject* s) { sButton3Click(s); };
    sButton4->OnClick = [this](TObject* s) { sButton4Click(s); };
    sButton5->OnClick = [this](TObject* s) { sButton5Click(s); };
    sButton7->OnClick = [this](TObject* s) { sButton7Click(s); };
    sButton8->OnClick = [this](TObject* s) { sButton8Click(s); };
    sButton2->OnClick = [this](TObject* s) { sButton2Click(s); };
    LaunchKarvoRecovery1->OnClick = [this](TObject* s) { LaunchKarvoRecovery1Click(s); };
    Exit1->OnClick = [this](TObject* s) { Exit1Click(s); };
    // The menu items reuse the buttons' handlers, so each menu action behaves exactly like its
    // button.
    Refresh1->OnClick = [this](TObject* s) { sButton1Click(s); };
    Detectsignature1->OnClick = [this](TObject* s) { sButton7Click(s); };
    Shaderdetection1->OnClick = [this](TObject* s) { sButton8Click(s); };
    FlushUnusedSpace1->OnClick = [this](TObject* s) { sButton6Click(s); };
    About1->OnClick = [this](TObject* s) { About1Click(s); };
}

std::string TForm5::Folder() const { return FormatDatabaseFolder(); }

void TForm5::ClearFields() {
    // sEdit9 keeps its text, and the two numeric fields reset to "0" so StrToInt on them succeeds.
    for (TsEdit* edit : {sEdit1, sEdit2, sEdit3, sEdit5, sEdit6, sEdit8}) edit->Text = "";
    sEdit4->Text = "0";
    sEdit7->Text = "0";
}

TForm5::FieldTexts TForm5::TakeFields() const {
    FieldTexts f;
    const TsEdit* edits[9] = {sEdit1, sEdit2, sEdit3, sEdit4, sEdit5,
                              sEdit6, sEdit7, sEdit8, sEdit9};
    for (int i = 0; i < 9; ++i) f.texts[i] = edits[i]->GetText();
    return f;
}

void TForm5::PutFields(const FieldTexts& f) {
    TsEdit* edits[9] = {sEdit1, sEdit2, sEdit3, sEdit4, sEdit5, sEdit6, sEdit7, sEdit8, sEdit9};
    for (int i = 0; i < 9; ++i) edits[i]->Text = f.texts[i];
}

void TForm5::LoadDatabase() {
    sListBox1->Items->Clear();
    const std::string folder = Folder();
    SetCurrentDirectoryA(folder.c_str());
    ClearFields();
    std::string why;
    // The hold keeps TErr messages raised during the load from showing their own boxes; status and
    // why decide what is shown.
    HeldFileReports reports;
    const FormatDbStatus status = LoadFormatDatabase(folder, *Store, &why);
    switch (status) {
        case FormatDbStatus::Loaded:
            DatabaseRefused = false;
            sListBox1->Items->BeginUpdate();
            for (uint32_t i = 0; i < Store->Count; ++i)
                sListBox1->Items->Add(Store->Text(Store->Records[i].Name));
            sListBox1->Items->EndUpdate();
            break;
        case FormatDbStatus::Missing:
            // A missing file is no fault: the next change writes both.
            DatabaseRefused = false;
            break;
        case FormatDbStatus::Damaged:
            // A refused load leaves the list empty, so no record can be selected either.
            DatabaseRefused = true;
            ShowError("The format database is damaged (" + why +
                      "). It was not loaded, and it will not be changed until it loads.");
            break;
        case FormatDbStatus::Unreadable:
            DatabaseRefused = true;
            ShowError("The format database cannot be read (" + why +
                      "). It was not loaded, and it will not be changed until it loads.");
            break;
    }
    // Nothing is selected after a reload, which matches the cleared fields.
    sListBox1->ItemIndex = -1;
}

bool TForm5::SaveDatabase(std::string* why) {
    HeldFileReports reports;
    return SaveFormatDatabase(Folder(), *Store, why);
}

bool TForm5::RefuseChange() {
    if (!DatabaseRefused) return false;
    ShowError(
        "The format database did not load, so it is not changed. Repair or remove vzfmt.dat and "
        "vzstr.dat, then Refresh (F5).");
    return true;
}

// After a failed save the reload clears the edits, so the typed texts are taken first and put
// back, and the user can retry without retyping.
void TForm5::CommitChange() {
    std::string why;
    if (SaveDatabase(&why)) {
        ClearFields();
        LoadDatabase();
        return;
    }
    ShowError("The format database could not be saved (" + why +
              "); the files keep their previous content.");
    const FieldTexts typed = TakeFields();
    LoadDatabase();
    PutFields(typed);
}

void TForm5::FormShow(TObject*) { LoadDatabase(); }

void TForm5::sButton1Click(TObject*) { LoadDatabase(); }

void TForm5::sListBox1Click(TObject*) {
    const int index = sListBox1->ItemIndex;
    // Clicks during a flush are ignored, and an index beyond the store's count never reaches
    // Records.
    if (index < 0 || Busy == 1) return;
    if (static_cast<uint32_t>(index) >= Store->Count) return;
    const FormatRecord& r = Store->Records[index];
    sEdit1->Text = Store->Text(r.Name);
    sEdit2->Text = Store->Text(r.Extension);
    sEdit3->Text = HexOf(*Store, r.Signature);
    sEdit4->Text = IntToStr(r.Offset);
    sEdit5->Text = Store->Text(r.SizeFromFile);
    sEdit6->Text = HexOf(*Store, r.Footer);
    sEdit7->Text = IntToStr(r.MaxSize);
    sEdit8->Text = Store->Text(r.CheckUps);
    sEdit9->Text = Store->Text(r.Group);
}

void TForm5::sButton3Click(TObject*) {
    if (RefuseChange()) return;
    // Max Size first, as the fields have always been read; a text that is no
    // integer raises the conversion error and nothing is stored.
    const int maxSize = StrToInt(sEdit7->Text);
    const int offset = StrToInt(sEdit4->Text);
    // The length checks come after both conversions, so a bad number is reported before a field
    // that is too long.
    if (const char* tooLong = FieldOverRoom(sEdit3, sEdit5, sEdit8)) return ShowError(tooLong);
    const FormatStoreResult result =
        Store->AddRecord(Typed(sEdit1), Typed(sEdit2), Typed(sEdit3), offset, Typed(sEdit5),
                         Typed(sEdit6), maxSize, Typed(sEdit8), Typed(sEdit9));
    if (result == FormatStoreResult::Full) {
        return ShowError(
            "The format table is full: it holds at most 999 formats. The format was not added.");
    }
    if (result == FormatStoreResult::NoMemory) {
        return ShowError("Not enough memory to store the format. Nothing was changed.");
    }
    // Only a successful add is saved and reloaded.
    CommitChange();
}

void TForm5::sButton4Click(TObject*) {
    const int index = sListBox1->ItemIndex;
    if (index < 0) return;
    // The user confirms before the refusal check, so a refused database still asks first.
    if (!AskOk(this, "Do you want to update selected format?")) return;
    if (RefuseChange()) return;
    const int maxSize = StrToInt(sEdit7->Text);
    const int offset = StrToInt(sEdit4->Text);
    if (const char* tooLong = FieldOverRoom(sEdit3, sEdit5, sEdit8)) return ShowError(tooLong);
    const FormatStoreResult result =
        Store->UpdateRecord(index, Typed(sEdit1), Typed(sEdit2), Typed(sEdit3), offset,
                            Typed(sEdit5), Typed(sEdit6), maxSize, Typed(sEdit8), Typed(sEdit9));
    if (result == FormatStoreResult::NoMemory) {
        return ShowError("Not enough memory to store the format. Nothing was changed.");
    }
    CommitChange();
}

void TForm5::sButton5Click(TObject*) {
    const int index = sListBox1->ItemIndex;
    if (index < 0) return;
    // Removal only rewrites the item's text to kRemovedFormatItem; the flush receives every item's
    // text, the marked one included.
    if (AskOk(this, "You really want to remove selected format?"))
        sListBox1->Items->Strings[index] = kRemovedFormatItem;
    // Also after Cancel: the flush still drops the pool's dead bytes.
    sButton6Click(this);
}

void TForm5::sButton6Click(TObject*) {
    if (RefuseChange()) return;
    // Busy stays 1 until the reload ends, so list clicks made meanwhile do not read records.
    Busy = 1;
    std::vector<std::string> items;
    for (int i = 0; i < sListBox1->Items->Count; ++i)
        items.push_back(sListBox1->Items->Strings[i].str());
    std::string why;
    bool flushed = false;
    {
        // This hold covers only the flush call; the boxes and the reload below run after it ends.
        HeldFileReports reports;
        flushed = FlushFormatDatabase(Folder(), *Store, items, &why);
    }
    if (!flushed) {
        ShowError("The format database could not be flushed (" + why +
                  "); the files keep their previous content.");
    }
    // The fields clear and the list reloads whether or not the flush worked.
    ClearFields();
    LoadDatabase();
    Busy = 0;
}

void TForm5::sButton7Click(TObject*) {
    // The dialog's result is used only when ResultOffset differs from kNoResult, which FormShow
    // sets on each showing.
    Form18->SignatureMode = 1;
    Form18->ShowModal();
    if (Form18->ResultOffset == kNoResult) return;
    // The signature text goes to the signature edit, and its offset goes to the Offset edit.
    sEdit3->Text = Form18->ResultText;
    sEdit4->Text = IntToStr(Form18->ResultOffset);
}

void TForm5::sButton8Click(TObject*) {
    Form18->SignatureMode = 0;
    Form18->ShowModal();
    if (Form18->ResultOffset == kNoResult) return;
    // Shader mode fills only the size-script edit.
    sEdit5->Text = Form18->ResultShader;
}

void TForm5::Exit1Click(TObject*) { Close(); }

void TForm5::sButton2Click(TObject*) { Close(); }

void TForm5::About1Click(TObject*) { Form10->ShowModal(); }

void TForm5::LaunchKarvoRecovery1Click(TObject*) {
    // By its full path in our own folder: a bare name would be looked up
    // wherever the shell searches.
    const std::string program = win32::ProgramFolder() + "/" + kRecoveryProgramName;
    ShellExecuteA(Handle, "open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
