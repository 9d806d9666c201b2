// A click on the drive tree (or an arrow key, or a node run by code) becomes
// one listing of the node; and the tree's drawing, sorting and deletion.
#include <cctype>

#include "app/engine.h"
#include "app/file_sort.h"
#include "app/main_form.h"
#include "app/node_records.h"
#include "app/tree_images.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

namespace {

bool IsChildOf(TTreeNode* node, TTreeNode* parent) {
    return node != nullptr && parent != nullptr && node->Parent == parent;
}

bool IsRescanCommand(const TreeNodeData* record) {
    return record && record->ItemType == ITEM_TYPE_COMMAND && record->Param == CMD_RESCAN2;
}

void CallPause(ThreadStatus& status, bool resume) {
    PauseProc proc = resume ? status.Resume : status.Pause;
    if (proc) proc(resume ? status.ResumeContext : status.PauseContext);
}

}  // namespace

void TForm1::trDrivesMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                             int Y) {
    bool paused = false;
    bool tookLoading = false;
    TTreeNode* node = nullptr;
    uint32_t handOvers = 0;

    auto finish = [&] {
        TreeClickState = 0;
        if (paused) {
            CallPause(Status, true);
            return;
        }
        // Only a flag this call took is released; a command that handed it on
        // (or a scan that still runs) keeps it.
        if (tookLoading && handOvers == LoadingHandOvers && !WorkRunning) Busy.Loading = 0;
        SetStatusText("");
    };

    if (NodeToRun != nullptr) {
        node = NodeToRun;
        NodeToRun = nullptr;
    } else if (Button != mbLeft) {
        return;
    } else if (PendingNodeSet) {
        // The arrow keys list the node they selected, under the same busy flag as a click.
        PendingNodeSet = 0;
        node = PendingNode;
        PendingNode = nullptr;
        if (!TryBeginLoading()) return;
        tookLoading = true;
        handOvers = LoadingHandOvers;
        if (node == nullptr) return finish();
    } else {
        if (IsChildOf(trDrives->Selected, CurrentResultNode)) {
            CallPause(Status, false);
            paused = true;
        }
        if (TreeClickState == 2 && !paused) return finish();
        if (!TryBeginLoading() || Busy.SavingImage) {
            trDrives->Selected = nullptr;
            if (paused) CallPause(Status, true);
            return;
        }
        tookLoading = true;
        handOvers = LoadingHandOvers;
        node = trDrives->GetNodeAt(X, Y);
        if (node == nullptr) return finish();
    }

    TreeNodeData* record = NodeRecord(node);
    if (paused) {
        if ((record && record->ItemType == ITEM_TYPE_SOURCE) || IsRescanCommand(record)) {
            Files->Items->Clear();
            trDrives->Selected = CurrentResultNode;
            return finish();
        }
    } else if (IsRescanCommand(record)) {
        const std::string question = g(122, "Continue and lost current search results ?");
        if (MessageBoxA(GetHandle(), question.c_str(), "", MB_OKCANCEL | MB_ICONQUESTION) ==
            IDCANCEL)
            return finish();
    }

    trDrives->Selected = node;
    Status.CurrentNode = node;
    Status.CurrentNodeData = record;
    // Whatever leaves the listing, the busy flag it took is released, or
    // every later click would be refused.
    bool listed = false;
    try {
        listed = ListCurrentNode(this, RescanRequested != 0, paused);
    } catch (...) {
        finish();
        throw;
    }
    // A command may delete the node it ran from ("< Rescan >" empties its
    // command node and lists that instead): only a node still current is kept.
    if (listed && Status.CurrentNode == node) RememberListedNode(node);
    finish();
}

void TForm1::RememberListedNode(TTreeNode* node) {
    FreeItemData(this, ItemManager->Info.Data);
    ItemManager->Info.Data = nullptr;
    ItemManager->Info.Caption = node->Text;
    const TreeNodeData* record = NodeRecord(node);
    if (record == nullptr) {
        ReportError(this,
                    "AllocAndCopyDataEx: TTreeNode* SourceNode=0. please use AllocItemData to "
                    "alloc data only");
        return;
    }
    ItemManager->Info.Data = CopyNodeRecord(record);
    if (ItemManager->Info.Data == nullptr)
        ReportError(this, g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
}

void TForm1::trDrivesKeyUp(TObject* Sender, WORD& Key, TShiftState Shift) {
    if (Key != VK_UP && Key != VK_DOWN) return;
    PendingNodeSet = 1;
    PendingNode = trDrives->Selected;
    trDrivesMouseUp(Sender, mbLeft, TShiftState(), -1, -1);
    // A refused listing must not leave its node for the next click.
    PendingNodeSet = 0;
    PendingNode = nullptr;
}

void TForm1::trDrivesExpanding(TObject* Sender, TTreeNode* Node, bool& AllowExpansion) {
    TreeClickState = 2;
    AllowExpansion = true;
}

void TForm1::trDrivesCollapsed(TObject* Sender, TTreeNode* Node) {
    TreeClickState = 2;
    // A selection hidden inside the collapsed node moves up to it, as the
    // platform's tree does: the user still sees which node the list shows.
    TTreeNode* selected = trDrives->Selected;
    for (TTreeNode* p = selected ? selected->GetParent() : nullptr; p; p = p->GetParent())
        if (p == Node) {
            trDrives->Selected = Node;
            break;
        }
}

void TForm1::trDrivesDeletion(TObject* Sender, TTreeNode* Node) {
    FreeItemData(this, NodeRecord(Node));
    Node->Data = nullptr;
    // Nothing may keep pointing at a node that is gone.
    if (Status.CurrentNode == Node) {
        Status.CurrentNode = nullptr;
        Status.CurrentNodeData = nullptr;
    }
    if (CurrentResultNode == Node) CurrentResultNode = nullptr;
    if (NodeToRun == Node) NodeToRun = nullptr;
    if (PendingNode == Node) PendingNode = nullptr;
    if (Node == ItemManager->LogicalGroup) ItemManager->LogicalGroup = nullptr;
    if (Node == ItemManager->PhysicalGroup) ItemManager->PhysicalGroup = nullptr;
    if (Node == ItemManager->ImagesGroup) ItemManager->ImagesGroup = nullptr;
    for (TTreeNode*& sub : ItemManager->LogicalSubGroups)
        if (sub == Node) sub = nullptr;
}

int CompareTreeNodes(const TTreeNode* a, const TTreeNode* b, const AnsiString& rescanCaption) {
    auto last = [](const TTreeNode* n) {
        return n->ImageIndex == IMG_LOST_FILES || n->ImageIndex == IMG_SORT_LAST;
    };
    // Each rule compares both nodes alike, so the order is a strict weak one.
    if (last(a) != last(b)) return last(a) ? 1 : -1;
    if (a->ImageIndex != b->ImageIndex) return a->ImageIndex < b->ImageIndex ? -1 : 1;
    if (const int byStart = ComparePartitionStarts(a, b)) return byStart;
    const bool ra = a->Text == rescanCaption, rb = b->Text == rescanCaption;
    if (ra != rb) return ra ? 1 : -1;
    const std::string& x = a->Text.str();
    const std::string& y = b->Text.str();
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const int cx = (x[i] >= 'A' && x[i] <= 'Z') ? x[i] + 32 : static_cast<unsigned char>(x[i]);
        const int cy = (y[i] >= 'A' && y[i] <= 'Z') ? y[i] + 32 : static_cast<unsigned char>(y[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return 0;
}

void TForm1::trDrivesCompare(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2, int Data,
                             int& Compare) {
    Compare = CompareTreeNodes(Node1, Node2, g(64, "< Rescan >").c_str());
}

void TForm1::trDrivesAdvancedCustomDrawItem(TCustomTreeView* Sender, TTreeNode* Node,
                                            TCustomDrawState State, TCustomDrawStage Stage,
                                            bool& PaintImages, bool& DefaultDraw) {
    const TreeNodeData* record = NodeRecord(Node);
    if (record == nullptr) return;
    TFont* font = Sender->Canvas->Font;
    font->Style.Clear();
    if (record->ItemType == ITEM_TYPE_GROUP) {
        font->Size = 9;
        font->Color = vcl::RGBColor(117, 117, 117);
    } else if (record->ItemType == ITEM_TYPE_COMMAND) {
        font->Size = 8;
        font->Color = vcl::RGBColor(0, 0, 128);
        if (record->Param == CMD_RESCAN || record->Param == CMD_RESCAN2) font->Style << vcl::fsBold;
    } else {
        font->Size = 8;
        font->Color = clBlack;
    }
    if (State.Contains(cdsSelected)) font->Color = clWhite;
}
