// Forms and the application object: creation order, the main loop, nested
// ProcessMessages, modal loops, window handles and message handlers, and the
// exception box.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon>;
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TMessageHandler = std::function<void(TMessage& Message)>;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    AnsiString ClassName() const override { return "TCustomForm"; }

    TBorderStyle BorderStyle = bsSizeable;
    TBorderIcons BorderIcons{biSystemMenu, biMinimize, biMaximize};
    TPosition Position = poDesigned;
    TFormStyle FormStyle = fsNormal;
    TWindowState WindowState = wsNormal;
    TMainMenu* Menu = nullptr;
    bool KeyPreview = false;
    int PixelsPerInch = 96;
    TControl* ActiveControl = nullptr;
    // Setting it during ShowModal ends the modal loop with that result.
    int ModalResult = mrNone;

    // The form of a handle (nullptr for other controls' handles).
    static TCustomForm* FromHandle(HWND hwnd);

    void Show();
    // Runs a modal loop (serving messages, timers and synchronised calls)
    // until ModalResult is set or the form closes; scripted in tests.
    int ShowModal();
    void Hide();
    // OnCloseQuery, then OnClose with caHide; the main form ends the application.
    void Close();
    bool CloseQuery();
    void Release();
    void BringToFront();
    bool IsModal() const { return modal_; }

    // Registers the handler of a window message number (WM_USER + n ...).
    void SetMessageHandler(UINT msg, TMessageHandler handler);
    // Runs the handler of the message (main thread); false when none.
    bool Dispatch(TMessage& message);
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The shortcut of an enabled item of the main menu (hidden items count)
    // or of the focused control's popup menu: clicks it.
    bool IsShortCut(WORD key, TShiftState shift);
    // A key typed into the form (peers and tests): the form's own key events
    // when KeyPreview is set, shortcuts, Enter and Escape for the default and
    // cancel buttons, then the focused control's KeyDown, KeyPress (for a
    // character) and KeyUp.
    void KeyInput(WORD key, TShiftState shift, char character = 0);
    // The two halves, for peers that see presses and releases apart. The
    // press returns true when the form took the key (a shortcut, a button).
    bool KeyDownInput(WORD key, TShiftState shift, char character);
    void KeyUpInput(WORD key, TShiftState shift);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

private:
    bool modal_ = false;
    std::map<UINT, TMessageHandler> handlers_;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
    AnsiString ClassName() const override { return "TForm"; }
};

// The layout code of every form builds its controls through these. A control
// is created for its owner (which frees it), named (the language files and
// FindComponent find it by its name) and put on its parent; Place also sets
// its bounds, and with no parent given the form is both owner and parent.
template <class C>
C* Make(TComponent* owner, TWinControl* parent, const char* name) {
    auto* control = new C(owner);
    control->Name = name;
    control->Parent = parent;
    return control;
}

template <class C>
C* Place(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
         int height) {
    C* control = Make<C>(owner, parent, name);
    control->SetBounds(left, top, width, height);
    return control;
}

template <class C>
C* Place(TCustomForm* form, const char* name, int left, int top, int width, int height) {
    return Place<C>(form, form, name, left, top, width, height);
}

class TApplication;

// How the loop waits and handles platform input: headless by default, the Qt
// event loop when the peers are enabled.
class LoopDriver {
public:
    virtual ~LoopDriver() = default;
    // Handles pending platform input without blocking.
    virtual void ProcessEvents() = 0;
    // Blocks until input or queued work arrives, or the time (ms) passes.
    virtual void WaitForEvents(int milliseconds) = 0;
    // Shows a form modally on screen; false when the driver cannot.
    virtual void FormShown(TCustomForm* form) {}
    virtual void FormHidden(TCustomForm* form) {}
};
void SetLoopDriver(std::unique_ptr<LoopDriver> driver);

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;
    AnsiString ClassName() const override { return "TApplication"; }

    // Marks the main thread and installs the UI-thread pump of the win32 layer.
    void Initialize();
    AnsiString Title;
    bool ShowMainForm = true;

    TCustomForm* GetMainForm() const { return mainForm_; }
    ReadProperty<TApplication, TCustomForm*, &TApplication::GetMainForm> MainForm{this};
    bool GetTerminated() const { return terminated_; }
    ReadProperty<TApplication, bool, &TApplication::GetTerminated> Terminated{this};
    HWND GetHandle() const { return nullptr; }
    ReadProperty<TApplication, HWND, &TApplication::GetHandle> Handle{this};

    // Creates the form owned by the application; the first becomes the main form.
    template <class F>
    void CreateForm(F*& reference) {
        reference = new F(this);
        FormCreated(reference);
    }
    void FormCreated(TCustomForm* form);
    // Shows the main form and serves messages until Terminate.
    void Run();
    // Serves input, timers, posted messages and synchronised calls that are
    // pending now; may be nested; does nothing on other threads.
    void ProcessMessages();
    // Waits for work (or a short time) and serves it.
    void HandleMessage();
    void Terminate();

    // Shows an exception in the exception box: "<message>." with the title
    // as caption; OnException replaces the box.
    void ShowException(const std::exception& e);
    void HandleException(TObject* Sender);
    std::function<void(TObject* Sender, const std::exception& E)> OnException;

    int MessageBox(const char* text, const char* caption, int flags);
    // Testing: clears the terminated flag and the main form between tests.
    void ResetForTests();

private:
    friend class TCustomForm;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// Runs fn, sending an exception that leaves it to the exception box.
void SafeCall(TObject* sender, const std::function<void()>& fn);

enum TCursor : int {
    crDefault = 0,
    crArrow = -2,
    crHourGlass = -11,
    crSQLWait = -17,
    crHandPoint = -21
};

class TScreen : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TScreen"; }
    int Cursor = crDefault;
    int Width = 1920;
    int Height = 1080;
    int PixelsPerInch = 96;
};

extern TApplication* Application;
extern TScreen* Screen;

}  // namespace vcl

using vcl::Make;
using vcl::Place;
using vcl::TApplication;
using vcl::TBorderIcons;
using vcl::TCloseAction;
using vcl::TCustomForm;
using vcl::TForm;
using vcl::TMessageHandler;
using vcl::TScreen;
using enum vcl::TBorderIcon;
using enum vcl::TPosition;
using enum vcl::TFormStyle;
using enum vcl::TWindowState;
using enum vcl::TCloseAction;
using enum vcl::TCursor;
using vcl::Application;
using vcl::Screen;
using vcl::TBorderIcon;
using vcl::TCloseEvent;
using vcl::TCloseQueryEvent;
using vcl::TCursor;
using vcl::TFormStyle;
using vcl::TPosition;
using vcl::TWindowState;
