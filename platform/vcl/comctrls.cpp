/*
 * Implements the status panel collection, how tab sheets join and leave page controls, page
 * selection with its events, and the rich edit's formatted runs. A tab sheet and its page control
 * keep pointers to each other. The sheet edits the control's page list and active page and sends
 * the control's peer a Reset, and the control's destructor clears the sheets' back pointers. The
 * rich edit ties its runs to the version of its lines, so any other edit of the lines hides the
 * runs.
 */
#include "platform/vcl/comctrls.h"

#include <algorithm>

namespace vcl {

TStatusPanel* TStatusPanels::Add() {
    // The collection owns its panels. A returned pointer stays valid until Clear or until the
    // collection is destroyed.
    panels_.push_back(std::make_unique<TStatusPanel>());
    return panels_.back().get();
}

TStatusPanel* TStatusPanels::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError("Panel index out of bounds (" + IntToStr(index) + ")");
    return panels_[static_cast<size_t>(index)].get();
}

TStatusBar::TStatusBar(TComponent* AOwner)
    : TWinControl(AOwner), Panels(new TStatusPanels), panels_(Panels) {
    Align = alBottom;
    Height = 19;
}

// --- Pages ------------------------------------------------------------------------------------
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* control) {
    if (control == pageControl_) return;
    if (pageControl_) {
        auto& pages = pageControl_->pages_;
        // The sheet leaves its old control first. If it was the active page, the first remaining
        // page becomes active without OnHide or OnShow firing.
        pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
        if (pageControl_->active_ == this)
            pageControl_->active_ = pages.empty() ? nullptr : pages.front();
        pageControl_->NotifyPeer(PeerNote::Reset);
    }
    pageControl_ = control;
    if (control) {
        control->pages_.push_back(this);
        // Joining a control also makes the sheet its child and fills the control's client area.
        SetParent(control);
        Align = alClient;
        // The first sheet to join becomes the active page.
        if (!control->active_) control->active_ = this;
        control->NotifyPeer(PeerNote::Reset);
    }
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    auto& pages = pageControl_->pages_;
    auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

TPageControl::~TPageControl() {
    // Sheets can outlive the control. Clearing their back pointers keeps their destructors from
    // editing a freed page list.
    for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
}

TTabSheet* TPageControl::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount())
        throw EListError("Page index out of bounds (" + IntToStr(index) + ")");
    return pages_[static_cast<size_t>(index)];
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // Choosing the current page, or a sheet of another control, does nothing.
    if (page == active_ || (page && page->pageControl_ != this)) return;
    TTabSheet* old = active_;
    active_ = page;
    // active_ changes before OnHide runs, so the handler already sees the new ActivePage.
    if (old && old->OnHide) old->OnHide(old);
    NotifyPeer(PeerNote::Selection);
    if (page && page->OnShow) page->OnShow(page);
}

int TPageControl::GetActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
    // An index out of range deselects every page, whereas UserSelectPage ignores such an index.
    SetActivePage(index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)]
                                                       : nullptr);
}

void TPageControl::UserSelectPage(int index) {
    // A click outside the range, or on the tab that is already active, fires no events.
    if (index < 0 || index >= GetPageCount() || pages_[static_cast<size_t>(index)] == active_)
        return;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return;
    SetActivePageIndex(index);
    if (OnChange) OnChange(this);
}

TRichEdit::TRichEdit(TComponent* AOwner)
    : TCustomEdit(AOwner), Lines(new TStringList), lines_(static_cast<TStringList*>(Lines)) {}

AnsiString TRichEdit::GetText() const { return Lines->GetText(); }

void TRichEdit::SetText(AnsiString text) {
    // Setting the lines bumps their version, so any earlier runs stop showing.
    Lines->SetText(std::move(text));
    if (OnChange) OnChange(this);
}

void TRichEdit::SetRichText(std::vector<TTextRun> runs) {
    std::string text;
    for (const TTextRun& run : runs) text += run.Text;
    Lines->SetText(AnsiString(std::move(text)));
    runs_ = std::move(runs);
    // The version is taken after the lines are set. If SetText leaves version 5, runsVersion_
    // becomes 5, and a later Add makes it 6, so GetRichText then returns the empty list.
    runsVersion_ = Lines->Version();
    if (OnChange) OnChange(this);
}

const std::vector<TTextRun>& TRichEdit::GetRichText() const {
    static const std::vector<TTextRun> kNone;
    return Lines->Version() == runsVersion_ ? runs_ : kNone;
}

}  // namespace vcl
