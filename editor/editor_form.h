// The editor window "Low-level Scan Configuration Manager": the list of the
// formats of the database, the nine fields of the selected one, and the
// commands that add, update, delete and flush. Both database files are
// rewritten after every change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vcl.h"
#include "scan/formatdb/format_store.h"

// The program the hidden menu item starts, in the program folder.
inline constexpr const char* kRecoveryProgramName = "trovex";

class TForm5 : public TForm {
public:
    explicit TForm5(TComponent* AOwner);
    ~TForm5() override;
    AnsiString ClassName() const override { return "TForm5"; }

    // --- Components (layout: editor_form_layout.cpp) ---------------------------
    TsListBox* sListBox1;
    TsPanel* sPanel1;
    TsGroupBox* sGroupBox1;
    TsLabel *sLabel2, *sLabel3, *sLabel4, *sLabel5, *sLabel7;
    TsEdit *sEdit1, *sEdit2, *sEdit3, *sEdit4, *sEdit6;
    TsButton* sButton7;
    TsBevel *sBevel1, *sBevel2, *sBevel3;
    TsGroupBox* sGroupBox2;
    TsLabel *sLabel10, *sLabel11, *sLabel1, *sLabel12, *sLabel13;
    TsEdit *sEdit5, *sEdit7, *sEdit8, *sEdit9;
    TsButton* sButton8;
    TsPanel* sPanel2;
    TsGroupBox* sGroupBox3;
    TsButton *sButton3, *sButton4, *sButton5, *sButton2;
    TsPanel *sPanel3, *sPanel4;
    TsSkinProvider* sSkinProvider1;
    TsSkinManager* sSkinManager1;
    TMainMenu* MainMenu1;
    TMenuItem *File1, *LaunchKarvoRecovery1, *N4, *Exit1;
    TMenuItem *View1, *Refresh1;
    TMenuItem *Tools1, *Detectsignature1, *Shaderdetection1, *N1, *FlushUnusedSpace1;
    TMenuItem *Help1, *About1;

    // --- State ------------------------------------------------------------------
    std::unique_ptr<TFormatStore> Store;
    // 1 while a flush runs: the list's clicks are ignored then.
    uint8_t Busy = 0;
    // Set when the last load found the files damaged or unreadable: nothing is
    // written over them until a load succeeds.
    bool DatabaseRefused = false;

    // --- Handlers -----------------------------------------------------------------
    void FormShow(TObject* Sender);
    void sButton1Click(TObject* Sender);
    void sListBox1Click(TObject* Sender);
    void sButton3Click(TObject* Sender);
    void sButton4Click(TObject* Sender);
    void sButton5Click(TObject* Sender);
    void sButton6Click(TObject* Sender);
    void sButton7Click(TObject* Sender);
    void sButton8Click(TObject* Sender);
    void Exit1Click(TObject* Sender);
    void sButton2Click(TObject* Sender);
    void About1Click(TObject* Sender);
    void LaunchKarvoRecovery1Click(TObject* Sender);

    void ClearFields();
    void LoadDatabase();
    // False when the files could not be written; `why` names the file and
    // the system's reason.
    bool SaveDatabase(std::string* why = nullptr);

private:
    struct FieldTexts;
    void BuildLayout();
    void BuildFieldGroups();
    void BuildMenu();
    void BindEvents();
    // Saves and reloads after a change; when saving fails the files keep
    // their old content and the typed fields stay for another try.
    void CommitChange();
    bool RefuseChange();
    FieldTexts TakeFields() const;
    void PutFields(const FieldTexts& texts);
    std::string Folder() const;
};

// The error hook of the library: every logged failure is shown in a box,
// except while a hold below is active on the reporting thread.
void OnTErrMessage(const char* text, int code);

// While one lives, the file layer's reports on this thread (the system's
// reason alone, such as "Access is denied") are held instead of shown: the
// editor's own message then names the file and gives that reason.
class HeldFileReports {
public:
    HeldFileReports();
    ~HeldFileReports();
    HeldFileReports(const HeldFileReports&) = delete;
    HeldFileReports& operator=(const HeldFileReports&) = delete;
    // ": " and the last reason held; "" when none was.
    std::string Reason() const;

private:
    friend void OnTErrMessage(const char* text, int code);
    HeldFileReports* outer_;
    std::string reason_;
};

extern TForm5* Form5;
