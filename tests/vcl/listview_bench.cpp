// Adds, sorts and scrolls 100,000 list rows, headless and with the Qt peer,
// and prints the times. Not a test: nothing here passes or fails.
#include <QApplication>
#include <QScrollBar>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/vcl/qt/peers.h"

namespace {

// Row count for the list run; the tree run uses its own count.
constexpr int kRows = 100000;

// Milliseconds elapsed since the given time, as a double.
double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// Each row gets a caption, two sub-items and an image index, as a file listing has. The number in
// each caption is (i * 7919) % kRows.
void Fill(TListView* list) {
    for (int i = 0; i < kRows; ++i) {
        TListItem* row = list->Items->Add();
        // Names in a scrambled order so the sort has work to do.
        row->Caption = AnsiString("file") + AnsiString((i * 7919) % kRows) + ".dat";
        row->SubItems->Add(AnsiString(i) + " KB");
        row->SubItems->Add("Data");
        row->ImageIndex = 35;
    }
}

// Runs the message loop three times, syncs the Qt peers and processes Qt events. Timings taken
// with a peer therefore include the work it defers.
void Pump() {
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
    vcl::qt::SyncAll();
    QCoreApplication::processEvents();
}

// Times four phases separately: add, sort, scroll and clear. Each phase run with a peer ends with
// Pump, so deferred work counts toward that phase.
void Run(const char* label, TListView* list, bool peer) {
    auto start = std::chrono::steady_clock::now();
    Fill(list);
    if (peer) Pump();
    double add = Ms(start);
    start = std::chrono::steady_clock::now();
    list->AlphaSort();
    if (peer) Pump();
    double sort = Ms(start);
    start = std::chrono::steady_clock::now();
    if (peer) {
        // With a peer, scrolling moves the Qt scroll bar from top to bottom in 21 steps and
        // repaints the viewport each time; headless, it only moves the top index.
        auto* view = static_cast<QTreeView*>(vcl::qt::WidgetOf(list));
        for (int step = 0; step <= 20; ++step) {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * step / 20);
            view->viewport()->repaint();
        }
    } else {
        for (int step = 0; step <= 20; ++step) list->SetTopIndex(kRows * step / 20);
    }
    double scroll = Ms(start);
    start = std::chrono::steady_clock::now();
    list->Items->Clear();
    if (peer) Pump();
    double clear = Ms(start);
    std::printf(
        "%-9s add %8.1f ms   sort %8.1f ms   scroll %7.1f ms   clear %7.1f ms   (%d rows)\n", label,
        add, sort, scroll, clear, kRows);
}

// A folder node with many sub-folders, as a large folder's listing makes.
void RunTree(const char* label, TTreeView* tree, bool peer) {
    constexpr int kNodes = 20000;
    auto start = std::chrono::steady_clock::now();
    TTreeNode* root = tree->Items->AddChild(nullptr, "root");
    for (int i = 0; i < kNodes; ++i)
        tree->Items->AddChild(root, AnsiString("folder") + AnsiString((i * 7919) % kNodes));
    // The root is expanded inside the add phase, so that phase includes the expansion.
    root->Expand(false);
    if (peer) Pump();
    double add = Ms(start);
    start = std::chrono::steady_clock::now();
    root->AlphaSort();
    if (peer) Pump();
    double sort = Ms(start);
    start = std::chrono::steady_clock::now();
    tree->Items->Clear();
    if (peer) Pump();
    double clear = Ms(start);
    std::printf("%-9s tree add %5.1f ms   sort %8.1f ms   clear %7.1f ms   (%d nodes)\n", label,
                add, sort, clear, kNodes);
}

// Builds an 800 by 600 form holding a report-style, multi-select list with three columns and, on
// the left, a 200-pixel tree named "tree". The list comes back through the out parameter, and
// callers find the tree by that name.
std::unique_ptr<TForm> MakeForm(TListView*& list) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 800, 600);
    list = new TListView(form.get());
    list->ViewStyle = vsReport;
    list->MultiSelect = true;
    list->Align = alClient;
    for (const char* c : {"File Name", "Size", "Type"}) list->Columns->Add()->Caption = c;
    list->Parent = form.get();
    auto* tree = new TTreeView(form.get());
    tree->Name = "tree";
    tree->Align = alLeft;
    tree->Width = 200;
    tree->Parent = form.get();
    return form;
}

}  // namespace

int main() {
    TListView* list = nullptr;
    {
        auto form = MakeForm(list);  // never shown: no peer
        Run("headless", list, false);
        // The form goes out of scope after this block, so the headless list and tree are gone
        // before the Qt run.
        RunTree("headless", static_cast<TTreeView*>(form->FindComponent("tree")), false);
    }
    // Without a usable display the peer run is skipped, and the program still returns 0.
    if (!vcl::qt::EnablePeers()) {
        std::printf(
            "Qt peer: no display and QT_QPA_PLATFORM unset; run with QT_QPA_PLATFORM=offscreen\n");
        return 0;
    }
    // The application is initialised before the form whose peers are measured is created and
    // shown.
    Application->Initialize();
    auto form = MakeForm(list);
    form->Show();
    // Pumping once after Show lets the peers come up before timing starts.
    Pump();
    Run("Qt peer", list, true);
    RunTree("Qt peer", static_cast<TTreeView*>(form->FindComponent("tree")), true);
    return 0;
}
