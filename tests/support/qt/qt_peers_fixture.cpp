#include "tests/support/qt/qt_peers_fixture.h"

#include <QApplication>
#include <cstdlib>
#include <utility>

#include "platform/vcl/qt/peers.h"

namespace qttest {

::testing::AssertionResult PeersStarted() {
    if (vcl::qt::EnablePeers()) return ::testing::AssertionSuccess();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return ::testing::AssertionFailure()
           << "the Qt peers need a display or QT_QPA_PLATFORM=offscreen (QT_QPA_PLATFORM="
           << (platform ? platform : "(unset)") << ")";
}

void Pump() {
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
    vcl::qt::SyncAll();
    QCoreApplication::processEvents();
}

TSampleForm::TSampleForm(TComponent* owner) : TForm(owner) {
    Name = "Form1";
    Caption = "Sample";
    SetBounds(0, 0, 840, 560);
    Menu = new TMainMenu(this);
    auto* file = new TMenuItem(this);
    file->Caption = "&File";
    Menu->Items->Add(file);
    Recover = new TMenuItem(this);
    Recover->Caption = "Recover ";
    Recover->ShortCut = TextToShortCut("Ctrl+R");
    Recover->OnClick = [this](TObject*) { ++recoverClicks; };
    file->Add(Recover);
    auto* edit = new TMenuItem(this);
    edit->Caption = "&Edit";
    Menu->Items->Add(edit);
    SelectAll = new TMenuItem(this);
    SelectAll->Caption = "Select All";
    SelectAll->ShortCut = TextToShortCut("Ctrl+A");
    SelectAll->OnClick = [this](TObject*) { ++selectAllClicks; };
    edit->Add(SelectAll);
    Images = new TImageList(this);
    TBitmap pic;
    pic.SetSize(16, 16);
    pic.Canvas->Brush->Color = clYellow;
    pic.Canvas->FillRect(2, 4, 14, 13);
    Images->AddMasked(&pic, clWhite);
    Images->AddThemeIcon("drive-harddisk", &pic);
    auto* bar = new TsToolBar(this);
    bar->Align = alTop;
    bar->Height = 53;
    bar->ButtonWidth = 54;
    bar->ButtonHeight = 36;
    bar->ShowCaptions = true;
    bar->Images = Images;
    bar->Parent = this;
    for (const char* caption : {"Load", "Save", "-", "Recover"}) {
        auto* b = new TToolButton(this);
        b->Caption = caption;
        b->Style = std::string(caption) == "-" ? tbsSeparator : tbsButton;
        b->ImageIndex = 0;
        b->Parent = bar;
    }
    auto* status = new TsStatusBar(this);
    status->Panels->Add()->Width = 500;
    status->Panels->Items[0]->Text = "Ready";
    status->Parent = this;
    auto* upper = new TsPanel(this);
    upper->Align = alTop;
    upper->Height = 300;
    upper->BevelOuter = bvNone;
    upper->Parent = this;
    Tree = new TsTreeView(this);
    Tree->Align = alLeft;
    Tree->Width = 300;
    Tree->Images = Images;
    Tree->Parent = upper;
    auto* splitter = new TsSplitter(this);
    splitter->Align = alLeft;
    splitter->Width = 5;
    splitter->Parent = upper;
    Files = new TsListView(this);
    Files->Align = alClient;
    Files->ViewStyle = vsReport;
    Files->MultiSelect = true;
    Files->SmallImages = Images;
    for (auto [caption, width] : {std::pair{"File Name", 190}, {"Size", 80}, {"~full_size", 0}}) {
        TListColumn* c = Files->Columns->Add();
        c->Caption = caption;
        c->Width = width;
    }
    Files->Columns->Items[1]->Alignment = taRightJustify;
    Files->Parent = upper;
    Files->OnKeyPress = [this](TObject*, char& key) {
        listKeys.push_back("press " + std::to_string(key));
    };
    Files->OnKeyUp = [this](TObject*, WORD& key, TShiftState) {
        listKeys.push_back("up " + std::to_string(key));
    };
    auto* pages = new TsPageControl(this);
    pages->Align = alClient;
    pages->Parent = this;
    for (const char* caption : {"Messages", "Preview", "Search Results"}) {
        auto* sheet = new TsTabSheet(this);
        sheet->Caption = caption;
        sheet->PageControl = pages;
    }
    auto* label = new TsLabel(this);
    label->Caption = "Loading ...";
    label->SetBounds(12, 12, 200, 16);
    label->Parent = pages->Pages[0];
}

void QtPeers::SetUpTestSuite() {
    ASSERT_TRUE(PeersStarted());
    Application->Initialize();
}

void QtPeers::SetUp() {
    ASSERT_TRUE(vcl::qt::PeersEnabled());
    form = std::make_unique<TSampleForm>(nullptr);
    form->Show();
    Pump();
}

void QtPeers::TearDown() {
    form.reset();
    Pump();
}

QTreeView* QtPeers::ListWidget() { return static_cast<QTreeView*>(vcl::qt::WidgetOf(form->Files)); }

QTreeView* QtPeers::TreeWidget() { return static_cast<QTreeView*>(vcl::qt::WidgetOf(form->Tree)); }

}  // namespace qttest
