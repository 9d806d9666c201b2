// The main window's preview handlers: the click on a row of the file list or
// of the search results, "Enable Preview", "Reset sound subsystem", the panel
// reset and the closing. The window calls them in one line each through the
// templates at the end, which pick its controls by name.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/preview/player.h"

// The busy bytes of the window's long jobs.
struct PreviewBusyBytes {
    std::atomic<uint8_t>* Loading = nullptr;
    std::atomic<uint8_t>* Recovering = nullptr;
    std::atomic<uint8_t>* Searching = nullptr;
    std::atomic<uint8_t>* Previewing = nullptr;
    std::atomic<uint8_t>* SavingImage = nullptr;
    // Takes Previewing when no job runs; false (nothing taken) otherwise.
    bool TryTakePreviewing() const;
    void ReleasePreviewing() const;
};

// The controls a preview is shown on.
struct PreviewPanel {
    TsLabel* Caption = nullptr;
    TsRichEdit* Text = nullptr;
    TImage* Image = nullptr;
    TListView* List = nullptr;
};

// A click on a row of the file list (also its keyboard handlers). A click on
// a file of a folder whose parent a running scan fills skips the busy gate.
void PreviewFilesClick(TPlayer& player, const PreviewPanel& panel, TTreeView* tree,
                       TPageControl* pages, TTreeNode* currentResultNode,
                       const PreviewBusyBytes& busy, HWND window, const TNotifyEvent& layout);
// A click on a search hit: the previous preview goes first, wherever it was
// shown; hitData is the hit's own item data.
void PreviewSearchHitClick(TPlayer& player, const PreviewPanel& panel, TTreeView* tree,
                           TreeNodeData* hitData, const PreviewBusyBytes& busy, HWND window,
                           const TNotifyEvent& layout);
// "Enable Preview" after the item toggled its check mark.
void PreviewEnableToggle(TMenuItem* item, TsLabel* filesCaption, TsLabel* searchCaption);
// The panel back to "Please select a file" (first showing, language switch).
void PreviewResetPanel(TPlayer& player, const PreviewPanel& panel, HWND window,
                       const TNotifyEvent& layout);
// "Reset sound subsystem": the sound stops and the preview goes; the caption stays.
void PreviewResetSound(TPlayer& player);

// --- One-line calls for the main window -------------------------------------
template <class Form>
PreviewBusyBytes PreviewBusyOf(Form& form) {
    return {&form.Busy.Loading, &form.Busy.Recovering, &form.Busy.Searching, &form.Busy.Previewing,
            &form.Busy.SavingImage};
}

template <class Form>
void PreviewOnFilesClick(Form& form, TPlayer& player, const TNotifyEvent& layout) {
    PreviewFilesClick(player, {form.sLabel2, form.sRichEdit1, form.Image1, form.Files},
                      form.trDrives, form.sPageControl1, form.CurrentResultNode,
                      PreviewBusyOf(form), form.Handle, layout);
}

template <class Form>
void PreviewOnSearchHitClick(Form& form, TPlayer& player, TreeNodeData* hitData,
                             const TNotifyEvent& layout) {
    PreviewSearchHitClick(player, {form.sLabel3, form.sRichEdit2, form.Image2, form.sListView2},
                          form.trDrives, hitData, PreviewBusyOf(form), form.Handle, layout);
}

template <class Form>
void PreviewOnEnableToggle(Form& form) {
    PreviewEnableToggle(form.S1, form.sLabel2, form.sLabel3);
}

template <class Form>
void PreviewOnPanelReset(Form& form, TPlayer& player, const TNotifyEvent& layout) {
    PreviewResetPanel(player, {form.sLabel2, form.sRichEdit1, form.Image1, form.Files}, form.Handle,
                      layout);
}
