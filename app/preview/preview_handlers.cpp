// The main window's preview handlers.
#include "app/preview/preview_handlers.h"

#include "app/preview/pane_caption.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"

namespace {

// This is the page index the file-list click switches the page control to, once before the preview
// and again when PreviewFile returns true.
constexpr int kPreviewPage = 1;

// Passes true as the read's default, so the preview is on unless the setting is stored as false.
bool PreviewEnabled() { return Settings::ReadBool(Settings::Keys::PreviewEnable, true); }

// IsBackgroundRecovery is always 0 and ItemData is left unset here, so a caller that needs item
// data sets it on the returned request. A null node and row is how the panel reset asks for an
// empty preview.
TPreviewRequest RequestFor(const PreviewPanel& panel, TTreeNode* node, TListItem* row, HWND window,
                           const TNotifyEvent& layout) {
    TPreviewRequest request;
    request.SourceNode = node;
    request.FileRow = row;
    request.CaptionLabel = panel.Caption;
    request.TextView = panel.Text;
    request.ImageView = panel.Image;
    request.WindowHandle = window;
    request.IsBackgroundRecovery = 0;
    request.OnLayout = layout;
    request.List = panel.List;
    return request;
}

// A flag the form does not provide counts as clear, so it never blocks a preview.
bool IsSet(const std::atomic<uint8_t>* flag) { return flag && flag->load() != 0; }

TListItem* SelectedRow(TListView* list) {
    return list ? static_cast<TListItem*>(list->Selected) : nullptr;
}

}  // namespace

// Any running load, recovery, search or image save refuses the preview without touching
// Previewing. A null Previewing returns true, and then there is nothing to release. The exchange
// from 0 to 1 succeeds for only one caller at a time.
bool PreviewBusyBytes::TryTakePreviewing() const {
    if (IsSet(Loading) || IsSet(Recovering) || IsSet(Searching) || IsSet(SavingImage)) return false;
    if (!Previewing) return true;
    uint8_t idle = 0;
    return Previewing->compare_exchange_strong(idle, 1);
}

// This clears the flag without checking who set it, so call it only after TryTakePreviewing
// returned true.
void PreviewBusyBytes::ReleasePreviewing() const {
    if (Previewing) Previewing->store(0);
}

void PreviewFilesClick(TPlayer& player, const PreviewPanel& panel, TTreeView* tree,
                       TPageControl* pages, TTreeNode* currentResultNode,
                       const PreviewBusyBytes& busy, HWND window, const TNotifyEvent& layout) {
    if (!PreviewEnabled()) return;
    TTreeNode* selected = tree ? static_cast<TTreeNode*>(tree->Selected) : nullptr;
    // When the selected node's parent is the node a running scan fills, the click skips the busy
    // gate.
    const bool scanFillsParent =
        selected && selected->Parent && selected->Parent == currentResultNode;
    // The flag is released only when this click took it, so a gated-off click never clears another
    // caller's flag.
    bool took = false;
    if (!scanFillsParent) {
        if (!busy.TryTakePreviewing()) return;
        took = true;
    }
    if (pages) pages->ActivePageIndex = kPreviewPage;
    TPreviewRequest request = RequestFor(panel, selected, SelectedRow(panel.List), window, layout);
    if (player.PreviewFile(&request) && pages) pages->ActivePageIndex = kPreviewPage;
    if (took) busy.ReleasePreviewing();
}

void PreviewSearchHitClick(TPlayer& player, const PreviewPanel& panel, TTreeView* tree,
                           TreeNodeData* hitData, const PreviewBusyBytes& busy, HWND window,
                           const TNotifyEvent& layout) {
    if (!PreviewEnabled()) return;
    // If the gate refuses, the old preview stays; it is cleared only once the flag is held.
    if (!busy.TryTakePreviewing()) return;
    player.ClearPreview("", false);
    TPreviewRequest request =
        RequestFor(panel, tree ? static_cast<TTreeNode*>(tree->Selected) : nullptr,
                   SelectedRow(panel.List), window, layout);
    // This is set after RequestFor because RequestFor never fills ItemData.
    request.ItemData = hitData;
    player.PreviewFile(&request);
    busy.ReleasePreviewing();
}

void PreviewEnableToggle(TMenuItem* item, TsLabel* filesCaption, TsLabel* searchCaption) {
    if (!item) return;
    // Checked already holds the new state. Turning the item on only stores true, while turning it
    // off also empties both pane captions.
    if (item->Checked) {
        Settings::WriteBool(Settings::Keys::PreviewEnable, true);
        item->Checked = true;
        return;
    }
    Settings::WriteBool(Settings::Keys::PreviewEnable, false);
    item->Checked = false;
    SetPaneCaption(filesCaption, "");
    SetPaneCaption(searchCaption, "");
}

void PreviewResetPanel(TPlayer& player, const PreviewPanel& panel, HWND window,
                       const TNotifyEvent& layout) {
    // The null node and null row make this request the empty panel.
    TPreviewRequest request = RequestFor(panel, nullptr, nullptr, window, layout);
    player.PreviewFile(&request);
}

// Only the player is touched; the captions are left as they are.
void PreviewResetSound(TPlayer& player) { player.ReleasePreview(); }
