// The controls of the editor window in the order of the form designer.
#include "editor/editor_form.h"

namespace {

// The size is a width when the panel is docked left or right and a height otherwise, so one helper
// builds both the side column and the thin margins.
TsPanel* MakePanel(TComponent* owner, TWinControl* parent, const char* name, TAlign align,
                   int size) {
    auto* panel = Make<TsPanel>(owner, parent, name);
    panel->Align = align;
    panel->BevelOuter = bvNone;
    if (align == alLeft || align == alRight)
        panel->Width = size;
    else
        panel->Height = size;
    return panel;
}

TsLabel* FieldLabel(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
                    int top) {
    // The label goes four pixels below the row's top so that its text lines up with a 21-high edit
    // placed at the same top. Rows are 28 apart, at 22, 50, 78 and so on.
    auto* label = Place<TsLabel>(owner, parent, name, 12, top + 4, 84, 13);
    label->Caption = caption;
    return label;
}

TMenuItem* Item(TForm* form, TMenuItem* parent, const char* name, const char* caption,
                const char* shortcut = "") {
    auto* item = new TMenuItem(form);
    item->Name = name;
    item->Caption = caption;
    // Only a non-empty text is parsed, so the default leaves the item without a shortcut. Items
    // are appended in call order, and that order is the order of the menu.
    if (*shortcut) item->ShortCut = TextToShortCut(shortcut);
    parent->Add(item);
    return item;
}

}  // namespace

void TForm5::BuildLayout() {
    Name = "Form5";
    Caption = "Low-level Scan Configuration Manager";
    // These bounds are the restored size, because the window opens maximized.
    SetBounds(0, 0, 682, 763);
    WindowState = wsMaximized;
    Position = poDesktopCenter;
    ParentFont = false;
    Font->Name = "Tahoma";
    Font->Height = -11;

    sListBox1 = Make<TsListBox>(this, this, "sListBox1");
    sListBox1->Align = alClient;
    // The list takes whatever the 396-wide right column leaves. The field groups are built next
    // because they dock into sPanel1.
    sPanel1 = MakePanel(this, this, "sPanel1", alRight, 396);
    BuildFieldGroups();

    // This bar docks at the bottom of the right column, below the two top-docked field groups.
    sPanel2 = MakePanel(this, sPanel1, "sPanel2", alBottom, 72);
    sGroupBox3 = Make<TsGroupBox>(this, sPanel2, "sGroupBox3");
    sGroupBox3->Align = alClient;
    sGroupBox3->Caption = "Current format";
    sButton3 = Place<TsButton>(this, sGroupBox3, "sButton3", 12, 24, 110, 28);
    sButton3->Caption = "Add Format";
    sButton4 = Place<TsButton>(this, sGroupBox3, "sButton4", 134, 24, 110, 28);
    sButton4->Caption = "Update";
    sButton5 = Place<TsButton>(this, sGroupBox3, "sButton5", 256, 24, 110, 28);
    sButton5->Caption = "Delete";
    // Close starts hidden, in the same place as Delete.
    sButton2 = Place<TsButton>(this, sGroupBox3, "sButton2", 256, 24, 110, 28);
    sButton2->Caption = "Close";
    sButton2->Visible = false;

    // These two 8-pixel panels make the margins on the form's left and top.
    sPanel3 = MakePanel(this, this, "sPanel3", alLeft, 8);
    sPanel4 = MakePanel(this, this, "sPanel4", alTop, 8);
    sSkinProvider1 = new TsSkinProvider(this);
    sSkinProvider1->Name = "sSkinProvider1";
    sSkinManager1 = new TsSkinManager(this);
    sSkinManager1->Name = "sSkinManager1";
    // The menu is built last; it attaches itself to the form through Menu.
    BuildMenu();
}

void TForm5::BuildFieldGroups() {
    sGroupBox1 = Make<TsGroupBox>(this, sPanel1, "sGroupBox1");
    sGroupBox1->Align = alTop;
    sGroupBox1->Height = 208;
    sGroupBox1->Caption = "General info";
    sLabel2 = FieldLabel(this, sGroupBox1, "sLabel2", "Name", 22);
    sEdit1 = Place<TsEdit>(this, sGroupBox1, "sEdit1", 100, 22, 282, 21);
    sLabel3 = FieldLabel(this, sGroupBox1, "sLabel3", "Extension", 50);
    sEdit2 = Place<TsEdit>(this, sGroupBox1, "sEdit2", 100, 50, 282, 21);
    sLabel4 = FieldLabel(this, sGroupBox1, "sLabel4", "Signature", 78);
    sEdit3 = Place<TsEdit>(this, sGroupBox1, "sEdit3", 100, 78, 200, 21);
    // The signature edit is narrower (200) than the other rows so the Detect button fits after it:
    // 100 + 200 + 6 = 306.
    sButton7 = Place<TsButton>(this, sGroupBox1, "sButton7", 306, 77, 76, 23);
    sButton7->Caption = "Detect";
    sBevel1 = Place<TsBevel>(this, sGroupBox1, "sBevel1", 12, 108, 370, 2);
    sLabel5 = FieldLabel(this, sGroupBox1, "sLabel5", "Offset", 118);
    sEdit4 = Place<TsEdit>(this, sGroupBox1, "sEdit4", 100, 118, 120, 21);
    sBevel2 = Place<TsBevel>(this, sGroupBox1, "sBevel2", 12, 148, 370, 2);
    sLabel7 = FieldLabel(this, sGroupBox1, "sLabel7", "Footer", 158);
    sEdit6 = Place<TsEdit>(this, sGroupBox1, "sEdit6", 100, 158, 282, 21);
    sBevel3 = Place<TsBevel>(this, sGroupBox1, "sBevel3", 12, 190, 370, 2);

    sGroupBox2 = Make<TsGroupBox>(this, sPanel1, "sGroupBox2");
    sGroupBox2->Align = alTop;
    // Top 208 equals the first group's height, so among the top-docked groups this one stacks
    // below General info rather than above it.
    sGroupBox2->Top = 208;
    sGroupBox2->Height = 144;
    sGroupBox2->Caption = "Advanced";
    sLabel10 = FieldLabel(this, sGroupBox2, "sLabel10", "Size from file", 22);
    sEdit5 = Place<TsEdit>(this, sGroupBox2, "sEdit5", 100, 22, 200, 21);
    sButton8 = Place<TsButton>(this, sGroupBox2, "sButton8", 306, 21, 76, 23);
    sButton8->Caption = "Detect ...";
    sLabel11 = FieldLabel(this, sGroupBox2, "sLabel11", "Max Size ", 50);
    sEdit7 = Place<TsEdit>(this, sGroupBox2, "sEdit7", 100, 50, 120, 21);
    // The unit label follows the 120-wide Max Size edit at 100 + 120 + 6 = 226, four pixels down
    // like the FieldLabel rows.
    sLabel1 = Place<TsLabel>(this, sGroupBox2, "sLabel1", 226, 54, 40, 13);
    sLabel1->Caption = "bytes";
    sLabel12 = FieldLabel(this, sGroupBox2, "sLabel12", "Check-ups", 78);
    sEdit8 = Place<TsEdit>(this, sGroupBox2, "sEdit8", 100, 78, 282, 21);
    sLabel13 = FieldLabel(this, sGroupBox2, "sLabel13", "Group", 106);
    sEdit9 = Place<TsEdit>(this, sGroupBox2, "sEdit9", 100, 106, 282, 21);
}

void TForm5::BuildMenu() {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    TMenuItem* top = MainMenu1->Items;
    File1 = Item(this, top, "File1", "File");
    // Hidden, but its shortcut still starts the recovery program.
    LaunchKarvoRecovery1 =
        Item(this, File1, "LaunchKarvoRecovery1", "Launch Karvo Recovery ...", "Ctrl+M");
    LaunchKarvoRecovery1->Visible = false;
    N4 = Item(this, File1, "N4", "-");
    N4->Visible = false;
    Exit1 = Item(this, File1, "Exit1", "Exit");
    View1 = Item(this, top, "View1", "View");
    Refresh1 = Item(this, View1, "Refresh1", "Refresh", "F5");
    Tools1 = Item(this, top, "Tools1", "Tools");
    Detectsignature1 =
        Item(this, Tools1, "Detectsignature1", "Automatic signature detection", "Ctrl+S");
    Shaderdetection1 =
        Item(this, Tools1, "Shaderdetection1", "Automatic D-Shader detection", "Ctrl+D");
    N1 = Item(this, Tools1, "N1", "-");
    FlushUnusedSpace1 = Item(this, Tools1, "FlushUnusedSpace1", "Flush unused space", "Ctrl+F");
    Help1 = Item(this, top, "Help1", "Help");
    About1 = Item(this, Help1, "About1", "About ...");
    // The items above exist before this point, but the bar shows on the form only once it is
    // assigned here.
    Menu = MainMenu1;
}
