// Which handler each event of the main window's controls is bound to.
#include "app/main_form.h"

namespace {

// Wraps a pointer to a TForm1 method taking only a sender into a TNotifyEvent closure that calls
// it on the captured form. Only handlers with that one-argument shape can go through here, so
// every other event signature in BindEvents gets its own forwarding lambda.
template <class F>
TNotifyEvent Bind(TForm1* form, F method) {
    return [form, method](TObject* sender) { (form->*method)(sender); };
}

}  // namespace

// Wires every control and menu event to its TForm1 handler. Each closure captures this, so events
// always run on this form instance. Several toolbar buttons and menu items share one handler so
// that both routes do the same thing: the toolbar's Load, the menu's x3 and AddImage; Save and x4;
// Help and U1.
void TForm1::BindEvents() {
    OnShow = Bind(this, &TForm1::FormShow);
    // OnClose hands over the close action by reference, so FormClose can change it; Bind cannot
    // carry that second argument.
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnResize = Bind(this, &TForm1::FormResize);

    // The tree's events carry node, key, mouse or drawing arguments, and some are by-reference
    // outputs (allow, result, defaultDraw). The handlers set these outputs to steer expansion,
    // sort order and drawing.
    trDrives->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        trDrivesMouseUp(s, b, sh, x, y);
    };
    trDrives->OnKeyUp = [this](TObject* s, WORD& key, TShiftState sh) {
        trDrivesKeyUp(s, key, sh);
    };
    trDrives->OnExpanding = [this](TObject* s, TTreeNode* n, bool& allow) {
        trDrivesExpanding(s, n, allow);
    };
    trDrives->OnCollapsed = [this](TObject* s, TTreeNode* n) { trDrivesCollapsed(s, n); };
    trDrives->OnDeletion = [this](TObject* s, TTreeNode* n) { trDrivesDeletion(s, n); };
    trDrives->OnCompare = [this](TObject* s, TTreeNode* a, TTreeNode* b, int data, int& result) {
        trDrivesCompare(s, a, b, data, result);
    };
    trDrives->OnAdvancedCustomDrawItem = [this](TCustomTreeView* s, TTreeNode* n,
                                                TCustomDrawState st, TCustomDrawStage stage,
                                                bool& images, bool& defaultDraw) {
        trDrivesAdvancedCustomDrawItem(s, n, st, stage, images, defaultDraw);
    };

    // Clicking a row in the file list opens it in the preview. FilesClick does nothing while there
    // is no Player.
    Files->OnClick = Bind(this, &TForm1::FilesClick);
    Files->OnDblClick = Bind(this, &TForm1::FilesDblClick);
    Files->OnKeyPress = [this](TObject* s, char& key) { FilesKeyPress(s, key); };
    Files->OnKeyUp = [this](TObject* s, WORD& key, TShiftState sh) { FilesKeyUp(s, key, sh); };
    Files->OnColumnClick = [this](TObject* s, TListColumn* column) { FilesColumnClick(s, column); };
    Files->OnCompare = [this](TObject* s, TListItem* a, TListItem* b, int data, int& result) {
        FilesCompare(s, a, b, data, result);
    };
    Files->OnAdvancedCustomDrawItem = [this](TCustomListView* s, TListItem* item,
                                             TCustomDrawState state, TCustomDrawStage stage,
                                             bool& defaultDraw) {
        FilesAdvancedCustomDrawItem(s, item, state, stage, defaultDraw);
    };
    Files->OnSelectItem = [this](TObject* s, TListItem* item, bool selected) {
        FilesSelectItem(s, item, selected);
    };
    // A click on a search hit previews the row's stored item data in the same way, using the
    // selected item.
    sListView2->OnClick = Bind(this, &TForm1::sListView2Click);
    sListView2->OnKeyPress = [this](TObject* s, char& key) { sListView2KeyPress(s, key); };
    sListView2->OnKeyUp = [this](TObject* s, WORD& key, TShiftState sh) {
        sListView2KeyUp(s, key, sh);
    };
    sListView2->OnDeletion = [this](TObject* s, TListItem* item) { sListView2Deletion(s, item); };
    sTabSheet2->OnShow = Bind(this, &TForm1::sTabSheet2Show);
    sSplitter2->OnResize = Bind(this, &TForm1::sSplitter2Resize);
    sPageControl1->OnResize = Bind(this, &TForm1::sPageControl1Resize);

    // The toolbar buttons, left to right as BuildToolBar creates them. Find and Options lead to
    // the same handlers as the menu entries further down.
    ToolButton11->OnClick = Bind(this, &TForm1::AddImage);
    ToolButton10->OnClick = Bind(this, &TForm1::x4Click);
    ToolButton1->OnClick = Bind(this, &TForm1::ToolButton1Click);
    ToolButton2->OnClick = Bind(this, &TForm1::ToolButton2Click);
    ToolButton4->OnClick = Bind(this, &TForm1::ToolButton4Click);
    ToolButton3->OnClick = Bind(this, &TForm1::ToolButton3Click);
    ToolButton5->OnClick = Bind(this, &TForm1::U1Click);

    // Main menu items reuse the toolbar's handlers. For example, x1, Recover1 and Recover2 all run
    // ToolButton1Click, and Open2 and Open1 run FilesDblClick like a double-click on a row.
    x1->OnClick = Bind(this, &TForm1::ToolButton1Click);
    Open2->OnClick = Bind(this, &TForm1::FilesDblClick);
    OpenwithTextEditor1->OnClick = Bind(this, &TForm1::OpenwithNotepad1Click);
    x3->OnClick = Bind(this, &TForm1::AddImage);
    x4->OnClick = Bind(this, &TForm1::x4Click);
    E1->OnClick = Bind(this, &TForm1::E1Click);
    F3->OnClick = Bind(this, &TForm1::ToolButton4Click);
    Selec1->OnClick = Bind(this, &TForm1::SelectAll1Click);
    SelectNone1->OnClick = Bind(this, &TForm1::InvertSelection1Click);
    U2->OnClick = Bind(this, &TForm1::ToolButton2Click);
    S1->OnClick = Bind(this, &TForm1::S1Click);
    R2->OnClick = Bind(this, &TForm1::R2Click);
    O1->OnClick = Bind(this, &TForm1::ToolButton3Click);
    U1->OnClick = Bind(this, &TForm1::U1Click);
    C1->OnClick = Bind(this, &TForm1::C1Click);
    T1->OnClick = Bind(this, &TForm1::T1Click);
    C2->OnClick = Bind(this, &TForm1::C2Click);
    W1->OnClick = Bind(this, &TForm1::W1Click);
    A1->OnClick = Bind(this, &TForm1::A1Click);

    // FileMenu is the file list's context menu, assigned in BuildLayout. Its OnPopup runs before
    // it shows, so FileMenuPopup can adjust the items first.
    FileMenu->OnPopup = Bind(this, &TForm1::FileMenuPopup);
    Recover1->OnClick = Bind(this, &TForm1::ToolButton1Click);
    Open1->OnClick = Bind(this, &TForm1::FilesDblClick);
    OpenwithNotepad1->OnClick = Bind(this, &TForm1::OpenwithNotepad1Click);
    Find1->OnClick = Bind(this, &TForm1::ToolButton4Click);
    SelectAll1->OnClick = Bind(this, &TForm1::SelectAll1Click);
    InvertSelection1->OnClick = Bind(this, &TForm1::InvertSelection1Click);
    SelectbyMask2->OnClick = Bind(this, &TForm1::SelectbyMask2Click);
    SetFileSize1->OnClick = Bind(this, &TForm1::SetFileSize1Click);

    // PopupMenu4 is the context menu of the search-results list, sListView2.
    PopupMenu4->OnPopup = Bind(this, &TForm1::PopupMenu4Popup);
    Recover2->OnClick = Bind(this, &TForm1::ToolButton1Click);
    SelectAll2->OnClick = Bind(this, &TForm1::SelectAll1Click);
    InvertSelection2->OnClick = Bind(this, &TForm1::InvertSelection1Click);
    ClearLog1->OnClick = Bind(this, &TForm1::ClearLog1Click);
}
