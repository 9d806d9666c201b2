// Visual controls: position, alignment, visibility, texts, fonts, events,
// the parent/child tree, and the hook for an optional on-screen peer.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

// Virtual-key codes as Windows numbers them.
#ifndef VK_BACK
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#endif

namespace vcl {

class TWinControl;
class TPopupMenu;
class TControl;

// What a peer is told; peers re-read the rest of the state in Sync().
enum class PeerNote {
    ResetBegin,     // a rebuild follows (clear, sort): drop what you hold
    Reset,          // the structure changed: rebuild
    RowsInserting,  // list rows: a = first index, b = count (before)
    RowsInserted,   // (after)
    RowsRemoving,   // list rows: a = first index, b = count (before)
    RowsRemoved,    // (after)
    NodeInserting,  // p = parent node (nullptr: top level), a = position (before)
    NodeInserted,   // p = the new node (after)
    NodeRemoving,   // p = the node about to go, its children gone already (before)
    NodeRemoved,    // (after)
    NodeExpanded,   // p
    NodeCollapsed,  // p
    Selection,      // selection or scroll position changed by code
    Focus,          // told to a form: p = its control that takes the keyboard focus
    Shown,
    Hidden,
    Destroying,
};

// The on-screen side of a control. Lives and is called on the main thread.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    // Re-read the control's plain state (texts, sizes, colours ...).
    virtual void Sync() = 0;
    virtual void Note(PeerNote note, long a, long b, void* p) {}
    // The item (tree node, list row) under a point of the control, when the
    // peer knows better than the headless layout.
    virtual bool HitTest(int x, int y, void*& item) { return false; }
    // The extent of a text in a font as the peer draws it: one line, or with
    // wrapWidth > 0 its lines broken at blanks to fit that width.
    virtual bool MeasureText(const AnsiString& text, const FontInfo& font, int wrapWidth,
                             TSize& extent) {
        return false;
    }
};

// Makes the peer of a control; nullptr leaves it headless. Installed by the
// Qt side (vcl_qt) when peers are enabled.
using PeerFactory = std::unique_ptr<ControlPeer> (*)(TControl* control);
void SetPeerFactory(PeerFactory factory);
PeerFactory GetPeerFactory();
// Gives the control and its children peers, when a factory is installed.
void CreatePeers(TControl* control);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

class TSizeConstraints : public TPersistent {
public:
    AnsiString ClassName() const override { return "TSizeConstraints"; }
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    AnsiString ClassName() const override { return "TControl"; }

    TWinControl* GetParent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    Property<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent{this};

    int Left = 0, Top = 0, Width = 0, Height = 0;
    TAlign Align = alNone;
    bool Visible = true;
    bool Enabled = true;
    AnsiString Caption;
    AnsiString Hint;
    bool ShowHint = false;
    TColor Color = clBtnFace;
    bool ParentFont = true;
    TSizeConstraints* const Constraints;
    TFont* const Font;
    TPopupMenu* PopupMenu = nullptr;

    // Sets the bounds within the constraints; fires OnResize when the size
    // differs from the one the control last laid out for (a size assigned
    // straight to Width or Height counts as a change here).
    void SetBounds(int left, int top, int width, int height);
    void Show();
    void Hide();
    // Visible here and in every parent up to the form.
    bool Showing() const;
    void Invalidate();
    void Repaint() { Invalidate(); }
    void Refresh() { Invalidate(); }
    void Update() { Invalidate(); }
    // The extent in pixels of a text in the control's font: one line, or
    // with wrapWidth > 0 its lines broken at blanks to fit that width. On
    // screen the peer measures it as it draws it; headless it is an
    // estimate from the font's height, so that layouts that follow a text's
    // size can be worked out and tested without a display.
    TSize TextExtent(const AnsiString& text, int wrapWidth = 0) const;

    // Input entry points: the peers and the tests call these; they fire the
    // events as user input does.
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Resize();
    // A window message sent to the control (SendMessage to its handle);
    // returns the message's result. The base knows none and returns 0.
    virtual LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnResize;

    // The peer, when the control is on screen.
    ControlPeer* Peer() const { return peer_.get(); }
    void AttachPeer(std::unique_ptr<ControlPeer> peer);
    void DetachPeer();
    // Tells the peer, if any (main thread).
    void NotifyPeer(PeerNote note, long a = 0, long b = 0, void* p = nullptr);
    // The form the control sits on.
    class TCustomForm* OwnerForm() const;

protected:
    std::unique_ptr<TSizeConstraints> constraints_;
    std::unique_ptr<TFont> font_;

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    std::unique_ptr<ControlPeer> peer_;
    // The size of the last Resize: Width and Height are plain fields that
    // code assigns directly, so a change only shows against this.
    int laidWidth_ = 0, laidHeight_ = 0;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    AnsiString ClassName() const override { return "TWinControl"; }

    // An opaque window handle that maps back to the control (any thread).
    HWND GetHandle() const { return handle_; }
    ReadProperty<TWinControl, HWND, &TWinControl::GetHandle> Handle{this};
    static TWinControl* FromHandle(HWND hwnd);

    int GetControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* GetControl(int index) const;
    ReadProperty<TWinControl, int, &TWinControl::GetControlCount> ControlCount{this};
    IndexedProperty<TWinControl, TControl*, &TWinControl::GetControl> Controls{this};

    bool TabStop = true;
    int TabOrder = 0;
    bool DoubleBuffered = false;

    void SetFocus();
    // The form's active control, while it can hold the focus: one that is
    // hidden or disabled, or sits in such a control, shows none. The form's
    // own state does not count: a hidden form keeps its focus for its return.
    bool Focused() const;
    // Showing, and enabled along with every parent.
    bool CanFocus() const;

    // Keyboard input entry points (peers and tests).
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char& key);

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // Layout of the aligned children (headless geometry; the peers follow it).
    void AlignControls();
    // Brings the control and everything inside it up to date with sizes,
    // alignments and visibility assigned since the last layout, as the class
    // library does on each assignment: resizes fire OnResize and re-align.
    void Realign();

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    HWND handle_;
};

class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    AnsiString ClassName() const override { return "TGraphicControl"; }
};

class TCustomControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    AnsiString ClassName() const override { return "TCustomControl"; }
};

// Shortcuts as the class library encodes them: the key plus these bits.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(WORD key, TShiftState shift);
// "Ctrl+R", "F5", "Shift+Del" ...
AnsiString ShortCutToText(TShortCut shortcut);
TShortCut TextToShortCut(const AnsiString& text);

}  // namespace vcl

using vcl::ShortCut;
using vcl::ShortCutToText;
using vcl::TControl;
using vcl::TCustomControl;
using vcl::TextToShortCut;
using vcl::TGraphicControl;
using vcl::TShortCut;
using vcl::TSizeConstraints;
using vcl::TWinControl;
using enum vcl::TAlign;
using enum vcl::TAlignment;
using enum vcl::TBevelCut;
using enum vcl::TBorderStyle;
using vcl::ControlPeer;
using vcl::PeerNote;
using vcl::scAlt;
using vcl::scCtrl;
using vcl::scNone;
using vcl::scShift;
using vcl::TAlign;
using vcl::TAlignment;
using vcl::TBevelCut;
using vcl::TBorderStyle;
