// The error context of a logged library object: dump lines describing the
// object, and one record appended to "~error.log" in the program folder for
// every failure, followed by a call of TErrHook.
#pragma once

#include <cstdint>

#include "core/tavro/strings/tstr.h"
#include "platform/win32/types.h"

namespace TAVRO::System::ErrorHandling {

using TAVRO::System::Strings::TStr;

// The file name of the error log, in the program folder.
inline constexpr const char* kErrorLogName = "~error.log";

class TErr {
public:
    TErr() = default;
    TErr(const TErr&) = delete;
    TErr& operator=(const TErr&) = delete;

    // Dump lines, each ending in CR LF: name = value.
    void AddNumber(TStr name, int32_t value);
    void AddHexValue(TStr name, uint32_t value);
    // As AddHexValue, for a handle or an address of the full pointer width.
    void AddHexPointer(TStr name, const void* value);
    // An address in signed decimal, at the full pointer width.
    void AddAddress(TStr name, const void* value);
    void AddQuoted(TStr name, TStr value);
    void AddQuotedC(TStr name, const char* value);

    // Record of a failed system call; the code is the calling thread's last
    // error, read first thing.
    void Write(TStr context, TStr text);
    // Record of a refused state check.
    void WriteMessage(TStr context, TStr text, TStr message);

    // Appends the text to the named file in the program folder, writing the
    // header block first into an empty file. Appends of all threads are
    // serialised and each goes out in one write.
    bool AppendRecord(const TStr* text, TStr fileName, TStr header);
    bool OpenLogFile(TStr path);

    HANDLE hLog = nullptr;
    TStr RecordText;
    TStr DumpLines;
};

// The time line "[h:m:s:ms]" + CR LF of the local time (no leading zeros).
TStr FormatTimeLine();
// Lower-case hexadecimal without leading zeros.
TStr FormatHex(uint64_t value);

}  // namespace TAVRO::System::ErrorHandling
