// The base of the engine's objects (files, the source reader, the task
// manager, locks): each can dump its state into a text, and reports a
// failure through one error sink with its class and method, "=> " and the
// message (or the system's text for the last error when there is none).
#pragma once

#include <atomic>
#include <mutex>

#include "core/zemta/unicode_string.h"
#include "platform/win32/types.h"

namespace ZEMTA {

// Kinds of text handed to the sink.
constexpr int kReportError = 0;
constexpr int kReportStatistics = 2;
constexpr int kReportDump = 3;

// The sink: the text (a copy, by value) and its kind; the result is not used.
typedef int (*ZEMTAErrorHookProc)(UnicodeString text, int kind);

// Where an object writes its dump.
struct X_DumpContext {
    char Buffer[32] = {};  // scratch for one formatted number
    UnicodeString Text;

    X_DumpContext& Append(UnicodeString value);
    X_DumpContext& AppendAnsi(const char* text);
    // Formats the number into Buffer (printf rules) and appends it.
    X_DumpContext& AppendNumber(const char* format, unsigned long long value);
};

class X_Base {
public:
    X_Base() = default;
    virtual ~X_Base() = default;
    X_Base(const X_Base&) = delete;
    X_Base& operator=(const X_Base&) = delete;

    // Appends the object's state to DumpContext.Text; it neither reports nor
    // changes the object.
    virtual void Dump() = 0;

    // Reports on the calling thread and returns once the sink has returned.
    // `where` is the class and method ("X_File::OpenGeneric"). An empty
    // message stands for the system's text of the thread's last error, and
    // then the dump always follows (kind 3); otherwise the dump follows only
    // when `dump` is true. Reports on one object never interleave; the
    // thread's last error is the same afterwards.
    void ReportError(const char* where, UnicodeString message, bool dump);
    // The same for a failure that concerns one named thing (a file): the
    // text after "=> " is the name, ": " and the system's text for the
    // thread's last error, so that the line alone tells what failed; the
    // dump follows.
    void ReportErrorAbout(const char* where, UnicodeString subject);

    X_DumpContext DumpContext;

private:
    std::mutex reportLock_;
};

}  // namespace ZEMTA

// Installed once by the main window before any engine object can report;
// without a sink a report goes to stderr.
extern std::atomic<ZEMTA::ZEMTAErrorHookProc> ZEMTAErrorHook;
// The owner of the sink's message box.
extern std::atomic<HWND> ZEMTAMainWindow;
