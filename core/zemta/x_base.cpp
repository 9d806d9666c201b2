#include "core/zemta/x_base.h"

#include <cstdio>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

std::atomic<ZEMTA::ZEMTAErrorHookProc> ZEMTAErrorHook{nullptr};
std::atomic<HWND> ZEMTAMainWindow{nullptr};

namespace ZEMTA {

namespace {

// The sink sees the text up to its first NUL, in a copy of its own.
void Send(UnicodeString& text, int kind) {
    UnicodeString copy(text.c_str());
    ZEMTAErrorHookProc sink = ZEMTAErrorHook.load();
    if (sink) {
        sink(copy, kind);
        return;
    }
    if (kind == kReportError) std::fprintf(stderr, "%s\n", copy.ToNarrow());
}

// The system's text for a code, line breaks turned into blanks; empty when
// the system has none.
UnicodeString SystemText(DWORD code) {
    char16_t* block = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&block), 0, nullptr);
    UnicodeString text;
    if (n && block) {
        text.Assign(block);
        for (uint32_t i = 0; i < text.Length(); ++i)
            if (text.Data()[i] == u'\r' || text.Data()[i] == u'\n') text.Data()[i] = u' ';
    }
    if (block) LocalFree(block);
    return text;
}

// Another thread reporting on the same object may be waiting for the main
// thread to answer its box; Sleep on the main thread keeps serving it.
void LockPumping(std::mutex& lock) {
    while (!lock.try_lock()) Sleep(1);
}

}  // namespace

X_DumpContext& X_DumpContext::Append(UnicodeString value) {
    Text.Append(value);
    return *this;
}

X_DumpContext& X_DumpContext::AppendAnsi(const char* text) {
    Text.AppendAnsi(text);
    return *this;
}

X_DumpContext& X_DumpContext::AppendNumber(const char* format, unsigned long long value) {
    std::snprintf(Buffer, sizeof Buffer, format, value);
    return AppendAnsi(Buffer);
}

void X_Base::ReportError(const char* where, UnicodeString message, bool dump) {
    const DWORD code = GetLastError();
    LockPumping(reportLock_);
    std::lock_guard<std::mutex> hold(reportLock_, std::adopt_lock);
    DumpContext.Text = UnicodeString();
    Dump();
    UnicodeString report = UnicodeString::FromAnsi(where);
    report.AppendWide(u"=> ");
    if (message.Length() == 0) {
        report.Append(SystemText(code));
        Send(report, kReportError);
        Send(DumpContext.Text, kReportDump);
    } else {
        report.Append(message);
        Send(report, kReportError);
        if (dump) Send(DumpContext.Text, kReportDump);
    }
    SetLastError(code);
}

void X_Base::ReportErrorAbout(const char* where, UnicodeString subject) {
    const DWORD code = GetLastError();
    subject.AppendWide(u": ");
    UnicodeString reason = SystemText(code);
    // Without a text of the system's own, the code stands for it.
    if (reason.Length() == 0)
        reason = UnicodeString::FromAnsi(("error " + std::to_string(code)).c_str());
    subject.Append(reason);
    SetLastError(code);
    ReportError(where, subject, true);
}

}  // namespace ZEMTA
