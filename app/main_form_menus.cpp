// The main menu and the context menus of the main window.
#include "app/main_form.h"

namespace {

// Creates a menu item owned by `owner`, so it is freed with the form, and appends it to the end of
// `parent`; the order of the calls is therefore the order on screen. An image of -1 means no
// picture and a shortcut of 0 means none.
TMenuItem* Item(TComponent* owner, TMenuItem* parent, const char* name, const char* caption,
                int image = -1, TShortCut shortcut = 0) {
    auto* item = new TMenuItem(owner);
    item->Name = name;
    item->Caption = caption;
    item->ImageIndex = image;
    item->ShortCut = shortcut;
    parent->Add(item);
    return item;
}

// A separator is an item whose caption is "-", which the VCL draws as a divider; `visible` false
// keeps it in the menu but hidden.
TMenuItem* Line(TComponent* owner, TMenuItem* parent, const char* name, bool visible = true) {
    TMenuItem* item = Item(owner, parent, name, "-");
    item->Visible = visible;
    return item;
}

// Sets the Ctrl flag on a key code; uppercase letters are their own virtual-key codes, so
// Ctrl('R') is scCtrl | 82.
TShortCut Ctrl(char key) { return static_cast<TShortCut>(scCtrl | key); }

}  // namespace

// Menus take their pictures from ImageList1, so the image numbers here are positions in that list.
void TForm1::BuildMenus() {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    MainMenu1->Images = ImageList1;
    TMenuItem* root = MainMenu1->Items;

    f1 = Item(this, root, "f1", "File");
    x1 = Item(this, f1, "x1", "Recover ", 16, Ctrl('R'));
    N22 = Line(this, f1, "N22");
    Open2 = Item(this, f1, "Open2", "Open");
    OpenwithTextEditor1 = Item(this, f1, "OpenwithTextEditor1", "Open with Text Editor");
    // Hidden because the item after it, ViewInfo1, is hidden; shown, it would stand next to N6 as
    // a second divider.
    N21 = Line(this, f1, "N21", false);
    ViewInfo1 = Item(this, f1, "ViewInfo1", "View Info ...");
    ViewInfo1->Visible = false;
    ViewInfo1->Enabled = false;
    N6 = Line(this, f1, "N6");
    x3 = Item(this, f1, "x3", "Load Disk Image", -1, Ctrl('O'));
    x4 = Item(this, f1, "x4", "Save Drive Image", -1, Ctrl('S'));
    N7 = Line(this, f1, "N7");
    E1 = Item(this, f1, "E1", "Exit");

    E2 = Item(this, root, "E2", "Edit");
    F3 = Item(this, E2, "F3", "Find Files", 22, Ctrl('F'));
    ALPHACOMBOBOX1 = Line(this, E2, "ALPHACOMBOBOX1");
    Selec1 = Item(this, E2, "Selec1", "Select All", -1, Ctrl('A'));
    SelectNone1 = Item(this, E2, "SelectNone1", "Invert Selection");
    // Hidden for the same reason as N21: SelectbyMask1 below it is hidden, and N13 follows.
    N14 = Line(this, E2, "N14", false);
    SelectbyMask1 = Item(this, E2, "SelectbyMask1", "Select by mask ...");
    SelectbyMask1->Visible = false;
    SelectbyMask1->Enabled = false;
    N13 = Line(this, E2, "N13");
    // A bare function key with no modifier, so it needs no Ctrl().
    U2 = Item(this, E2, "U2", "Update Drives", -1, VK_F5);

    V1 = Item(this, root, "V1", "View");
    S1 = Item(this, V1, "S1", "Enable Preview");
    // AutoCheck flips Checked on each click, so the item starts checked and toggles without code
    // of its own.
    S1->AutoCheck = true;
    S1->Checked = true;
    R2 = Item(this, V1, "R2", "Reset sound subsystem");
    N5 = Line(this, V1, "N5");
    L1 = Item(this, V1, "L1", "Language");
    O1 = Item(this, V1, "O1", "Options ...", 20, VK_F12);

    H1 = Item(this, root, "H1", "Help");
    U1 = Item(this, H1, "U1", "User's Manual");
    N4 = Line(this, H1, "N4");
    C1 = Item(this, H1, "C1", "Check Updates ...");
    C1->Visible = false;
    T1 = Item(this, H1, "T1", "Technical Support");
    N3 = Line(this, H1, "N3");
    C2 = Item(this, H1, "C2", "Contact ...");
    W1 = Item(this, H1, "W1", "Web Site ...");
    N1 = Line(this, H1, "N1");
    A1 = Item(this, H1, "A1", "About ...");
}

// Builds three popup menus; only the first two are given ImageList1, so the image numbers 16, 22
// and 23 index that list.
void TForm1::BuildPopupMenus() {
    FileMenu = new TPopupMenu(this);
    FileMenu->Name = "FileMenu";
    FileMenu->Images = ImageList1;
    TMenuItem* files = FileMenu->Items;
    Recover1 = Item(this, files, "Recover1", "Recover", 16);
    N17 = Line(this, files, "N17");
    Open1 = Item(this, files, "Open1", "Open");
    OpenwithNotepad1 = Item(this, files, "OpenwithNotepad1", "Open with Text editor");
    N18 = Line(this, files, "N18");
    Find1 = Item(this, files, "Find1", "Find ...", 22);
    N19 = Line(this, files, "N19");
    SelectAll1 = Item(this, files, "SelectAll1", "Select All");
    InvertSelection1 = Item(this, files, "InvertSelection1", "Invert Selection");
    SelectbyMask2 = Item(this, files, "SelectbyMask2", "Select by Mask");
    N20 = Line(this, files, "N20");
    SetFileSize1 = Item(this, files, "SetFileSize1", "Set File Size");
    ViewFileInformation1 = Item(this, files, "ViewFileInformation1", "View File Information", 23);
    ViewFileInformation1->Enabled = false;

    PopupMenu4 = new TPopupMenu(this);
    PopupMenu4->Name = "PopupMenu4";
    PopupMenu4->Images = ImageList1;
    Recover2 = Item(this, PopupMenu4->Items, "Recover2", "Recover ...", 16);
    N24 = Line(this, PopupMenu4->Items, "N24");
    SelectAll2 = Item(this, PopupMenu4->Items, "SelectAll2", "Select All");
    InvertSelection2 = Item(this, PopupMenu4->Items, "InvertSelection2", "Invert Selection");

    // Left without Images: its one item carries no picture. Its item's name matches
    // TForm1::ClearLog1Click, which empties the message list.
    PopupMenu2 = new TPopupMenu(this);
    PopupMenu2->Name = "PopupMenu2";
    ClearLog1 = Item(this, PopupMenu2->Items, "ClearLog1", "Clear All Messages");
}
