// The controls of the main window as the form designer lays them out, in the
// order of the form file: language files key on the component names and the
// creation order, so both stay as they are.
#include "app/main_form.h"
#include "app/tree_images.h"

namespace {

// Creates a panel with no bevel and an empty caption, so it draws no text of its own, and docks it
// as asked.
TsPanel* MakePanel(TComponent* owner, TWinControl* parent, const char* name, TAlign align) {
    auto* panel = Make<TsPanel>(owner, parent, name);
    panel->Align = align;
    panel->BevelOuter = bvNone;
    panel->Caption = "";
    return panel;
}

// The image argument indexes the toolbar's Images list, which is ImageList1 as filled by
// FillToolImages.
TToolButton* MakeToolButton(TComponent* owner, TToolBar* bar, const char* name, const char* caption,
                            int image) {
    auto* button = Make<TToolButton>(owner, bar, name);
    button->Caption = caption;
    button->ImageIndex = image;
    button->Style = tbsButton;
    return button;
}

// An 8-pixel gap between groups of toolbar buttons; it takes no caption and no image.
TToolButton* MakeToolSeparator(TComponent* owner, TToolBar* bar, const char* name) {
    auto* button = Make<TToolButton>(owner, bar, name);
    button->Style = tbsSeparator;
    button->Width = 8;
    return button;
}

// Appends a column, so the columns' order is the order of the calls. A width of zero keeps a
// column out of sight while it still exists in the list.
void AddColumn(TListView* list, const char* caption, int width,
               TAlignment alignment = taLeftJustify) {
    TListColumn* column = list->Columns->Add();
    column->Caption = caption;
    column->Width = width;
    column->Alignment = alignment;
}

// A negative Height in VCL gives the character height in pixels, so -11 means 11-pixel text
// whatever the screen's DPI.
void SetFont(TFont* font, const char* name, int height, TColor color) {
    font->Name = name;
    font->Height = height;
    font->Color = color;
}

// The settings both file lists share.
void SetUpFileList(TsListView* list, TCustomImageList* images) {
    // Report view with multi-select. HideSelection false keeps the selection visible when the list
    // loses focus. AllocBy reserves room for that many items at a time as the list grows.
    list->ViewStyle = vsReport;
    list->MultiSelect = true;
    list->ReadOnly = true;
    list->HideSelection = false;
    list->Color = clWhite;
    list->ParentFont = false;
    SetFont(list->Font, "Tahoma", -11, clBlack);
    list->AllocBy = 70000;
    list->SmallImages = images;
}

}  // namespace

// Builds the whole window in code. The Build* calls run in the order the form file lists the
// components. Docking depends on creation order: controls with the same alignment stack in the
// order they are made, so reordering these calls moves panels and splitters.
void TForm1::BuildLayout() {
    Name = "Form1";
    Caption = "Karvo Recovery 4";
    Width = 840;
    Height = 627;
    Constraints->MinWidth = 600;
    Constraints->MinHeight = 400;
    Position = poDefaultPosOnly;
    ParentFont = false;
    SetFont(Font, "Verdana", -11, clWindowText);

    // Image lists first: the controls below refer to them.
    treeImages = new TImageList(this);
    treeImages->Name = "treeImages";
    ImageList1 = new TImageList(this);
    ImageList1->Name = "ImageList1";
    LogImages = new TImageList(this);
    LogImages->Name = "LogImages";
    FillTreeImages(treeImages);
    FillToolImages(ImageList1);
    FillLogImages(LogImages);

    BuildToolBar();
    BuildUpperPanel();
    BuildLowerArea();
    BuildMenus();
    BuildPopupMenus();
    BuildDialogs();
    // MainMenu1 and the popup menus exist only after BuildMenus and BuildPopupMenus, so these
    // links must come after those calls.
    Menu = MainMenu1;
    Files->PopupMenu = FileMenu;
    sListView2->PopupMenu = PopupMenu4;
    // Nothing else carries the "Clear All Messages" menu; the message list does.
    sListView1->PopupMenu = PopupMenu2;
}

// Captions are shown under the icons, so buttons are 54 by 36 pixels. The toolbar's own font is
// white.
void TForm1::BuildToolBar() {
    sToolBar1 = Make<TsToolBar>(this, this, "sToolBar1");
    sToolBar1->Align = alTop;
    sToolBar1->Height = 53;
    sToolBar1->BorderWidth = 3;
    sToolBar1->ButtonWidth = 54;
    sToolBar1->ButtonHeight = 36;
    sToolBar1->Flat = true;
    sToolBar1->ShowCaptions = true;
    sToolBar1->ShowHint = true;
    sToolBar1->ParentFont = false;
    SetFont(sToolBar1->Font, "Verdana", -11, clWhite);
    sToolBar1->Images = ImageList1;

    ToolButton11 = MakeToolButton(this, sToolBar1, "ToolButton11", "Load", 34);
    ToolButton10 = MakeToolButton(this, sToolBar1, "ToolButton10", "Save", 33);
    ToolButton7 = MakeToolSeparator(this, sToolBar1, "ToolButton7");
    ToolButton1 = MakeToolButton(this, sToolBar1, "ToolButton1", "Recover", 16);
    ToolButton2 = MakeToolButton(this, sToolBar1, "ToolButton2", "Update", 18);
    ToolButton15 = MakeToolSeparator(this, sToolBar1, "ToolButton15");
    ToolButton4 = MakeToolButton(this, sToolBar1, "ToolButton4", "Find", 22);
    ToolButton3 = MakeToolButton(this, sToolBar1, "ToolButton3", "Options", 20);
    ToolButton9 = MakeToolSeparator(this, sToolBar1, "ToolButton9");
    ToolButton5 = MakeToolButton(this, sToolBar1, "ToolButton5", "Help", 23);
}

// A fixed-height top band: the drive tree on the left, a splitter, then the file list filling the
// rest. The second splitter goes below the band and resizes its height.
void TForm1::BuildUpperPanel() {
    sPanel8 = MakePanel(this, this, "sPanel8", alTop);
    sPanel8->Height = 402;

    sPanel6 = MakePanel(this, sPanel8, "sPanel6", alLeft);
    sPanel6->Width = 433;
    sPanel6->BorderStyle = bsSingle;
    sPanel6->Color = clMedGray;
    // A 9-pixel white strip docked above the tree inside the tree's bordered panel.
    sPanel7 = MakePanel(this, sPanel6, "sPanel7", alTop);
    sPanel7->Height = 9;
    sPanel7->Color = clWhite;

    trDrives = Make<TsTreeView>(this, sPanel6, "trDrives");
    trDrives->Align = alClient;
    trDrives->BorderStyle = bsNone;
    trDrives->Color = clWhite;
    trDrives->ParentFont = false;
    SetFont(trDrives->Font, "Tahoma", -11, clWindowText);
    trDrives->ReadOnly = true;
    trDrives->HideSelection = false;
    trDrives->HotTrack = true;
    trDrives->RightClickSelect = true;
    trDrives->Indent = 19;
    trDrives->Images = treeImages;
    trDrives->ToolTips = false;
    trDrives->Tag = 10;

    // Docked alLeft after sPanel6, so the splitter sits on its right edge and drags its width.
    sSplitter1 = Make<TsSplitter>(this, sPanel8, "sSplitter1");
    sSplitter1->Align = alLeft;
    sSplitter1->Width = 5;
    sSplitter1->ResizeStyleUpdate = true;

    sPanel9 = MakePanel(this, sPanel8, "sPanel9", alClient);
    Files = Make<TsListView>(this, sPanel9, "Files");
    Files->Align = alClient;
    SetUpFileList(Files, treeImages);
    // The six visible columns come first. The three zero-width "~" columns follow them in this
    // fixed order.
    AddColumn(Files, "File Name", 190);
    AddColumn(Files, "Size", 80, taRightJustify);
    AddColumn(Files, "Type", 80);
    AddColumn(Files, "Date Created", 120);
    AddColumn(Files, "Date Modified", 120);
    AddColumn(Files, "Date Accessed", 120);
    AddColumn(Files, "~full_size", 0);
    AddColumn(Files, "~start_cluster", 0);
    AddColumn(Files, "~flags", 0);

    // The splitter's parent is the form itself, not the band, and it is created after sPanel8. It
    // therefore docks just below the band and changes the band's height.
    sSplitter2 = Make<TsSplitter>(this, this, "sSplitter2");
    sSplitter2->Align = alTop;
    sSplitter2->Height = 4;
    sSplitter2->Color = cl3DLight;
    sSplitter2->ResizeStyleUpdate = true;
}

// A 2-pixel left margin and a 3-pixel bottom margin frame the status bar, which has a single
// 500-pixel panel. The page control fills what is left and never shrinks below 130 pixels.
void TForm1::BuildLowerArea() {
    sPanel1 = MakePanel(this, this, "sPanel1", alLeft);
    sPanel1->Width = 2;
    sPanel2 = MakePanel(this, this, "sPanel2", alBottom);
    sPanel2->Height = 3;
    sStatusBar1 = Make<TsStatusBar>(this, this, "sStatusBar1");
    sStatusBar1->Align = alBottom;
    sStatusBar1->Height = 19;
    sStatusBar1->Panels->Add()->Width = 500;

    sPageControl1 = Make<TsPageControl>(this, this, "sPageControl1");
    sPageControl1->Align = alClient;
    sPageControl1->Constraints->MinHeight = 130;
    sPageControl1->MultiLine = true;
    sPageControl1->HotTrack = true;

    sTabSheet1 = Make<TsTabSheet>(this, sPageControl1, "sTabSheet1");
    sTabSheet1->PageControl = sPageControl1;
    sTabSheet1->Caption = "Messages";
    // The message list has no header and a single auto-sized column, so each message takes the
    // full width beside its LogImages icon.
    sListView1 = Make<TsListView>(this, sTabSheet1, "sListView1");
    sListView1->Align = alClient;
    sListView1->ViewStyle = vsReport;
    sListView1->ShowColumnHeaders = false;
    sListView1->ColumnClick = false;
    sListView1->MultiSelect = true;
    sListView1->ReadOnly = true;
    sListView1->SmallImages = LogImages;
    sListView1->AllocBy = 70000;
    sListView1->ParentFont = false;
    SetFont(sListView1->Font, "Verdana", -11, clBlack);
    sListView1->Columns->Add()->AutoSize = true;

    sTabSheet2 = Make<TsTabSheet>(this, sPageControl1, "sTabSheet2");
    sTabSheet2->PageControl = sPageControl1;
    sTabSheet2->Caption = "Preview";
    // Apart from sLabel2, every control on the preview tab starts hidden.
    Image1 = Make<TImage>(this, sTabSheet2, "Image1");
    Image1->Visible = false;
    Image1->Center = true;
    Image1->Proportional = true;
    Image1->IncrementalDisplay = true;
    sLabel1 = Make<TsLabel>(this, sTabSheet2, "sLabel1");
    sLabel1->Caption = "Loading ...";
    sLabel1->Visible = false;
    sLabel1->ParentFont = false;
    SetFont(sLabel1->Font, "Tahoma", -11, clWindowText);
    sLabel2 = Make<TsLabel>(this, sTabSheet2, "sLabel2");
    sLabel2->ParentFont = false;
    SetFont(sLabel2->Font, "Tahoma", -11, vcl::RGBColor(0, 41, 83));
    sLabel2->Font->Style << vcl::fsBold;
    // A caption longer than the pane (the words of a file not whole) goes on
    // in lines below, which the preview's layout makes room for.
    sLabel2->WordWrap = true;
    sLabel2->Tag = 10;
    sCheckBox1 = Make<TsCheckBox>(this, sTabSheet2, "sCheckBox1");
    sCheckBox1->Caption = "Enable preview";
    sCheckBox1->Visible = false;
    // The bar runs from 0 to 100, so its Position is a percentage.
    sProgressBar1 = Make<TsProgressBar>(this, sTabSheet2, "sProgressBar1");
    sProgressBar1->Visible = false;
    sProgressBar1->Min = 0;
    sProgressBar1->Max = 100;
    sProgressBar1->Smooth = true;
    sRichEdit1 = Make<TsRichEdit>(this, sTabSheet2, "sRichEdit1");
    sRichEdit1->Visible = false;
    sRichEdit1->ReadOnly = true;
    sRichEdit1->BorderStyle = bsNone;
    sRichEdit1->Color = cl3DLight;
    sRichEdit1->ParentFont = false;
    SetFont(sRichEdit1->Font, "Tahoma", -11, clWindowText);

    sTabSheet3 = Make<TsTabSheet>(this, sPageControl1, "sTabSheet3");
    sTabSheet3->PageControl = sPageControl1;
    sTabSheet3->Caption = "Search Results";
    // The header strip above the search hits: a fixed-size wrapping label, an image docked at the
    // right, and a rich edit in a smaller font.
    sPanel3 = Make<TsPanel>(this, sTabSheet3, "sPanel3");
    sPanel3->Align = alTop;
    sPanel3->Height = 45;
    sPanel3->Caption = "";
    sLabel3 = Make<TsLabel>(this, sPanel3, "sLabel3");
    sLabel3->SetBounds(12, 12, 481, 32);
    sLabel3->AutoSize = false;
    sLabel3->WordWrap = true;
    sLabel3->ParentFont = false;
    SetFont(sLabel3->Font, "Tahoma", -11, clBlack);
    sLabel3->Font->Style << vcl::fsBold;
    sLabel3->Tag = 10;
    Image2 = Make<TImage>(this, sPanel3, "Image2");
    Image2->Align = alRight;
    Image2->Width = 163;
    Image2->Visible = false;
    sRichEdit2 = Make<TsRichEdit>(this, sPanel3, "sRichEdit2");
    sRichEdit2->BorderStyle = bsNone;
    sRichEdit2->Color = cl3DLight;
    sRichEdit2->ParentFont = false;
    SetFont(sRichEdit2->Font, "Tahoma", -9, clWindowText);
    // The list shares the file list's settings but has no border, and header clicks do nothing. It
    // adds a fourth hidden column, "~Source", after the three that Files has.
    sListView2 = Make<TsListView>(this, sTabSheet3, "sListView2");
    sListView2->Align = alClient;
    SetUpFileList(sListView2, treeImages);
    sListView2->BorderStyle = bsNone;
    sListView2->ColumnClick = false;
    AddColumn(sListView2, "File Name", 200);
    AddColumn(sListView2, "Size", 100, taRightJustify);
    AddColumn(sListView2, "Type", 150);
    AddColumn(sListView2, "Date Created", 120);
    AddColumn(sListView2, "Date Modified", 120);
    AddColumn(sListView2, "Date Accessed", 130);
    AddColumn(sListView2, "~full_size", 0);
    AddColumn(sListView2, "~start_cluster", 0);
    AddColumn(sListView2, "~flags", 0);
    AddColumn(sListView2, "~Source", 0);

    // The Messages tab is shown first.
    sPageControl1->ActivePage = sTabSheet1;
}

// Shows the sort arrow on the Files header. With no sort column the index is -1, so no column
// shows an arrow; any nonzero FilesSortDescending counts as descending.
void TForm1::ShowFilesSortArrow() {
    Files->SortColumn = FilesSortColumn ? FilesSortColumn->Index : -1;
    Files->SortDescending = FilesSortDescending != 0;
}

void TForm1::BuildDialogs() {
    OpenImage = new TOpenDialog(this);
    OpenImage->Name = "OpenImage";
    OpenImage->Filter =
        "Raw Image / Container (*.00*, *.img, *.dd)|*.00*;*.img;*.dd|All Files (*.*)|*.*";
    // FilterIndex counts from 1, so 2 selects "All Files" as the first filter.
    OpenImage->FilterIndex = 2;
    SaveImageDialog = new TSaveDialog(this);
    SaveImageDialog->Name = "SaveImageDialog";
    // DefaultExt adds ".img" when the user types a name without an extension.
    SaveImageDialog->DefaultExt = "img";
    SaveImageDialog->Filter = "Raw Image / Container  (*.img)|*.img";
    FolderSelector = new TsPathDialog(this);
    FolderSelector->Name = "FolderSelector";
    FolderSelector->Root = "rfDesktop";
    sSkinManager1 = new TsSkinManager(this);
    sSkinManager1->Name = "sSkinManager1";
    // The skin manager is created but left inactive, so the window draws with default styling.
    sSkinManager1->Active = false;
    sSkinProvider1 = new TsSkinProvider(this);
    sSkinProvider1->Name = "sSkinProvider1";
    sSkinProvider1->ShowAppIcon = false;
}
