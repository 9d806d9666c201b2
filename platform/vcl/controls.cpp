/*
 * Implements the control tree: a registry of window handles, peer creation, parenting, bounds
 * under size constraints, text measurement, alignment of children, focus, and shortcut conversion.
 * Handles are counter values mapped back to controls under a mutex. A parent keeps its children in
 * controls_. SetBounds records the laid-out size and calls Resize when that size changes; Resize
 * aligns the children, runs OnResize and then lays out again. Peers come from an installed
 * factory, are made for whole subtrees, and are told about structural changes through notes.
 */
#include "platform/vcl/controls.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/vcl/forms.h"
#include "platform/vcl/mainthread.h"

namespace vcl {
namespace {
// Stays null until SetPeerFactory is called, and CreatePeers does nothing while it is null.
PeerFactory g_peerFactory = nullptr;

// --- Window handles: opaque numbers that map back to controls --------------------
std::mutex g_handleMutex;
std::map<HWND, TWinControl*>& Handles() {
    // The map is allocated once and never freed, so lookups made while other statics are being
    // destroyed still find it.
    static auto* handles = new std::map<HWND, TWinControl*>;
    return *handles;
}
uintptr_t g_nextHandle = 0x10000;

HWND NewHandle(TWinControl* control) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    // Handles are never reused, so a stale one names no control.
    HWND hwnd = reinterpret_cast<HWND>(g_nextHandle);
    // The counter only grows, which gives each control a handle of its own.
    g_nextHandle += 0x10;
    Handles()[hwnd] = control;
    return hwnd;
}

void DropHandle(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    Handles().erase(hwnd);
}
}  // namespace

TWinControl* TWinControl::FromHandle(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = Handles().find(hwnd);
    // Gives nullptr for a handle that was never issued or has been dropped.
    return it == Handles().end() ? nullptr : it->second;
}

void SetPeerFactory(PeerFactory factory) { g_peerFactory = factory; }
PeerFactory GetPeerFactory() { return g_peerFactory; }

void CreatePeers(TControl* control) {
    if (!g_peerFactory || !control) return;
    // A control that already has a peer keeps it. Its children are still visited, so children
    // added later get peers too.
    if (!control->Peer()) {
        if (auto peer = g_peerFactory(control)) control->AttachPeer(std::move(peer));
    }
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < win->GetControlCount(); ++i) CreatePeers(win->GetControl(i));
}

// --- TControl ---------------------------------------------------------------------
TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner),
      Constraints(new TSizeConstraints),
      Font(new TFont),
      constraints_(Constraints),
      font_(Font) {}

TControl::~TControl() {
    if (peer_) {
        // The peer hears Destroying while the control is still whole.
        peer_->Note(PeerNote::Destroying, 0, 0, nullptr);
        peer_.reset();
    }
    if (parent_) {
        auto& siblings = parent_->controls_;
        // Leaves the parent's list, so the parent will not reach a freed child later.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_ = nullptr;
    }
}

void TControl::SetParent(TWinControl* parent) {
    // Setting the same parent again sends no Reset.
    if (parent == parent_) return;
    if (parent_) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) {
        parent_->controls_.push_back(this);
        // The parent aligns its children at once, so an aligned child gets its place immediately.
        parent_->AlignControls();
        // A control added to a form on screen appears at once.
        if (parent_->Peer()) CreatePeers(this);
        parent_->NotifyPeer(PeerNote::Reset);
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // A limit of 0 means no limit. With MinWidth 100 and a requested width of 80, the width
    // becomes 100.
    const TSizeConstraints& c = *Constraints;
    if (c.MinWidth > 0) width = std::max(width, c.MinWidth);
    if (c.MaxWidth > 0) width = std::min(width, c.MaxWidth);
    if (c.MinHeight > 0) height = std::max(height, c.MinHeight);
    if (c.MaxHeight > 0) height = std::min(height, c.MaxHeight);
    // The new size is compared with the last laid-out size, not with Width. A Width assigned
    // directly and then passed through SetBounds still counts as a resize.
    bool resized = width != laidWidth_ || height != laidHeight_;
    Left = left;
    Top = top;
    Width = width;
    Height = height;
    if (!resized) return;
    laidWidth_ = width;
    laidHeight_ = height;
    Resize();
}

namespace {

// The headless estimate: every character as wide as a little over half the
// font's pixel height, lines a third taller than it.
TSize EstimateTextExtent(const AnsiString& text, const TFont& font, int wrapWidth) {
    // A negative Height is in pixels, and a positive one is scaled by 4/3. For Height -12: pixels
    // 12, perChar (36+4)/5 = 8, lineHeight 12+4 = 16.
    const int pixels = font.Height < 0 ? -font.Height : std::max(1, font.Height * 4 / 3);
    const int perChar = std::max(1, (pixels * 3 + 4) / 5);
    const int lineHeight = pixels + (pixels + 2) / 3;
    // Characters, not the bytes that UTF-8 takes for them.
    auto chars = [](std::string_view s) {
        return static_cast<int>(
            std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    const std::string& s = text.str();
    if (wrapWidth <= 0) return {chars(s) * perChar, lineHeight};
    // Words go on a line while they fit; a word wider than the line has one of its own.
    int lines = 1, used = 0, widest = 0;
    for (size_t at = 0; at < s.size();) {
        // Words break only at spaces. A failed find is clamped to the end of the text.
        const size_t end = std::min(s.find(' ', at), s.size());
        const int word = chars(std::string_view(s).substr(at, end - at)) * perChar;
        // The space before a word costs one character width. With perChar 8 and wrapWidth 50, "ab
        // cdef" gives 16, then 16+8+32 = 56, which is over 50. That makes 2 lines, and the widest
        // line is 32.
        const int with = used == 0 ? word : used + perChar + word;
        if (used != 0 && with > wrapWidth) {
            ++lines;
            used = word;
        } else {
            used = with;
        }
        widest = std::max(widest, used);
        // Stepping past the space also means two spaces in a row produce an empty word.
        at = end + 1;
    }
    return {widest, lines * lineHeight};
}

}  // namespace

TSize TControl::TextExtent(const AnsiString& text, int wrapWidth) const {
    // The measurement runs through OnMainThread. A peer that can measure gives the answer, and
    // otherwise the estimate is used.
    return OnMainThread([&] {
        TSize extent;
        if (peer_ && peer_->MeasureText(text, Font->Info(), wrapWidth, extent)) return extent;
        return EstimateTextExtent(text, *Font, wrapWidth);
    });
}

void TControl::Show() { Visible = true; }
void TControl::Hide() { Visible = false; }

bool TControl::Showing() const {
    // Any hidden ancestor hides the control, whatever its own Visible says.
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->Visible) return false;
    return true;
}

void TControl::Invalidate() {
    if (peer_)
        OnMainThread([this] {
            // peer_ is checked again because it can be detached before the queued call runs.
            if (peer_) peer_->Sync();
        });
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Resize() {
    // Only windowed controls have children to align.
    auto* self = dynamic_cast<TWinControl*>(this);
    if (self) self->AlignControls();
    // Without a handler no second layout pass is made.
    if (!OnResize) return;
    OnResize(this);
    // Handlers size the panels inside (a splitter's neighbour, a page's
    // controls) by assigning Width and Height; lay those out now.
    if (self) self->Realign();
}

void TControl::AttachPeer(std::unique_ptr<ControlPeer> peer) { peer_ = std::move(peer); }
void TControl::DetachPeer() { peer_.reset(); }

void TControl::NotifyPeer(PeerNote note, long a, long b, void* p) {
    if (peer_) peer_->Note(note, a, b, p);
}

TCustomForm* TControl::OwnerForm() const {
    // The parent chain is searched first, then the owner chain, so a control that is owned by a
    // form but has no parent still finds that form.
    for (const TControl* c = this; c; c = c->parent_)
        if (auto* form = dynamic_cast<const TCustomForm*>(c)) return const_cast<TCustomForm*>(form);
    for (TComponent* o = GetOwner(); o; o = o->GetOwner())
        if (auto* form = dynamic_cast<TCustomForm*>(o)) return form;
    return nullptr;
}

// --- TWinControl ------------------------------------------------------------------
TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), handle_(NewHandle(this)) {}

TWinControl::~TWinControl() {
    // From here on FromHandle returns nullptr for this handle.
    DropHandle(handle_);
    // Children that outlive their parent (owned elsewhere) lose it.
    for (TControl* child : controls_) child->parent_ = nullptr;
    controls_.clear();
}

TControl* TWinControl::GetControl(int index) const {
    if (index < 0 || index >= static_cast<int>(controls_.size()))
        throw EListError("Control index out of bounds (" + IntToStr(index) + ")");
    return controls_[static_cast<size_t>(index)];
}

void TWinControl::SetFocus() {
    TCustomForm* form = OwnerForm();
    if (!form) return;
    // ActiveControl is set even when the form has no peer. The peer is told only when the form is
    // on screen, and that happens on the main thread.
    form->ActiveControl = this;
    if (form->Peer()) OnMainThread([form, this] { form->NotifyPeer(PeerNote::Focus, 0, 0, this); });
}

bool TWinControl::Focused() const {
    TCustomForm* form = OwnerForm();
    if (!form || form->ActiveControl != this) return false;
    // The walk stops below the form, so the form's own Visible and Enabled are not checked.
    for (const TControl* c = this; c && c != form; c = c->parent_)
        if (!c->Visible || !c->Enabled) return false;
    return true;
}

bool TWinControl::CanFocus() const {
    // Enabled is checked up to the top ancestor, and Showing then checks Visible along the same
    // chain.
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->Enabled) return false;
    return Showing();
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::AlignControls() {
    // The class library's order: top, bottom, left, right, then the client.
    int left = 0, top = 0, right = Width, bottom = Height;
    auto place = [](TControl* c, int l, int t, int w, int h) {
        // Sizes are clamped to 0 when the edges have crossed.
        c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
    };
    const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign align : order) {
        for (TControl* c : controls_) {
            // Hidden children take no space. Children on the same side are placed in controls_
            // order.
            if (!c->Visible || c->Align != align) continue;
            switch (align) {
                case alTop:
                    place(c, left, top, right - left, c->Height);
                    top += c->Height;
                    break;
                case alBottom:
                    place(c, left, bottom - c->Height, right - left, c->Height);
                    bottom -= c->Height;
                    break;
                case alLeft:
                    place(c, left, top, c->Width, bottom - top);
                    left += c->Width;
                    break;
                case alRight:
                    place(c, right - c->Width, top, c->Width, bottom - top);
                    right -= c->Width;
                    break;
                case alClient:
                    place(c, left, top, right - left, bottom - top);
                    break;
                default:
                    break;
            }
        }
    }
}

void TWinControl::Realign() {
    // If its own size changed since the last layout, SetBounds goes through Resize, which aligns
    // the children. Otherwise the children are aligned directly.
    if (Width != laidWidth_ || Height != laidHeight_)
        SetBounds(Left, Top, Width, Height);  // re-aligns the children itself
    else
        AlignControls();
    // A control placed by code rather than aligned, or an aligned one whose
    // parent kept its size, may still hold an assigned size of its own.
    for (size_t i = 0; i < controls_.size(); ++i) {
        TControl* c = controls_[i];
        if (auto* win = dynamic_cast<TWinControl*>(c))
            win->Realign();
        else if (c->Width != c->laidWidth_ || c->Height != c->laidHeight_)
            c->SetBounds(c->Left, c->Top, c->Width, c->Height);
    }
}

// --- Shortcuts --------------------------------------------------------------------
TShortCut ShortCut(WORD key, TShiftState shift) {
    // Only the low byte of the key is kept, and the modifiers are added as flag bits.
    TShortCut result = key & 0xFF;
    if (shift.Contains(ssShift)) result |= scShift;
    if (shift.Contains(ssCtrl)) result |= scCtrl;
    if (shift.Contains(ssAlt)) result |= scAlt;
    return result;
}

namespace {
struct KeyName {
    WORD key;
    const char* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};
}  // namespace

AnsiString ShortCutToText(TShortCut shortcut) {
    WORD key = shortcut & 0xFF;
    AnsiString name;
    // Digits and capital letters name themselves.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        name = AnsiString(static_cast<char>(key));
    else if (key >= VK_F1 && key <= VK_F1 + 23)
        name = "F" + IntToStr(key - VK_F1 + 1);
    else
        for (const KeyName& k : kKeyNames)
            if (k.key == key) name = k.name;
    // A key without a name gives empty text, even when modifiers are set.
    if (name.IsEmpty()) return AnsiString();
    AnsiString prefix;
    // Modifiers always come out in the order Shift, Ctrl, Alt.
    if (shortcut & scShift) prefix += "Shift+";
    if (shortcut & scCtrl) prefix += "Ctrl+";
    if (shortcut & scAlt) prefix += "Alt+";
    return prefix + name;
}

TShortCut TextToShortCut(const AnsiString& text) {
    TShortCut mods = 0;
    AnsiString rest = text;
    // Modifier prefixes are accepted in any order and case, so "ctrl+Shift+s" gives scCtrl,
    // scShift and 'S'.
    for (;;) {
        if (UpperCase(rest.SubString(1, 6)) == "SHIFT+")
            mods |= scShift, rest = rest.SubString(7, rest.Length());
        else if (UpperCase(rest.SubString(1, 5)) == "CTRL+")
            mods |= scCtrl, rest = rest.SubString(6, rest.Length());
        else if (UpperCase(rest.SubString(1, 4)) == "ALT+")
            mods |= scAlt, rest = rest.SubString(5, rest.Length());
        else
            break;
    }
    if (rest.Length() == 1) {
        // AnsiString indexing starts at 1, so rest[1] is the single remaining character, which is
        // upper-cased.
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[1])));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            return mods | static_cast<TShortCut>(c);
    }
    AnsiString upper = UpperCase(rest);
    if (upper.Length() >= 2 && upper[1] == 'F') {
        // "F13" gives VK_F1+12. "F" followed by anything that is not a number parses as 0 and is
        // rejected.
        int n = StrToIntDef(upper.SubString(2, upper.Length()), 0);
        if (n >= 1 && n <= 24) return mods | static_cast<TShortCut>(VK_F1 + n - 1);
    }
    for (const KeyName& k : kKeyNames)
        if (SameText(rest, k.name)) return mods | k.key;
    // 0 means the text was not recognised, and modifiers alone also give 0.
    return 0;
}

}  // namespace vcl
