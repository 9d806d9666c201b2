/*
 * Drives forms and the application loop: ServePending handles platform input through the current
 * LoopDriver (headless unless one is installed), then queued main-thread calls and due timers, and
 * Run, HandleMessage, ProcessMessages and every modal loop go through it. Forms show, hide and run
 * modal loops that a DialogScript answer may drive, route typed keys to shortcuts, dialog buttons
 * and the focused control, and free themselves through a posted call. Exceptions from handlers
 * reach HandleException, which shows a box or calls OnException.
 */
#include "platform/vcl/forms.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/vcl/calls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/loop.h"
#include "platform/vcl/mainthread.h"
#include "platform/win32/win32.h"

namespace vcl {
namespace {

class HeadlessDriver : public LoopDriver {
public:
    void ProcessEvents() override {}
    void WaitForEvents(int milliseconds) override { WaitForMainThreadWork(milliseconds); }
};

std::unique_ptr<LoopDriver>& Driver() {
    static std::unique_ptr<LoopDriver> driver = std::make_unique<HeadlessDriver>();
    return driver;
}

void UiThreadPump() { ServeMainThreadCalls(); }

}  // namespace

void SetLoopDriver(std::unique_ptr<LoopDriver> driver) {
    // A null driver puts back the headless one, so Driver() never returns null.
    Driver() = driver ? std::move(driver) : std::make_unique<HeadlessDriver>();
}

bool ServePending() {
    if (!IsMainThread()) return false;
    Driver()->ProcessEvents();
    bool ran = ServeMainThreadCalls();
    // ServeTimers is written first so timers still run when queued calls already ran; the result
    // says whether anything ran at all.
    ran = ServeTimers() || ran;
    return ran;
}

void SafeCall(TObject* sender, const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        // HandleException reads std::current_exception, which is only set while inside a catch
        // block.
        Application->HandleException(sender);
    }
}

void ReportUnhandled(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        Application->HandleException(nullptr);
    }
}

// --- TCustomForm -------------------------------------------------------------------------
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    Visible = false;
    Width = 320;
    Height = 240;
}

TCustomForm::~TCustomForm() {
    // A destroyed main form must not leave MainForm pointing at freed memory.
    if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
    if (OnDestroy) SafeCall(this, [this] { OnDestroy(this); });
}

TCustomForm* TCustomForm::FromHandle(HWND hwnd) {
    return dynamic_cast<TCustomForm*>(TWinControl::FromHandle(hwnd));
}

LRESULT TCustomForm::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    Dispatch(message);
    return message.Result;
}

void TCustomForm::Show() {
    OnMainThread([this] {
        // Showing a form that is already visible only raises it; OnShow and the peers are not run
        // again.
        if (Visible) {
            BringToFront();
            return;
        }
        Visible = true;
        Realign();
        CreatePeers(this);
        // The handler fills the controls before the window appears, as the
        // class library has it, so the first picture on screen is complete.
        if (OnShow) OnShow(this);
        Driver()->FormShown(this);
        NotifyPeer(PeerNote::Shown);
    });
}

void TCustomForm::Hide() {
    OnMainThread([this] {
        if (!Visible) return;
        Visible = false;
        NotifyPeer(PeerNote::Hidden);
        Driver()->FormHidden(this);
        if (OnHide) OnHide(this);
    });
}

int TCustomForm::ShowModal() {
    return OnMainThread([this]() -> int {
        // A form can be in only one modal loop at a time and must be hidden first.
        if (modal_ || Visible) throw EInvalidOperation("Cannot make a visible window modal");
        DialogScript::Record("modal:" + Name);
        ModalResult = mrNone;
        std::function<int(TCustomForm*)> answer;
        bool scripted = DialogScript::TakeModal(answer);
        // With no scripted answer and no peer factory nothing could ever set ModalResult, so the
        // form is cancelled at once, before it is shown.
        if (!scripted && !GetPeerFactory()) {
            std::fprintf(stderr, "%s: modal form shown without a display; cancelled\n",
                         Name.c_str());
            return mrCancel;
        }
        modal_ = true;
        // The guard clears modal_ on every exit, including an exception thrown by an answer or a
        // handler.
        struct Leave {
            TCustomForm* form;
            ~Leave() { form->modal_ = false; }
        } leave{this};
        Show();
        bool answered = false;
        for (;;) {
            if (scripted) {
                // An answer of mrNone leaves the form to the loop: something the
                // answer arranged (a timer, a posted message) ends it.
                int result = answer(this);
                // A ModalResult the answer set itself wins over the value it returns.
                if (ModalResult == mrNone) ModalResult = result;
                scripted = false;
                answered = true;
            }
            while (ModalResult == mrNone && !Application->GetTerminated())
                Application->HandleMessage();
            // Terminate ends the modal loop as a cancel when no result was set.
            if (Application->GetTerminated() && ModalResult == mrNone) ModalResult = mrCancel;
            TCloseAction action = caHide;
            if (OnClose) OnClose(this, action);
            // caNone keeps the form modal and the loop starts over; headless, after a scripted
            // answer nothing else could end it, so it leaves anyway.
            if (action != caNone || (answered && !GetPeerFactory())) break;
            ModalResult = mrNone;
        }
        Hide();
        return ModalResult;
    });
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    OnMainThread([this] {
        // Closing a modal form only ends its loop with mrCancel; ShowModal then runs OnClose and
        // hides it.
        if (modal_) {
            ModalResult = mrCancel;
            return;
        }
        if (!CloseQuery()) return;
        TCloseAction action = caHide;
        if (OnClose) OnClose(this, action);
        if (action == caNone) return;
        // Read before Hide; the main form ends the application instead of being released, even
        // with caFree.
        bool mainForm = Application && Application->GetMainForm() == this;
        if (action == caMinimize) {
            WindowState = wsMinimized;
            return;
        }
        Hide();
        if (mainForm)
            Application->Terminate();
        else if (action == caFree)
            Release();
    });
}

void TCustomForm::Release() {
    // Freed from the loop, after the handler that asked for it has returned.
    TCustomForm* self = this;
    PostToMainThread([self] { delete self; });
}

void TCustomForm::BringToFront() { NotifyPeer(PeerNote::Shown); }

void TCustomForm::SetMessageHandler(UINT msg, TMessageHandler handler) {
    OnMainThread([&] {
        if (handler)
            handlers_[msg] = std::move(handler);
        else
            handlers_.erase(msg);
    });
}

bool TCustomForm::Dispatch(TMessage& message) {
    auto it = handlers_.find(message.Msg);
    if (it == handlers_.end()) return false;
    TMessageHandler handler = it->second;  // the handler may replace itself
    handler(message);
    return true;
}

bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
    TShortCut sc = ShortCut(key, shift);
    if (Menu && Menu->IsShortCut(sc)) return true;
    for (TControl* c = ActiveControl; c; c = c->GetParent())
        if (c->PopupMenu && c->PopupMenu->IsShortCut(sc)) return true;
    return false;
}

void TCustomForm::KeyInput(WORD key, TShiftState shift, char character) {
    KeyDownInput(key, shift, character);
    KeyUpInput(key, shift);
}

namespace {
TWinControl* KeyTarget(TCustomForm* form) {
    auto* target = dynamic_cast<TWinControl*>(form->ActiveControl);
    // A focused control that is disabled or not windowed sends its keys to the form itself.
    return target && target->Enabled ? target : form;
}

// The default (Enter) or cancel (Escape) button of the form, if one shows.
TButton* DialogButton(TCustomForm* form, WORD key) {
    // Depth-first search from the form; children are pushed in reverse so control 0 is examined
    // first, and the first match wins.
    std::vector<TControl*> stack{form};
    while (!stack.empty()) {
        TControl* c = stack.back();
        stack.pop_back();
        if (auto* b = dynamic_cast<TButton*>(c);
            b && b->Showing() && b->Enabled &&
            ((key == VK_RETURN && b->Default) || (key == VK_ESCAPE && b->Cancel)))
            return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            for (int i = w->GetControlCount() - 1; i >= 0; --i) stack.push_back(w->GetControl(i));
    }
    return nullptr;
}
}  // namespace

bool TCustomForm::KeyDownInput(WORD key, TShiftState shift, char character) {
    TWinControl* target = KeyTarget(this);
    // The preview runs only when another control has the focus, so the form never sees the same
    // key twice.
    if (KeyPreview && target != this && OnKeyDown) OnKeyDown(this, key, shift);
    if (key == 0) return true;
    if (IsShortCut(key, shift)) return true;
    if (key == VK_RETURN || key == VK_ESCAPE) {
        // Enter presses the button that has the focus, else the default one;
        // Escape always the cancel button, as the dialog manager has it.
        auto* focused = dynamic_cast<TButton*>(target);
        // Enter with a focused button clicks that button; Enter elsewhere, or Escape, searches for
        // the default or cancel button, and if none shows the key falls through to the control.
        if (TButton* b = key == VK_RETURN && focused ? focused : DialogButton(this, key)) {
            b->Click();
            return true;
        }
    }
    target->KeyDown(key, shift);
    // KeyDown may zero the key, which suppresses the character; the preview may zero the
    // character, which suppresses KeyPress.
    if (character && key) {
        char ch = character;
        if (KeyPreview && target != this && OnKeyPress) OnKeyPress(this, ch);
        if (ch) target->KeyPress(ch);
    }
    // True when a handler consumed the key by setting it to 0.
    return key == 0;
}

void TCustomForm::KeyUpInput(WORD key, TShiftState shift) {
    TWinControl* target = KeyTarget(this);
    if (KeyPreview && target != this && OnKeyUp) OnKeyUp(this, key, shift);
    if (key) target->KeyUp(key, shift);
}

// --- TApplication ------------------------------------------------------------------------
TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}
TApplication::~TApplication() = default;

void TApplication::Initialize() {
    MarkMainThread();
    win32::MarkUiThread();
    // Initialize must run on the main thread: it marks the calling thread as both the main and the
    // UI thread.
    win32::SetUiThreadWaitPump(&UiThreadPump);
}

void TApplication::FormCreated(TCustomForm* form) {
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
    if (mainForm_ && ShowMainForm) mainForm_->Show();
    while (!terminated_) HandleMessage();
}

void TApplication::ProcessMessages() {
    if (!IsMainThread()) return;
    ServePending();
}

void TApplication::HandleMessage() {
    if (!IsMainThread()) return;
    if (ServePending()) return;
    int wait = MsUntilNextTimer();
    // The wait is capped at 50 ms: a timer due in 20 ms gives 20, while no timer on (-1) or one
    // due in 300 ms gives 50.
    Driver()->WaitForEvents(wait < 0 || wait > 50 ? 50 : wait);
    ServePending();
}

void TApplication::Terminate() {
    // The wake lets a loop blocked in WaitForEvents see the flag.
    terminated_ = true;
    WakeMainThread();
}

void TApplication::ShowException(const std::exception& e) {
    AnsiString text = e.what();
    // A period is added only when the last character sorts after '.', so "Disk full" becomes "Disk
    // full." while text ending in '.' or '!' is left as it is.
    if (!text.IsEmpty() && text.str().back() > '.') text += ".";
    if (text.IsEmpty()) text = "Unknown error.";
    HWND owner = mainForm_ ? mainForm_->GetHandle() : nullptr;
    MessageBoxA(owner, text.c_str(), Title.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject* Sender) {
    std::exception_ptr error = std::current_exception();
    // Called outside a catch block there is nothing to report.
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // The silent exception ends the handler without a box.
    } catch (const std::exception& e) {
        if (OnException)
            OnException(Sender, e);
        else
            ShowException(e);
    } catch (...) {
        Exception unknown("Unknown exception");
        if (OnException)
            OnException(Sender, unknown);
        else
            ShowException(unknown);
    }
}

int TApplication::MessageBox(const char* text, const char* caption, int flags) {
    HWND owner = mainForm_ ? mainForm_->GetHandle() : nullptr;
    // A null caption falls back to the application title; the main form's handle owns the box when
    // there is a main form.
    return MessageBoxA(owner, text, caption ? caption : Title.c_str(), static_cast<UINT>(flags));
}

void TApplication::ResetForTests() {
    while (GetComponentCount() > 0) delete GetComponent(GetComponentCount() - 1);
    mainForm_ = nullptr;
    terminated_ = false;
}

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

}  // namespace vcl
