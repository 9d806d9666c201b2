/*
 * Test support for the Qt peers. PeersStarted turns them on and explains a failure by the
 * QT_QPA_PLATFORM setting. Pump runs the application's messages, the peers' sync and Qt's queue so
 * the widgets catch up. ListEachFilter drives a real QFileDialog from a timer that fires inside
 * the modal Execute loop, records what each filter lists, then cancels or accepts. The QtPeers
 * fixture starts the peers once per suite, shows a fresh TSampleForm before each test and destroys
 * it after, pumping both times.
 */
#include "tests/support/qt/qt_peers_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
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

namespace {

// The files a file dialog's list shows now: rows that are no folder and that
// its filter leaves enabled, sorted.
std::vector<std::string> ListedFiles(QFileDialog* dialog) {
    auto* view = dialog->findChild<QListView*>("listView");
    auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
    // A sentinel name in place of a list makes any expected listing fail with a readable message.
    if (!model) return {"(the dialog has no list of files)"};
    std::vector<std::string> names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        // Folders are skipped, and so are rows that the filter greys out instead of hiding.
        if (model->isDir(index) || !(model->flags(index) & Qt::ItemIsEnabled)) continue;
        names.push_back(model->fileName(index).toStdString());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The folder model reads the folder on a thread of its own: wait until every
// entry is in, whatever the filter, then let the filter hide what it hides.
void WaitForFolder(QFileDialog* dialog, const std::string& folder) {
    auto* view = dialog->findChild<QListView*>("listView");
    auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
    if (!model) return;
    // Counts every entry on disk, folders included, as the row count to wait for.
    const int entries = static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                                       std::filesystem::directory_iterator()));
    const bool disables = model->nameFilterDisables();
    // With this on, names the filter rejects stay as disabled rows instead of being dropped, so
    // the row count can reach the entry count under any filter.
    model->setNameFilterDisables(true);
    QDeadlineTimer deadline(std::chrono::seconds(30));
    // Gives up after 30 seconds rather than hanging; the listings then hold whatever rows had
    // loaded.
    while (model->rowCount(view->rootIndex()) < entries && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    model->setNameFilterDisables(disables);
    // Extra rounds after the setting is restored let the filter take effect before any rows are
    // read.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

}  // namespace

FileDialogListing ListEachFilter(TOpenDialog& dialog, const std::string& folder, bool pick) {
    FileDialogListing listing;
    bool seen = false;
    // Execute runs a modal loop, so this slot runs inside it every 10 ms until a QFileDialog is
    // the active modal widget.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown) return;
        // Stopped at once, so the work below runs for one dialog only, even though it spins the
        // event loop itself.
        watch.stop();
        seen = true;
        WaitForFolder(shown, folder);
        const QStringList filters = shown->nameFilters();
        auto* combo = shown->findChild<QComboBox*>("fileTypeCombo");
        // Read before any filter is chosen, so it is the filter the dialog opened on; it is -1
        // when there is no combo box.
        listing.startFilter = combo ? combo->currentIndex() : -1;
        // With no filters, the single listing has empty text.
        if (filters.isEmpty()) listing.filters.push_back({"", ListedFiles(shown)});
        // Chosen as the user does, in the box of file types.
        auto choose = [&](int i) {
            if (combo) {
                combo->setCurrentIndex(i);
                // setCurrentIndex alone does not emit activated, the signal a user's choice sends,
                // so it is emitted by hand.
                emit combo->activated(i);
            } else {
                shown->selectNameFilter(filters[i]);
            }
            for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
        };
        for (int i = 0; i < filters.size(); ++i) {
            choose(i);
            listing.filters.push_back(
                {combo ? combo->itemText(i).toStdString() : filters[i].toStdString(),
                 ListedFiles(shown)});
        }
        // Returns to the first filter so that a pick chooses from that filter's list.
        if (!filters.isEmpty()) choose(0);
        const std::vector<std::string> first = ListedFiles(shown);
        auto* name = shown->findChild<QLineEdit*>("fileNameEdit");
        // Rejecting makes Execute return false. If pick is set but nothing is listed, the check on
        // Execute below then fails.
        if (!pick || first.empty() || !name) return shown->reject();
        // Typed as a user does: selectFile leaves the name field alone while
        // it has the focus.
        name->setText(QString::fromStdString(first.front()));
        // Queued, so accept runs after this slot returns, from the dialog's own loop.
        QMetaObject::invokeMethod(shown, "accept", Qt::QueuedConnection);
    });
    watch.start(10);
    dialog.InitialDir = folder;
    dialog.FileName = "";
    // Execute yields true only when the slot accepted a file.
    EXPECT_EQ(dialog.Execute(), pick);
    EXPECT_TRUE(seen) << "no file dialog showed";
    return listing;
}

// GoogleTest calls this to print a FilterListing in failure messages, as "text": [files].
void PrintTo(const FilterListing& listing, std::ostream* os) {
    *os << '"' << listing.shown << "\": " << ::testing::PrintToString(listing.files);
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
    // The image list holds one masked picture and one theme icon, and the tool buttons below use
    // index 0.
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
    // Key events on the list are logged with the numeric key, as "press <code>" and "up <code>",
    // so a test can see which events reached it.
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
    // The peers start once for the whole suite, before Application is initialized; SetUp checks
    // again so that each test fails on its own if they are off.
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
    // The form goes first, and Pump then serves what its destruction left queued before the next
    // test's form appears.
    form.reset();
    Pump();
}

// The report-style list's widget is cast to QTreeView, the type these helpers take its peer to be.
QTreeView* QtPeers::ListWidget() { return static_cast<QTreeView*>(vcl::qt::WidgetOf(form->Files)); }

QTreeView* QtPeers::TreeWidget() { return static_cast<QTreeView*>(vcl::qt::WidgetOf(form->Tree)); }

}  // namespace qttest
